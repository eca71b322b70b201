// Saves doc/web.png: the page with the browser tests' archive of every
// method open and tested, as README.md shows it. Run after the release and
// wasm builds:
//   node tests/browser/screenshot.mjs
import fs from "node:fs";
import path from "node:path";
import { fixtures, launch, openArchive, openPage, serve, sourceDir } from "./harness.mjs";

const archive = path.join(fixtures(), "every-method.arc");
const { server, origin } = await serve();
const browser = await launch();
try {
  const { page } = await openPage(browser, origin, { viewport: { width: 1000, height: 620 } });
  await openArchive(page, archive);
  const file = path.join(sourceDir, "doc", "web.png");
  await page.screenshot({ path: file, fullPage: true });
  console.log(`${file}: ${fs.statSync(file).size} bytes, ${path.basename(archive)}`);
} finally {
  await browser.close();
  server.close();
}
