// The browser tests of the page, one group per ctest test:
//   node run.mjs listing|downloads|damaged|access|responsive
// Each loads the page from a server it starts, in headless Chromium, and
// compares what the page shows and saves with the native build's output.
import fs from "node:fs";
import path from "node:path";
import {
  Checks, corpusArchives, fixtures, launch, nativeJson, nextDownload,
  openArchive, openPage, runNative, serve, tempDir,
} from "./harness.mjs";

// The fields of `-t --json` the page's entries must match exactly.
const FIELDS = ["path", "host_path", "type", "method",
  "method_name", "size", "stored_size", "crc", "load", "exec", "attributes",
  "file_type", "date", "result"];

function pick(e) {
  const o = {};
  for (const f of FIELDS) if (e[f] !== undefined) o[f] = e[f];
  return o;
}

// A test result as the JSON document words it, and as the library (and so
// the page) does.
const LIBRARY_WORDS = {
  "ok": "ok", "failed CRC check": "failed CRC check",
  "unsupported": "unsupported method", "error reading archive": "read error",
};

function nativeEntries(doc) {
  return doc.entries.map((e) => {
    const o = pick(e);
    if (o.result !== undefined) o.result = LIBRARY_WORDS[o.result] ?? o.result;
    return o;
  });
}

// The page's table against the native listing and test of one archive.
async function compareListing(c, page, file) {
  const name = path.basename(file);
  const shown = await openArchive(page, file);
  const tested = nativeJson(["-t"], file);
  const hostfs = nativeJson(["-l", "--hostfs"], file);
  const want = nativeEntries(tested);
  c.equal(shown.entries.map(pick), want, `${name}: entries`);
  c.equal(shown.entries.map((e) => e.hostfs_path),
    hostfs.entries.map((e) => e.host_path), `${name}: HostFS names`);
  c.equal(shown.finished.status, tested.status, `${name}: status`);
  c.equal(shown.finished.kind, tested.kind, `${name}: kind`);
  c.equal([shown.finished.files, shown.finished.bytes],
    [tested.totals.files, tested.totals.bytes], `${name}: totals`);
  const problems = await page.$$eval("#problems li", (l) => l.map((x) => x.textContent));
  c.equal(problems, tested.problems, `${name}: problems`);
  // What the rows say: a path per entry, the type by name and number.
  const rows = await page.$$eval("#rows tr", (rs) => rs.map((r) => ({
    path: r.dataset.path, cells: [...r.cells].map((td) => td.textContent),
  })));
  c.equal(rows.map((r) => r.path), tested.entries.map((e) => e.path), `${name}: rows`);
  want.forEach((e, i) => {
    if (e.type === "file") {
      c.equal(rows[i].cells[5], e.result, `${name}: ${e.path} result cell`);
    }
  });
  return { shown, tested, rows };
}

