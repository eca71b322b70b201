// The page: hands the chosen archive to a worker that tests it with the
// WebAssembly library (worker.js), shows the entries as a tree as they
// come, and downloads or previews single files through a second worker, so
// that a download need not wait for the test to end. Nothing leaves the
// browser: the File is read where it lies.
"use strict";

// RISC OS file type names, by number.
const TYPE_NAMES = {
  0xFFF: "Text", 0xFFE: "Command", 0xFFD: "Data", 0xFFC: "Utility",
  0xFFB: "BASIC", 0xFFA: "Module", 0xFF9: "Sprite", 0xFF8: "Absolute",
  0xFF7: "BBC font", 0xFF6: "Font", 0xFF5: "PoScript", 0xFF4: "Printout",
  0xFF2: "Config", 0xFF0: "TIFF", 0xFEC: "Template", 0xFEB: "Obey",
  0xFED: "Palette", 0xFEA: "Desktop", 0xFE6: "UNIX Ex", 0xFDC: "SoftLink",
  0xFD7: "TaskObey", 0xFD6: "TaskExec", 0xFCA: "Squash", 0xFAF: "HTML",
  0xDDC: "Archive", 0xC85: "JPEG", 0xAFF: "DrawFile", 0xADF: "PDF",
  0xA91: "Zip", 0x695: "GIF", 0xB60: "PNG",
};
const PREVIEW_LIMIT = 1 << 20;
// The library's status codes a download can end with (include/arxtra.h).
const RESULT_OK = 0;
const RESULT_CRC = 6;

const $ = (id) => document.getElementById(id);
const ui = {
  file: $("file"), drop: $("drop"), progress: $("progress"), state: $("state"),
  problems: $("problems"), table: $("entries"), rows: $("rows"),
  caption: $("caption"), preview: $("preview"), previewTitle: $("preview-title"),
  previewText: $("preview-text"), previewClose: $("preview-close"),
  zipRiscos: $("zip-riscos"), zipHostfs: $("zip-hostfs"), about: $("about"),
};

let walker = null;   // the worker that tests the open archive
let fetcher = null;  // the worker that expands single files
let current = null;  // {file, entries[], files[], rows Map, ...}
let opened = 0;      // archives opened so far

function hex3(n) {
  return "&" + n.toString(16).toUpperCase().padStart(3, "0");
}

// "Text &FFF", "&BC5" for a type without a name, "" for none.
function typeText(entry) {
  if (entry.type === "directory") return "Directory";
  if (entry.file_type === undefined) {
    if (entry.load === undefined) return "";
    return "load " + hex8(entry.load) + ", exec " + hex8(entry.exec);
  }
  const name = TYPE_NAMES[entry.file_type];
  return name ? name + " " + hex3(entry.file_type) : hex3(entry.file_type);
}

function hex8(n) {
  return "&" + n.toString(16).toUpperCase().padStart(8, "0");
}

function leaf(path) {
  const i = path.lastIndexOf("/");
  return i < 0 ? path : path.slice(i + 1);
}

function isText(entry) {
  if (entry.type !== "file") return false;
  if (entry.file_type !== undefined) return entry.file_type === 0xFFF;
  return entry.load === undefined && /(\.txt|\.doc|readme|\.me)$/i.test(entry.path);
}

function say(text) {
  ui.state.textContent = text;
}

// A worker still at work on the last archive is stopped and replaced; an
// idle one, its WebAssembly module ready, takes the next archive.
function resetWorkers() {
  const walking = current && !current.walked;
  const fetching = current && [...current.pending.values()].some((l) => l.length);
  if (walker && walking) { walker.terminate(); walker = null; }
  if (fetcher && fetching) { fetcher.terminate(); fetcher = null; }
  if (!walker) {
    walker = new Worker("worker.js");
    walker.onmessage = (e) => onWalkerMessage(e.data);
  }
  if (!fetcher) {
    fetcher = new Worker("worker.js");
    fetcher.onmessage = (e) => onFetcherMessage(e.data);
  }
}

function openArchive(file) {
  resetWorkers();
  current = {
    id: ++opened, file, entries: [], files: [], pending: new Map(), zips: [], depth: 0, dirs: [],
    failures: 0, started: performance.now(), finished: null,
  };
  ui.rows.textContent = "";
  ui.problems.textContent = "";
  ui.table.hidden = false;
  ui.preview.hidden = true;
  ui.caption.textContent = "Entries of " + file.name;
  ui.progress.value = 0;
  ui.progress.max = Math.max(1, file.size);
  ui.zipRiscos.disabled = false;
  ui.zipHostfs.disabled = false;
  document.body.dataset.state = "testing";
  say("Testing " + file.name + "…");
  walker.postMessage({ op: "walk", file, test: true });
}

