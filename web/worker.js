// Runs the script player (player.js and player.wasm, the toolkit's C++) away
// from the page, so that a long script never freezes it. The page stops a
// script by ending this worker and starting a fresh one.
//
// page -> worker:  {start: {module, wasm, warm}}          the player's code, compiled by the page
//                        (a WebAssembly.Module, shared by every worker, so that what the browser
//                        optimised for one serves the next) or its bytes; warm: play a short script
//                        of our own first, unseen, so that the first real run finds the player
//                        already optimised
//                  {run: {name, source, files, input, shared, waits}}
//                        files: {name: text}; shared: a SharedArrayBuffer for answers to input;
//                        waits: false runs straight through pause(ms), as the player without a window
//                  {made: 'calls' | 'svg'}                the last run's call list or its SVG
// worker -> page:  {ready: {scripts, palette, width, height, warmMs}}
//                        warmMs: the warm-up's time, -1 when it failed, 0 without one
//                  {frame: {pixels, output}}             while a script runs
//                  {ask: true}                            input waits for a line
//                  {done: {ok, ms, messages, pixels, output, written}}
//                        ms: the time the script took, waits for input and pauses included
//                        written: {name: bytes} the files the run made or changed
//                  {made: {kind, text}}
//
// Each run starts from the same folder: the packed scripts as they were
// built in, the saved scripts of the page and the script played. Nothing a
// run wrote, and no script since deleted, is there for the next one.
'use strict';

const kFolder = '/play';
let screenBytes = 0;
let packed = {};      // name -> text of the scripts built in
let given = {};       // name -> the text this run was given
let shared = null;    // Int32Array [state, length] + the answer's bytes
let waits = true;     // this run's pause(ms) waits
let warm = false;     // a warm-up run before the worker says it is ready
let warmMs = 0;       // how long it took
// pause(ms) sleeps on a shared word that nobody wakes where the page is
// cross-origin isolated; elsewhere there is no shared memory to sleep on,
// and it watches the clock, which keeps a core busy. Either way the page's
// Stop ends it at once, by ending the worker.
const sleeper = self.crossOriginIsolated ? new Int32Array(new SharedArrayBuffer(4)) : null;

function pixelsAt(ptr) {
  return Module.HEAPU8.slice(ptr, ptr + screenBytes);
}

function takeOutput() {
  return Module.UTF8ToString(Module._qv_take_output());
}

function okName(name) {
  return /^[A-Za-z0-9_.-]{1,79}$/.test(name) && !name.startsWith('.');
}

// The folder as a run finds it: what is built in, then the given files.
function resetFolder(files) {
  for (const name of Module.FS.readdir(kFolder)) {
    if (name === '.' || name === '..') continue;
    const p = kFolder + '/' + name;
    if (Module.FS.isDir(Module.FS.stat(p).mode)) continue;
    Module.FS.unlink(p);
  }
  given = {};
  for (const [name, text] of Object.entries({...packed, ...files})) {
    if (!okName(name)) continue;
    Module.FS.writeFile(kFolder + '/' + name, text);
    given[name] = text;
  }
}

// The files of the folder that the run made or changed.
function writtenFiles() {
  const out = {};
  for (const name of Module.FS.readdir(kFolder).sort()) {
    const p = kFolder + '/' + name;
    if (name === '.' || name === '..' || Module.FS.isDir(Module.FS.stat(p).mode)) continue;
    const bytes = Module.FS.readFile(p);
    if (name in given && new TextDecoder().decode(bytes) === given[name]) continue;
    out[name] = bytes;
  }
  return out;
}

