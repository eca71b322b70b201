// The page measured (bench/web.md): the size of its files, the time to
// open and test each real corpus archive in the page against the native
// `arxtra -t -q` on the same machine (the two sides alternating, RUNS times
// each, medians and their ratio), and the memory a 100 MB archive takes.
// After the release and wasm builds and .ci/install-web:
//     node bench/web.mjs            # RUNS=7 by default
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import {
  corpusArchives, fixtures, launch, native, openArchive, openPage, pageDir, serve, TZ,
} from "../tests/browser/harness.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// 1. The page's files.
console.log("## Page files\n\n| file | bytes | gzip -9 |\n|---|---:|---:|");
let total = 0, totalGz = 0;
for (const f of ["index.html", "style.css", "page.js", "worker.js", "arxtra.js", "arxtra.wasm"]) {
  const b = fs.readFileSync(path.join(pageDir, f));
  const gz = zlib.gzipSync(b, { level: 9 }).length;
  total += b.length;
  totalGz += gz;
  console.log(`| ${f} | ${b.length} | ${gz} |`);
}
console.log(`| total | ${total} | ${totalGz} |\n`);

const { server, origin } = await serve();
const browser = await launch();

function nativeTest(file) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(native, ["-t", "-q", file], { env: { ...process.env, TZ } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 0) throw new Error(`${file}: native status ${r.status}`);
  return ms;
}

// 2. Opening and testing each real archive: the page from the file input
// to the last verdict on screen, and the worker's walk alone.
const { page } = await openPage(browser, origin);
const archives = corpusArchives();
// The page's workers start with the first archive and are kept for the
// next ones, as a visitor's are: one archive first, not counted.
if (archives.length) await openArchive(page, archives[0]);
console.log(`## Real corpus (${RUNS} runs each side, alternating; medians in ms)\n`);
console.log("| archive | bytes | native | page, open to last verdict | ratio | page, walk in the worker | ratio |");
console.log("|---|---:|---:|---:|---:|---:|---:|");
const sums = { native: 0, page: 0, walk: 0 };
for (const file of archives) {
  const n = [], p = [], w = [];
  for (let i = 0; i < RUNS; i++) {
    n.push(nativeTest(file));
    const r = await openArchive(page, file);
    if (r.finished.status !== 0) throw new Error(`${file}: page status ${r.finished.status}`);
    p.push(r.finishedMs);
    w.push(r.walkMs);
  }
  const [mn, mp, mw] = [median(n), median(p), median(w)];
  sums.native += mn; sums.page += mp; sums.walk += mw;
  console.log(`| ${path.basename(file)} | ${fs.statSync(file).size} | ${mn.toFixed(1)} | ${mp.toFixed(1)} | ${(mp / mn).toFixed(1)} | ${mw.toFixed(1)} | ${(mw / mn).toFixed(1)} |`);
}
if (archives.length) {
  console.log(`| all ${archives.length} | | ${sums.native.toFixed(1)} | ${sums.page.toFixed(1)} | ${(sums.page / sums.native).toFixed(1)} | ${sums.walk.toFixed(1)} | ${(sums.walk / sums.native).toFixed(1)} |\n`);
}
await page.close();

// 3. The 100 MB archive: the WebAssembly memory at the end (it only
// grows, so this is its peak) and the peak of the resident memory of all
// the browser's processes, sampled every 20 ms, over the same before the
// archive is chosen; the native program's peak for comparison.
function treeRss(root) {
  let sum = 0;
  const walk = (pid) => {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      const m = /VmRSS:\s+(\d+) kB/.exec(status);
      if (m) sum += Number(m[1]) * 1024;
      const kids = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim();
      for (const k of kids ? kids.split(/\s+/) : []) walk(k);
    } catch { /* gone */ }
  };
  walk(root);
  return sum;
}
const fx = fixtures(true);
const big = path.join(fx, "big.arc");
const big2 = await openPage(browser, origin);
const root = browser.process().pid;
const before = treeRss(root);
let peak = before;
const timer = setInterval(() => { peak = Math.max(peak, treeRss(root)); }, 20);
const t0 = process.hrtime.bigint();
const r = await openArchive(big2.page, big);
const pageMs = Number(process.hrtime.bigint() - t0) / 1e6;
clearInterval(timer);
const t1 = process.hrtime.bigint();
const gnu = spawnSync("/usr/bin/time", ["-f", "%M", native, "-t", "-q", big], { encoding: "utf8", env: { ...process.env, TZ } });
const nativeMs = Number(process.hrtime.bigint() - t1) / 1e6;
const nativeKb = Number(gnu.stderr.trim().split("\n").pop());
const mib = (b) => (b / 1048576).toFixed(1);
console.log(`## ${fs.statSync(big).size} bytes (${r.finished.files} compressed entries, 1 MiB each expanded)\n`);
console.log(`- WebAssembly memory at the end: ${mib(r.memory)} MiB`);
console.log(`- browser processes' resident memory: ${mib(before)} MiB before, peak ${mib(peak)} MiB (+${mib(peak - before)} MiB)`);
console.log(`- native arxtra -t -q: peak resident ${(nativeKb / 1024).toFixed(1)} MiB`);
console.log(`- time: page ${(pageMs / 1000).toFixed(2)} s, native ${(nativeMs / 1000).toFixed(2)} s (ratio ${(pageMs / nativeMs).toFixed(1)})`);
fs.rmSync(fx, { recursive: true });
await browser.close();
server.close();