function onWalkerMessage(msg) {
  if (!current) return;
  if (msg.type === "progress") {
    ui.progress.max = Math.max(1, msg.total);
    ui.progress.value = msg.done;
  } else if (msg.type === "event") {
    onEvent(msg.event);
  } else if (msg.type === "walked") {
    current.walked = true;
    current.walkMs = msg.ms;
    current.memory = msg.memory;
  }
}

function onEvent(ev) {
  switch (ev.event) {
    case "entry": addEntry(ev); break;
    case "result": setResult(ev.result); break;
    case "problem": {
      const li = document.createElement("li");
      li.textContent = ev.text;
      ui.problems.append(li);
      break;
    }
    case "finished": finish(ev); break;
  }
}

function cell(tr, label, text, cls) {
  const td = document.createElement("td");
  td.dataset.label = label;
  if (cls) td.className = cls;
  td.textContent = text;
  tr.append(td);
  return td;
}

function addEntry(entry) {
  // The tree: each entry lies under the directories its path begins with.
  while (current.dirs.length &&
         !entry.path.startsWith(current.dirs[current.dirs.length - 1] + "/")) {
    current.dirs.pop();
  }
  const depth = current.dirs.length;
  const tr = document.createElement("tr");
  tr.dataset.path = entry.path;
  tr.dataset.depth = depth;
  const td = cell(tr, "Path", "", "path");
  td.style.paddingLeft = (0.5 + 1.25 * depth) + "rem";
  td.title = entry.path;
  if (entry.type === "directory") {
    tr.className = "dir";
    const b = document.createElement("button");
    b.type = "button";
    b.className = "toggle";
    b.setAttribute("aria-expanded", "true");
    b.setAttribute("aria-label", "Fold " + entry.path);
    b.textContent = "▾";
    b.addEventListener("click", () => toggle(tr, b));
    td.append(b, document.createTextNode(leaf(entry.path) + "/"));
    current.dirs.push(entry.path);
  } else {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "name";
    b.textContent = leaf(entry.path);
    b.title = "Download as " + leaf(entry.hostfs_path);
    b.addEventListener("click", () => download(entry));
    td.append(b);
    if (isText(entry)) {
      const p = document.createElement("button");
      p.type = "button";
      p.className = "preview-button";
      p.textContent = "Preview";
      p.setAttribute("aria-label", "Preview " + entry.path);
      p.addEventListener("click", () => preview(entry));
      td.append(p);
    }
  }
  cell(tr, "File type", typeText(entry));
  cell(tr, "Size", entry.type === "file" ? entry.size.toLocaleString("en") : "", "num");
  cell(tr, "Date", entry.date ? entry.date.replace("T", " ") : "");
  cell(tr, "Method", entry.type === "file" ? (entry.method_name ?? "method " + entry.method) : "");
  const result = cell(tr, "Test", entry.type === "file" ? "testing…" : "", "result result-wait");
  entry.row = tr;
  entry.resultCell = result;
  current.entries.push(entry);
  if (entry.type === "file") {
    current.files.push(entry);
    current.testing = entry;
  }
  ui.rows.append(tr);
}

function setResult(words) {
  const entry = current.testing;
  if (!entry) return;
  current.testing = null;
  entry.result = words;
  entry.resultCell.textContent = words;
  entry.resultCell.className = "result " + (words === "ok" ? "result-ok" : "result-bad");
  if (words !== "ok") current.failures++;
}

function toggle(tr, button) {
  const open = button.getAttribute("aria-expanded") !== "true";
  button.setAttribute("aria-expanded", String(open));
  button.textContent = open ? "▾" : "▸";
  button.setAttribute("aria-label", (open ? "Fold " : "Unfold ") + tr.dataset.path);
  const prefix = tr.dataset.path + "/";
  // Unfolding shows what the folded directories inside keep hidden.
  let hiddenUnder = null;
  for (let r = tr.nextElementSibling; r && r.dataset.path.startsWith(prefix); r = r.nextElementSibling) {
    if (!open) { r.hidden = true; continue; }
    if (hiddenUnder && r.dataset.path.startsWith(hiddenUnder)) continue;
    hiddenUnder = null;
    r.hidden = false;
    const t = r.querySelector("button.toggle");
    if (t && t.getAttribute("aria-expanded") !== "true") hiddenUnder = r.dataset.path + "/";
  }
}

function finish(ev) {
  current.finished = ev;
  current.finishedMs = performance.now() - current.started;
  ui.progress.value = ui.progress.max;
  document.body.dataset.state = "done";
  document.body.dataset.status = ev.status;
  const files = ev.files === 1 ? "1 file" : ev.files + " files";
  let text = current.file.name + ": " + files + ", " +
    ev.bytes.toLocaleString("en") + " bytes";
  if (current.failures > 0) {
    text += "; " + current.failures + " failed the test";
  } else if (ev.status === 0) {
    text += ", all tested ok";
  }
  if (ev.status !== 0) text += " (status " + ev.status + ")";
  say(text + ".");
}