const groups = {
  // Every kind of archive and every real one: the table as the native
  // listing and test give it.
  async listing(c, browser, origin) {
    const fx = fixtures();
    const { page, foreign, errors } = await openPage(browser, origin);
    const { rows } = await compareListing(c, page, path.join(fx, "every-method.arc"));
    for (const f of fs.readdirSync(fx).sort()) {
      if (!["every-method.arc", "damaged.arc"].includes(f)) await compareListing(c, page, path.join(fx, f));
    }
    const readme = rows.find((r) => r.path === "!App/Docs/ReadMe");
    c.ok(readme && readme.cells[1] === "Text &FFF", `ReadMe shows "Text &FFF": ${readme?.cells[1]}`);
    const run = rows.find((r) => r.path === "!App/!Run");
    c.ok(run && run.cells[1] === "Obey &FEB", `!Run shows "Obey &FEB": ${run?.cells[1]}`);
    const dir = rows.find((r) => r.path === "!App/Docs");
    c.ok(dir && dir.cells[0] === "▾Docs/", `Docs is a directory in the tree: ${dir?.cells[0]}`);
    for (const f of corpusArchives()) await compareListing(c, page, f);
    c.equal(foreign, [], "requests beyond the page's server");
    c.equal(errors, [], "errors in the page");
  },

  // Single files under their HostFS names, the whole archive as a Zip of
  // either kind, and the text preview: the bytes the native build extracts
  // with --hostfs or writes with --to-zip.
  async downloads(c, browser, origin) {
    const fx = fixtures();
    const archives = fs.readdirSync(fx).sort().filter((f) => f !== "damaged.arc").map((f) => path.join(fx, f));
    const real = corpusArchives();
    if (real.length) archives.push(real.find((f) => f.includes("mboxtidy")) ?? real[0]);
    const downloads = tempDir("downloads");
    const errors = [];
    for (const archive of archives) {
      const name = path.basename(archive);
      const out = tempDir("native");
      const x = runNative(["-x", "--hostfs", "-d", out, archive]);
      c.equal(x.status, 0, `${name}: native extraction`);
      // Chromium lets a tab save a few files in a row without asking: a
      // fresh tab for every few.
      let files = null;
      for (let i = 0; files === null || i < files.length;) {
        const opened = await openPage(browser, origin, { downloads });
        const page = opened.page;
        const shown = await openArchive(page, archive);
        files = shown.entries.filter((e) => e.type === "file");
        const buttons = await page.$$("#rows tr button.name");
        c.equal(buttons.length, files.length, `${name}: a download button per file`);
        for (const stop = i + 8; i < files.length && i < stop; i++) {
          const e = files[i];
          const done = nextDownload(page, downloads);
          await buttons[i].click();
          const saved = await done.catch(async (err) => {
            throw new Error(`${err.message}; the page says: ${await page.$eval("#state", (p) => p.textContent)}`);
          });
          const leaf = e.hostfs_path.split("/").pop();
          c.equal(path.basename(saved), leaf, `${name}: ${e.path} saved under its HostFS name`);
          // HostFS names are in the archive's own bytes (Latin-1) on disk.
          const want = fs.readFileSync(Buffer.from(out + "/" + e.hostfs_path, "latin1"));
          const got = fs.readFileSync(saved);
          c.ok(Buffer.compare(got, want) === 0, `${name}: ${e.path} bytes as the native build's (${got.length} vs ${want.length})`);
          fs.rmSync(saved);
        }
        errors.push(...opened.errors);
        await page.close();
      }
    }
    // Everything as one Zip, with RISC OS types and under HostFS names:
    // the bytes of the native --to-zip (entries that fail left out).
    for (const archive of [...archives, path.join(fx, "damaged.arc")]) {
      const name = path.basename(archive);
      const opened = await openPage(browser, origin, { downloads });
      await openArchive(opened.page, archive);
      for (const [button, flags] of [["#zip-riscos", []], ["#zip-hostfs", ["--hostfs"]]]) {
        const out = path.join(tempDir("native-zip"), "out.zip");
        const z = runNative(["-q", ...flags, "--to-zip", out, archive]);
        const done = nextDownload(opened.page, downloads);
        await opened.page.click(button);
        const saved = await done;
        c.ok(fs.existsSync(out), `${name}: native --to-zip ${flags} made a Zip (status ${z.status})`);
        if (fs.existsSync(out)) {
          const got = fs.readFileSync(saved), want = fs.readFileSync(out);
          c.ok(Buffer.compare(got, want) === 0,
            `${name}: ${path.basename(saved)} bytes as the native --to-zip ${flags} (${got.length} vs ${want.length})`);
        }
        fs.rmSync(saved);
      }
      errors.push(...opened.errors);
      await opened.page.close();
    }
    const { page } = await openPage(browser, origin);
    // The preview reads RISC OS's Latin-1: é, the euro sign, the ellipsis, the trade mark
    // and the pound sign of the fixture's ReadMe.
    await openArchive(page, path.join(fx, "every-method.arc"));
    await page.click('button[aria-label="Preview !App/Docs/ReadMe"]');
    await page.waitForFunction(() => !document.getElementById("preview").hidden);
    const text = await page.$eval("#preview-text", (p) => p.textContent);
    c.equal(text, "Read me\n\nCafé €5 …™ £3\nThe end.\n", "ReadMe preview");
    c.equal(errors, [], "errors in the page");
  },

  // A damaged archive: the failed entries and the bad header, in the
  // program's words, as the native test reports them.
  async damaged(c, browser, origin) {
    const fx = fixtures();
    const { page } = await openPage(browser, origin);
    const file = path.join(fx, "damaged.arc");
    const { shown } = await compareListing(c, page, file);
    const results = shown.entries.map((e) => [e.path, e.result]);
    c.equal(results, [["Good", "ok"], ["BadCRC", "failed CRC check"], ["Method20", "unsupported method"]],
      "damaged.arc results");
    const state = await page.$eval("#state", (p) => p.textContent);
    c.ok(/2 failed the test/.test(state) && /status 2/.test(state), `summary line: ${state}`);
    const failed = await page.$$eval("td.result-bad", (t) => t.map((x) => x.textContent));
    c.equal(failed, ["failed CRC check", "unsupported method"], "cells marked as failed");
  },

  // Keyboard, narrow screens, 200 % zoom, nothing from elsewhere.
  async access(c, browser, origin) {
    const fx = fixtures();
    const downloads = tempDir("downloads");
    const { page, foreign } = await openPage(browser, origin, { downloads });
    const archive = path.join(fx, "every-method.arc");
    // The file input by Tab (after the About toggle), opened with Space.
    for (let i = 0; i < 3 && await page.evaluate(() => document.activeElement.id) !== "file"; i++) {
      await page.keyboard.press("Tab");
    }
    c.equal(await page.evaluate(() => document.activeElement.id), "file", "Tab reaches the file input");
    // (The chooser is intercepted once the browser has been told to; a
    // press that came before that is made again.)
    const waiting = page.waitForFileChooser({ timeout: 20000 });
    let chooser = null;
    waiting.then((ch) => { chooser = ch; }, () => {});
    for (let i = 0; i < 10 && !chooser; i++) {
      await page.keyboard.press("Space");
      await new Promise((r) => setTimeout(r, 500));
    }
    chooser = await waiting;
    await chooser.accept([archive]);
    await page.waitForFunction(() => window.arxtraCurrent()?.walkMs !== undefined);
    // Every control in Tab order.
    const controls = await page.$$eval("button:not([disabled]), input, summary, [tabindex]:not([tabindex='-1'])",
      (l) => l.filter((x) => x.offsetParent !== null).length);
    const reached = new Set();
    for (let i = 0; i < controls + 5; i++) {
      await page.keyboard.press("Tab");
      const id = await page.evaluate(() => {
        const a = document.activeElement;
        if (!a.dataset.tabSeen) a.dataset.tabSeen = String(Math.random());
        return a.dataset.tabSeen;
      });
      reached.add(id);
    }
    c.ok(reached.size >= controls, `Tab reaches every control (${reached.size} of ${controls})`);
    // Enter on a file name downloads it; Enter on Preview opens the text;
    // Space on a directory's toggle folds it.
    const focus = (sel) => page.$eval(sel, (b) => b.focus());
    await focus('#rows tr[data-path="!App/Docs/ReadMe"] button.name');
    const done = nextDownload(page, downloads);
    await page.keyboard.press("Enter");
    c.equal(path.basename(await done), "ReadMe", "Enter downloads a file");
    await focus("#zip-hostfs");
    const zipped = nextDownload(page, downloads);
    await page.keyboard.press("Enter");
    c.equal(path.basename(await zipped), "every-method-hostfs.zip", "Enter downloads the zip of HostFS names");
    await focus('button[aria-label="Preview !App/Docs/ReadMe"]');
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.getElementById("preview").hidden);
    c.equal(await page.evaluate(() => document.activeElement.id), "preview-text", "the preview takes the focus");
    await focus("#preview-close");
    await page.keyboard.press("Space");
    c.ok(await page.$eval("#preview", (p) => p.hidden), "Space closes the preview");
    await focus('#rows tr[data-path="!App/Docs"] button.toggle');
    await page.keyboard.press("Space");
    c.ok(await page.$eval('#rows tr[data-path="!App/Docs/ReadMe"]', (r) => r.hidden), "Space folds a directory");
    await page.keyboard.press("Enter");
    c.ok(!(await page.$eval('#rows tr[data-path="!App/Docs/ReadMe"]', (r) => r.hidden)), "Enter unfolds it");
    // A file dropped on the page opens as a chosen one does.
    const bytes = fs.readFileSync(path.join(fx, "damaged.arc")).toString("base64");
    await page.evaluate((b64) => {
      const raw = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([raw], "dropped.arc"));
      document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => window.arxtraCurrent()?.id === 2 && window.arxtraCurrent().walkMs !== undefined);
    c.ok(await page.$eval("#caption", (p) => p.textContent === "Entries of dropped.arc"), "a dropped file opens");
    c.equal(await page.$$eval("#rows tr", (r) => r.length), 3, "the dropped archive's entries");
    // A 360-pixel phone, and 200 % zoom of a 1280-pixel window (640 CSS
    // pixels): nothing wider than the viewport.
    for (const [width, scale] of [[360, 1], [640, 2], [1280, 1]]) {
      await page.setViewport({ width, height: 800, deviceScaleFactor: scale });
      const over = await page.evaluate(() => {
        const w = document.documentElement.clientWidth;
        const wide = [...document.querySelectorAll("body *")].filter((el) => {
          const r = el.getBoundingClientRect();
          return r.width > 0 && r.right > w + 0.5;
        }).map((el) => el.tagName + (el.id ? "#" + el.id : ""));
        return { scroll: document.documentElement.scrollWidth, w, wide: wide.slice(0, 5) };
      });
      c.ok(over.scroll <= over.w && over.wide.length === 0,
        `${width} px at ${scale}x: no sideways overflow (${JSON.stringify(over)})`);
    }
    c.ok(await page.$eval("body", (b) => /Nothing is uploaded/.test(b.textContent)), "the page says nothing is uploaded");
    const external = await page.$$eval("script[src], link[href]", (l) =>
      l.map((x) => x.src || x.href).filter((u) => !u.startsWith(location.origin) && !u.startsWith("data:")));
    c.equal(external, [], "scripts and styles from elsewhere");
    c.equal(foreign, [], "requests beyond the page's server");
  },

  // A 100 MB archive being tested: a click is answered on screen within
  // 200 ms.
  async responsive(c, browser, origin) {
    const fx = fixtures(true);
    const { page } = await openPage(browser, origin);
    const input = await page.$("#file");
    await input.uploadFile(path.join(fx, "big.arc"));
    await page.waitForFunction(() => document.getElementById("progress").value > 0, { timeout: 60000 });
    let during = 0;
    for (let i = 0; i < 10; i++) {
      const testing = await page.evaluate(() => document.body.dataset.state === "testing");
      if (!testing) break;
      await page.click("#about summary");
      await new Promise((r) => setTimeout(r, 100));
      during++;
    }
    const latencies = await page.evaluate(() => new Promise((resolve) =>
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(window.arxtraClickLatency || [])))));
    c.ok(during >= 3, `clicks made while the archive was tested: ${during}`);
    c.ok(latencies.length === during && latencies.every((ms) => ms < 200),
      `${during} clicks answered within 200 ms: ${latencies.map((x) => x.toFixed(1)).join(", ")}`);
    await page.waitForFunction(() => window.arxtraCurrent()?.finished, { timeout: 300000 });
    const r = await page.evaluate(() => window.arxtraCurrent());
    c.equal(r.finished.status, 0, "the 100 MB archive tests whole");
    fs.rmSync(fx, { recursive: true });
  },
};

const group = process.argv[2];
if (!groups[group]) {
  console.error(`usage: node run.mjs ${Object.keys(groups).join("|")}`);
  process.exit(2);
}
const c = new Checks(group);
const { server, origin } = await serve();
const browser = await launch();
try {
  await groups[group](c, browser, origin);
} catch (e) {
  c.ok(false, `stopped: ${e.stack}`);
} finally {
  await browser.close();
  server.close();
}
c.done();