var Module = {
  // Console output goes to the page in the frames, never to the worker's console.
  print() {},
  printErr() {},

  onProgress(pixels, output, length) {
    const frame = pixelsAt(pixels);
    const text = new TextDecoder().decode(Module.HEAPU8.subarray(output, output + length));
    postMessage({frame: {pixels: frame, output: text}}, [frame.buffer]);
  },

  // A line typed on the page while the script waits for it: its UTF-8
  // length at `at` (at most room bytes), or -1 when there is none.
  askLine(at, room) {
    if (!shared) return -1;
    Atomics.store(shared.state, 0, 0);
    postMessage({ask: true});
    Atomics.wait(shared.state, 0, 0);
    const n = Math.min(shared.state[1], room);
    if (n < 0) return -1;
    Module.HEAPU8.set(shared.bytes.subarray(0, n), at);
    return n;
  },

  // pause(ms), after the frame that shows the drawing so far.
  pause(ms) {
    if (!waits) return;
    const end = performance.now() + ms;
    for (let left = ms; left > 0; left = end - performance.now()) {
      if (sleeper) Atomics.wait(sleeper, 0, 0, left);
    }
  },

  postRun: [() => {
    screenBytes = Module._qv_width() * Module._qv_height();
    for (const name of Module.FS.readdir(kFolder).sort()) {
      if (name.endsWith('.vec')) packed[name] = Module.FS.readFile(kFolder + '/' + name, {encoding: 'utf8'});
    }
    const at = Module._qv_palette() >> 2;
    const palette = Array.from(Module.HEAPU32.subarray(at, at + 16));
    if (warm) {
      // Frames of the warm-up are not shown.
      const shown = Module.onProgress;
      Module.onProgress = () => {};
      waits = false;
      warmUp();
      Module.onProgress = shown;
    }
    postMessage({ready: {scripts: packed, palette, width: Module._qv_width(), height: Module._qv_height(), warmMs}});
  }],
};

// Calls, arithmetic, strings, arrays and drawing, a few thousand times: the
// browser compiles the player fast but plain first and optimises what runs
// often, which this makes happen before the visitor's first run. Played
// straight through, its output, drawing and messages thrown away (the next
// run starts from a fresh screen, folder and call list).
const kWarmUp = `a[64];
s = 0
t = ""
for i = 1 to 2000
a[i % 64 + 1] = i / 3
s = s + @twice(a[i % 64 + 1])
if i % 2 = 0 then s = s - 1 : endif
puttoken(t, "ab")
if i % 100 = 0 then t = "" : endif
next
n = 0
while n < 150
n = n + 1
color(n % 16)
line(n, 10, 639 - n, 470)
ellipse(320, 240, 0, 360, n, n / 2)
wend
fill(1)
style(1, 9)
rectangle(10, 10, 200, 200)
poly(3, 300, 300, 400, 300, 350, 400)
print {"%.0f"} s, " ", t;
end
@twice(v)
return v * 2 + 1
`;

function warmUp() {
  const name = 'warm-up.vec';
  Module.FS.writeFile(kFolder + '/' + name, kWarmUp);
  const t0 = performance.now();
  const ok = Module.ccall('qv_play', 'number', ['string', 'string'], [name, '']) === 1;
  // -1 says that it failed: the test looks for that.
  warmMs = ok ? performance.now() - t0 : -1;
  takeOutput();
  Module.FS.unlink(kFolder + '/' + name);
}

function playRun(r) {
  shared = r.shared ? {state: new Int32Array(r.shared, 0, 2), bytes: new Uint8Array(r.shared, 8)} : null;
  waits = r.waits !== false;
  let ok = 0;
  let ms = 0;
  let messages;
  let error = {line: 0, file: ''};
  if (okName(r.name)) {
    resetFolder({...(r.files || {}), [r.name]: r.source});
    const t0 = performance.now();
    ok = Module.ccall('qv_play', 'number', ['string', 'string'], [r.name, r.input || '']);
    ms = performance.now() - t0;
    messages = Module.UTF8ToString(Module._qv_messages());
    error = {line: Module._qv_error_line(), file: Module.UTF8ToString(Module._qv_error_file())};
  } else {
    resetFolder(r.files || {});
    messages = 'Not a file name: ' + r.name + '\n';
  }
  const pixels = pixelsAt(Module._qv_pixels());
  postMessage({done: {ok: ok === 1, ms, messages, error, pixels, output: takeOutput(), written: writtenFiles()}},
              [pixels.buffer]);
}

onmessage = (event) => {
  const m = event.data;
  if (m.start) {
    warm = Boolean(m.start.warm);
    const compiled = m.start.module;
    if (compiled) {
      Module.instantiateWasm = (imports, receive) => {
        // A failure is thrown where the page's onerror hears it.
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled),
                                                        (e) => setTimeout(() => { throw e; }));
        return {};
      };
    } else if (m.start.wasm) {
      Module.wasmBinary = m.start.wasm;
    }
    importScripts('player.js');
  } else if (m.run) {
    playRun(m.run);
  } else if (m.made) {
    const made = {calls: Module._qv_calls, svg: Module._qv_svg}[m.made];
    if (made) postMessage({made: {kind: m.made, text: Module.UTF8ToString(made())}});
  }
};