// Single files come from the second worker, in the order asked for.
function expandFile(entry, text) {
  return new Promise((resolve) => {
    const list = current.pending.get(entry.index) || [];
    list.push(resolve);
    current.pending.set(entry.index, list);
    fetcher.postMessage({ op: "expand", file: current.file, index: entry.index, text, limit: PREVIEW_LIMIT });
  });
}

function onFetcherMessage(msg) {
  if (!current) return;
  if (msg.type === "zip") {
    const wait = current.zips.shift();
    if (wait) wait(msg);
    return;
  }
  const list = current.pending.get(msg.index);
  if (!list || !list.length) return;
  list.shift()(msg);
}

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function download(entry) {
  say("Expanding " + entry.path + "…");
  const msg = await expandFile(entry, false);
  // A file that fails its CRC check is saved as it came out, as the
  // program leaves it; one that cannot be expanded is not.
  if (msg.result !== RESULT_OK && msg.result !== RESULT_CRC) {
    say(entry.path + ": cannot be expanded (" + (entry.result || "status " + msg.result) + ").");
    return;
  }
  saveBlob(new Blob([msg.bytes], { type: "application/octet-stream" }), leaf(entry.hostfs_path));
  say("Saved " + entry.path + " as " + leaf(entry.hostfs_path) +
      (msg.result === RESULT_OK ? "." : " (it failed its CRC check)."));
}

// The archive's base name: without a ".xxx" extension or a ",xxx" type.
function baseName(name) {
  const m = /^(.+?)(\.[^.]{1,4}|,[0-9a-f]{3})$/i.exec(name);
  return m ? m[1] : name;
}

// Everything in one Zip, as the program's --to-zip makes it (with
// `hostfs`, under HostFS names as --hostfs gives them).
async function downloadZip(hostfs) {
  const name = baseName(current.file.name) + (hostfs ? "-hostfs.zip" : ".zip");
  say("Making " + name + "…");
  const msg = await new Promise((resolve) => {
    current.zips.push(resolve);
    fetcher.postMessage({ op: "zip", file: current.file, hostfs });
  });
  if (!msg.bytes) {
    say(name + " could not be made (status " + msg.status + ").");
    return;
  }
  saveBlob(new Blob([msg.bytes], { type: "application/zip" }), name);
  const left = msg.problems.length;
  say("Saved " + name + (left === 0 ? "." :
    "; left out: " + msg.problems.map((p) => (p.path || current.file.name) + " (" + p.text + ")").join(", ") + "."));
}

async function preview(entry) {
  const msg = await expandFile(entry, true);
  ui.previewTitle.textContent = "Preview of " + entry.path;
  ui.previewText.textContent = msg.text;
  ui.preview.hidden = false;
  ui.previewText.focus();
}

ui.zipRiscos.addEventListener("click", () => downloadZip(false));
ui.zipHostfs.addEventListener("click", () => downloadZip(true));

ui.previewClose.addEventListener("click", () => {
  ui.preview.hidden = true;
  ui.file.focus();
});

ui.file.addEventListener("change", () => {
  if (!ui.file.files.length) return;
  openArchive(ui.file.files[0]);
  // Choosing the same file again opens it again.
  ui.file.value = "";
});

// Dropping a file anywhere on the page opens it.
for (const t of [document.documentElement]) {
  t.addEventListener("dragover", (e) => {
    e.preventDefault();
    ui.drop.classList.add("dragging");
  });
  t.addEventListener("dragleave", () => ui.drop.classList.remove("dragging"));
  t.addEventListener("drop", (e) => {
    e.preventDefault();
    ui.drop.classList.remove("dragging");
    if (e.dataTransfer.files.length) openArchive(e.dataTransfer.files[0]);
  });
}

// How long a click on the About toggle waited for its answer on screen:
// from the click's time stamp to the frame after it (read by the tests).
ui.about.querySelector("summary").addEventListener("click", (e) => {
  const t0 = e.timeStamp;
  requestAnimationFrame(() => {
    window.arxtraClickLatency = (window.arxtraClickLatency || []);
    window.arxtraClickLatency.push(performance.now() - t0);
  });
});

// What the tests read back: the entries as the worker gave them.
window.arxtraCurrent = () => current && {
  id: current.id,
  entries: current.entries.map(({ row, resultCell, ...e }) => e),
  finished: current.finished, finishedMs: current.finishedMs,
  walkMs: current.walkMs, memory: current.memory,
};
