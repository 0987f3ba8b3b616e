// Runs the script player (player.js and player.wasm, the toolkit's C++) away
// from the page, so that a long script never freezes it. The page stops a
// script by ending this worker and starting a fresh one.
//
// page -> worker:  {run: {name, source, files, input}}   files: {name: text}
//                  {calls: true}                          the last run's call list
// worker -> page:  {ready: {scripts, palette, width, height}}
//                  {frame: {pixels, output}}             while a script runs
//                  {done: {ok, messages, pixels, output}}
//                  {calls: text}
'use strict';

const kFolder = '/play';
let screenBytes = 0;

function pixelsAt(ptr) {
  return Module.HEAPU8.slice(ptr, ptr + screenBytes);
}

function takeOutput() {
  return Module.UTF8ToString(Module._qv_take_output());
}

// Writes a file of the current folder; names never leave it.
function writeScript(name, text) {
  if (!/^[A-Za-z0-9_.-]{1,79}$/.test(name) || name.startsWith('.')) return false;
  Module.FS.writeFile(kFolder + '/' + name, text);
  return true;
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

  postRun: [() => {
    screenBytes = Module._qv_width() * Module._qv_height();
    const scripts = {};
    for (const name of Module.FS.readdir(kFolder).sort()) {
      if (name.endsWith('.vec')) scripts[name] = Module.FS.readFile(kFolder + '/' + name, {encoding: 'utf8'});
    }
    const palette = Array.from(Module.HEAPU32.subarray(Module._qv_palette() >> 2, (Module._qv_palette() >> 2) + 16));
    postMessage({ready: {scripts, palette, width: Module._qv_width(), height: Module._qv_height()}});
  }],
};

onmessage = (event) => {
  const m = event.data;
  if (m.run) {
    const r = m.run;
    for (const [name, text] of Object.entries(r.files || {})) writeScript(name, text);
    let ok = 0;
    let messages;
    if (writeScript(r.name, r.source)) {
      ok = Module.ccall('qv_play', 'number', ['string', 'string'], [r.name, r.input || '']);
      messages = Module.UTF8ToString(Module._qv_messages());
    } else {
      messages = 'Not a file name: ' + r.name + '\n';
    }
    const pixels = pixelsAt(Module._qv_pixels());
    postMessage({done: {ok: ok === 1, messages, pixels, output: takeOutput()}}, [pixels.buffer]);
  } else if (m.calls) {
    postMessage({calls: Module.UTF8ToString(Module._qv_calls())});
  }
};

importScripts('player.js');
