// The page's worker: runs the WebAssembly library on the archive the page
// hands it, so that the page stays responsive however large the archive.
//
// Messages in: {op: "walk", file, test} walks (and tests) the archive and
// posts every event as {type: "event", event}; {op: "expand", file, index,
// text} expands one file entry and posts {type: "expanded", index, bytes}
// or, with `text`, {type: "text", index, text}; {op: "zip", file, hostfs}
// writes its entries into a Zip in memory and posts {type: "zip", hostfs,
// status, problems, bytes}. The File is read where it
// is, a block at a time (WORKERFS): it is neither copied whole nor sent
// anywhere.
"use strict";

const queue = [];
let ready = false;
let mounted = null;  // the File mounted at /in, and its path

let zipProblems = null;  // the entries a Zip being made leaves out

self.arxtraEvent = (json) => {
  const event = JSON.parse(json);
  if (event.event === "zip_problem") {
    if (zipProblems) zipProblems.push(event);
    return;
  }
  if (event.event === "progress") {
    progress.done = Math.max(progress.done, event.done);
    progress.total = event.total;
    postProgress(true);
    return;
  }
  self.postMessage({ type: "event", event });
};

// How far the archive has been read, from the file system's reads, sent at
// most every 50 ms.
const progress = { done: 0, total: 0, last: 0 };
function postProgress(force) {
  const now = performance.now();
  if (!force && now - progress.last < 50) return;
  progress.last = now;
  self.postMessage({ type: "progress", done: progress.done, total: progress.total });
}

var Module = {
  onRuntimeInitialized() {
    // Each read of the File is a call into the browser: the library's
    // reads are served from a block of 1 MiB read at once, and say how
    // far the archive has been read.
    const read = WORKERFS.stream_ops.read;
    const BLOCK = 1 << 20;
    let block = null;  // {node, start, size, bytes}
    WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
      let done = 0;
      while (done < length) {
        const at = position + done;
        if (!block || block.node !== stream.node || at < block.start ||
            at >= block.start + block.size) {
          const bytes = new Uint8Array(BLOCK);
          const n = read.call(this, stream, bytes, 0, BLOCK, at);
          if (n <= 0) break;
          block = { node: stream.node, start: at, size: n, bytes };
        }
        const from = at - block.start;
        const n = Math.min(length - done, block.size - from);
        buffer.set(block.bytes.subarray(from, from + n), offset + done);
        done += n;
      }
      if (position + done > progress.done) {
        progress.done = position + done;
        postProgress(false);
      }
      return done;
    };
    Module.FS.mkdir("/in");
    Module.FS.mkdir("/out");
    ready = true;
    while (queue.length) handle(queue.shift());
  },
  print: () => {},
  printErr: (text) => console.warn(text),
};
importScripts("arxtra.js");

function mount(file) {
  if (mounted && mounted.file === file) return mounted.path;
  if (mounted) Module.FS.unmount("/in");
  let name = file.name;
  if (name === "" || name === "." || name === "..") name = "archive";
  Module.FS.mount(WORKERFS, { blobs: [{ name, data: file }] }, "/in");
  mounted = { file, path: "/in/" + name };
  return mounted.path;
}

function handle(msg) {
  const path = mount(msg.file);
  if (msg.op === "walk") {
    progress.done = 0;
    progress.total = msg.file.size;
    const started = performance.now();
    const status = Module.ccall("aw_walk", "number", ["string", "number"],
      [path, msg.test ? 1 : 0]);
    self.postMessage({
      type: "walked", status, ms: performance.now() - started,
      memory: Module.HEAP8.length,
    });
  } else if (msg.op === "zip") {
    const zip = "/out/" + (msg.hostfs ? "hostfs.zip" : "riscos.zip");
    const problems = [];
    zipProblems = problems;
    const status = Module.ccall("aw_to_zip", "number", ["string", "string", "number"],
      [path, zip, msg.hostfs ? 1 : 0]);
    zipProblems = null;
    let bytes = null;
    try {
      bytes = Module.FS.readFile(zip);
      Module.FS.unlink(zip);
    } catch (e) {
      bytes = null;
    }
    self.postMessage({ type: "zip", hostfs: msg.hostfs, status, problems, bytes },
      bytes ? [bytes.buffer] : []);
  } else if (msg.op === "expand") {
    const result = Module.ccall("aw_expand", "number", ["string", "number"],
      [path, msg.index]);
    if (msg.text) {
      const size = Module.ccall("aw_expanded_to_text", "number", ["number"],
        [msg.limit]);
      const data = Module.ccall("aw_expanded_data", "number", [], []);
      const text = new TextDecoder().decode(Module.HEAPU8.subarray(data, data + size));
      self.postMessage({ type: "text", index: msg.index, result, text });
    } else {
      const size = Module.ccall("aw_expanded_size", "number", [], []);
      const data = Module.ccall("aw_expanded_data", "number", [], []);
      const bytes = Module.HEAPU8.slice(data, data + size);
      self.postMessage({ type: "expanded", index: msg.index, result, bytes },
        [bytes.buffer]);
    }
  }
}

self.onmessage = (e) => {
  if (ready) handle(e.data); else queue.push(e.data);
};
