// What the browser tests share: the page served from 127.0.0.1 on a port
// the system picks, headless Chromium (Debian's) driven by puppeteer-core,
// the native build run with the same time zone, and the fixtures.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

export const TZ = "America/New_York";
// ctest sets these; run by hand, the builds of the presets are used.
export const sourceDir = process.env.ARXTRA_SOURCE_DIR ??
  path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
export const pageDir = process.env.ARXTRA_PAGE_DIR ?? path.join(sourceDir, "build-wasm", "page");
export const nativeBuild = process.env.ARXTRA_NATIVE_BUILD ?? path.join(sourceDir, "build");
export const native = path.join(nativeBuild, "arxtra");
export const corpusDir = "/work/shared/corpus/real";

// The real corpus archives, read where they are; under CI=true their
// absence fails the run instead of skipping them.
export function corpusArchives() {
  if (!fs.existsSync(corpusDir)) {
    if (process.env.CI === "true") throw new Error(`no corpus in ${corpusDir}`);
    console.log(`skipping the real corpus: ${corpusDir} is missing`);
    return [];
  }
  const out = [];
  for (const sub of fs.readdirSync(corpusDir).sort()) {
    const d = path.join(corpusDir, sub);
    if (!fs.statSync(d).isDirectory()) continue;
    for (const f of fs.readdirSync(d).sort()) out.push(path.join(d, f));
  }
  return out;
}

export function tempDir(what) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `arxtra-browser-${what}-`));
}

// The fixtures, written by the native build's web_fixtures into a fresh
// directory (the 100 MB archive only when asked for).
export function fixtures(big = false) {
  const dir = tempDir("fixtures");
  const tool = path.join(nativeBuild, "tests", "web_fixtures");
  const r = spawnSync(tool, big ? [dir, "--big"] : [dir], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`${tool} failed: ${r.stderr}`);
  return dir;
}

// The native program, in the tests' time zone.
export function runNative(args, options = {}) {
  const r = spawnSync(native, args, {
    env: { ...process.env, TZ }, encoding: options.encoding ?? "utf8",
    cwd: options.cwd, maxBuffer: 1 << 28,
  });
  if (r.error) throw r.error;
  return r;
}

export function nativeJson(options, archive) {
  const r = runNative([...options, "--json", archive]);
  return JSON.parse(r.stdout);
}

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript",
  ".css": "text/css", ".wasm": "application/wasm", ".png": "image/png",
};

// A static file server for the page directory, on 127.0.0.1 and a port
// the system picks.
export async function serve(dir = pageDir) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith("/")) rel += "index.html";
    const file = path.join(dir, path.normalize(rel).replace(/^(\.\.[/\\])+/, ""));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end("not found");
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { server, origin: `http://127.0.0.1:${port}` };
}

// Headless Chromium, Debian's, with a profile of its own; nothing it
// downloads or reaches beyond the page's server.
export async function launch() {
  const profile = tempDir("profile");
  // Downloads one after another need no prompt (the tests save many).
  fs.mkdirSync(path.join(profile, "Default"));
  fs.writeFileSync(path.join(profile, "Default", "Preferences"), JSON.stringify({
    profile: { default_content_setting_values: { automatic_downloads: 1 } },
  }));
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update",
    "--disable-sync", `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium", headless: true, args,
    env: { ...process.env, TZ }, userDataDir: profile,
  });
  return browser;
}

// A page of the site, with downloads saved into `downloads` and every
// request outside the server recorded in `foreign`.
export async function openPage(browser, origin, options = {}) {
  const page = await browser.newPage();
  await page.emulateTimezone(TZ);
  if (options.viewport) await page.setViewport(options.viewport);
  const foreign = [];
  page.on("request", (req) => {
    const u = req.url();
    if (!u.startsWith(origin + "/") && !u.startsWith("blob:") && !u.startsWith("data:")) foreign.push(u);
  });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  let downloads = null;
  if (options.downloads) {
    downloads = options.downloads;
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {
      behavior: "allow", downloadPath: downloads, eventsEnabled: true,
    });
    page.arxtraCdp = cdp;
  }
  await page.goto(origin + "/", { waitUntil: "load" });
  return { page, foreign, errors };
}

// Opens an archive through the file input and waits for the test to end.
export async function openArchive(page, file) {
  const before = await page.evaluate(() => window.arxtraCurrent()?.id ?? 0);
  const input = await page.$("#file");
  await input.uploadFile(file);
  await page.waitForFunction((id) => {
    const c = window.arxtraCurrent && window.arxtraCurrent();
    return c && c.id > id && c.finished && c.walkMs !== undefined;
  }, { timeout: 120000 }, before);
  return page.evaluate(() => window.arxtraCurrent());
}

// Waits for the next download to complete; returns its file's path.
export function nextDownload(page, dir) {
  return new Promise((resolve, reject) => {
    const cdp = page.arxtraCdp;
    let name = null;
    const timer = setTimeout(() => reject(new Error("no download came")), 30000);
    const begin = (e) => { name = e.suggestedFilename; };
    const progress = (e) => {
      if (e.state === "completed") {
        clearTimeout(timer);
        cdp.off("Browser.downloadWillBegin", begin);
        cdp.off("Browser.downloadProgress", progress);
        resolve(path.join(dir, name));
      } else if (e.state === "canceled") {
        clearTimeout(timer);
        reject(new Error(`download of ${name} canceled`));
      }
    };
    cdp.on("Browser.downloadWillBegin", begin);
    cdp.on("Browser.downloadProgress", progress);
  });
}

// A tiny check list: each failure is reported and fails the run at the end.
export class Checks {
  constructor(group) { this.group = group; this.failed = 0; this.passed = 0; }
  ok(cond, what) {
    if (cond) { this.passed++; return true; }
    this.failed++;
    console.log(`FAIL ${this.group}: ${what}`);
    return false;
  }
  equal(actual, expected, what) {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    return this.ok(a === e, `${what}\n  page:   ${a}\n  native: ${e}`);
  }
  done() {
    console.log(`${this.group}: ${this.passed} checks passed, ${this.failed} failed`);
    process.exitCode = this.failed ? 1 : 0;
  }
}
