// The playground page: the editor, the 16-colour screen drawn on a canvas,
// the console output and the error beside it. The script player runs in a
// Web Worker (worker.js); a script is stopped by ending the worker, and a
// fresh one is started for the next run.
//
// The state of the page is in <body data-state>: loading, ready, running,
// done (the script ended), failed (it ended with an error), stopped.
//
// Work is never lost without a question: whatever would replace text that
// was edited since it was loaded or saved asks first (and the editor's undo
// brings it back even then); a shared link is read once and taken out of
// the address bar, so a reload shows the draft, not the link.
import {makeEditor} from './editor.js';

const $ = (id) => document.getElementById(id);
const ui = {
  menu: $('menu'), open: $('open'), galleryButton: $('gallery-button'),
  name: $('name'), save: $('save'), del: $('delete'),
  play: $('play'), stop: $('stop'), watch: $('watch'), waits: $('waits'),
  share: $('share'), fileOpen: $('file-open'), file: $('file'),
  downloads: $('downloads'), downloadScript: $('download-script'), png: $('png'), svg: $('svg'), calls: $('calls'),
  helpButton: $('help-button'),
  input: $('input'), askMode: $('ask-mode'),
  frame: $('frame'), screen: $('screen'), status: $('status'), progress: $('progress'), fullscreen: $('fullscreen'),
  ask: $('ask'), askLine: $('ask-line'),
  error: $('error'), output: $('output'), files: $('files'), fileList: $('file-list'),
  gallery: $('gallery'), galleryList: $('gallery-list'), galleryClose: $('gallery-close'),
  reference: $('reference'), helpClose: $('help-close'), helpSearch: $('help-search'), helpBody: $('help-body'),
};
const kStore = 'quaverna.playground.scripts';
const kDraft = 'quaverna.playground.draft';
const kWatch = 'quaverna.playground.watch';
const kWaits = 'quaverna.playground.waits';
const kNameRule = /^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,78}$/;
const kDefault = "' Edit the script and press Play (Ctrl+Enter).\nprint \"Hello\"\ncolor(14)\n" +
    'ellipse(320, 240, 0, 360, 200, 120)\nfont("trip.chr")\ntext(240, 250, "Hello")\nend\n';
const kServeHint = 'This page cannot run from a file: browsers do not let a page opened ' +
    'from disk start its player. Serve its folder instead: in that folder run\n' +
    '    python3 -m http.server\nand open http://localhost:8000/';

let worker = null;
let wasm = null;          // the player's code, fetched once
let compiled = null;      // and compiled once, for every worker: what the browser optimised stays
let ready = null;         // the worker's ready message: scripts, palette, size
let pending = null;       // a run asked for before the worker was ready
let running = false;
let haveCalls = false;
let lastRun = null;       // {name, made: {kind: text}} of the last run that ended
let madeWanted = {};      // kind -> the callbacks waiting for the worker's text
let baseline = null;      // the text as last loaded or saved: edits are measured from it
let fromLink = null;      // a shared script not opened (the draft was kept)
const screen = ui.screen.getContext('2d');

// ---------------------------------------------------------------- state

function setState(state, text) {
  document.body.dataset.state = state;
  say(text);
  running = state === 'running';
  ui.play.disabled = running || !ready;
  ui.stop.disabled = !running;
  ui.calls.disabled = running || !haveCalls;
  ui.svg.disabled = running || !haveCalls;
  if (!running) ui.ask.hidden = true;
}

function say(text) {
  ui.status.textContent = text;
}

// ---------------------------------------------------------------- storage

function savedScripts() {
  try {
    const s = JSON.parse(localStorage.getItem(kStore) || '{}');
    return s && typeof s === 'object' ? s : {};
  } catch {
    return {};
  }
}

function storeScripts(scripts) {
  try {
    localStorage.setItem(kStore, JSON.stringify(scripts));
    return true;
  } catch {
    return false;
  }
}

function keepDraft() {
  try {
    localStorage.setItem(kDraft, JSON.stringify({name: ui.name.value, text: editor.text(), edited: edited()}));
  } catch { /* storage full or off: the draft is only a convenience */ }
}

function readDraft() {
  try {
    const d = JSON.parse(localStorage.getItem(kDraft) || 'null');
    return d && typeof d.text === 'string' ? d : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- editor

let watchTimer = 0;
const editor = makeEditor($('editor'), {
  onPlay: () => play(),
  onChange: () => {
    keepDraft();
    if (ui.watch.checked && ready) {
      clearTimeout(watchTimer);
      watchTimer = setTimeout(() => play({restart: true}), 600);
    }
  },
});

// The editor, for tests and the browser's console.
window.quavernaEditor = editor;

// Text that would be lost: changed since it was loaded or saved, and not
// the page's own starting text.
function edited() {
  const text = editor.text();
  return text !== baseline && text.trim() !== '' && text !== kDefault;
}

// Asks before edited text is replaced by what; true to go on.
function mayReplace(what) {
  if (!edited()) return true;
  return window.confirm(`The script in the editor (${ui.name.value}) has changes that are not saved.\n\n` +
      `Replace it with ${what}? (Ctrl+Z in the editor brings it back; Save keeps it for good.)`);
}

function setScript(name, text) {
  ui.name.value = name;
  baseline = text;
  editor.setText(text);
  editor.markError(0);
  keepDraft();
}

// Loads name and text in place of the editor's script, asking first when
// that has unsaved changes.
function openScript(name, text, what = name) {
  if (!mayReplace(what)) {
    say(`Kept the edited script; ${what} was not opened.`);
    return false;
  }
  setScript(name, text);
  say(`Opened ${name}.`);
  if (ui.watch.checked && ready) play({restart: true});
  return true;
}

ui.name.addEventListener('change', keepDraft);

// ---------------------------------------------------------------- menu

// The first comment line of a script, without its name: "' x.vec - what".
function describe(text) {
  const m = /^'\s*(?:[\w.-]+\.vec\s*[-:]\s*)?([^\n]*)/.exec(text || '');
  return m ? m[1].trim().replace(/\.$/, '') : '';
}

function fillMenu() {
  const keep = ui.menu.value;
  const saved = savedScripts();
  ui.menu.innerHTML = '';
  const group = (label, names, kind, texts) => {
    if (!names.length) return;
    const g = document.createElement('optgroup');
    g.label = label;
    for (const n of names) {
      const d = describe(texts[n]);
      g.append(new Option(d ? `${n} - ${d}` : n, `${kind}:${n}`));
    }
    ui.menu.append(g);
  };
  const scripts = ready ? ready.scripts : {};
  const packed = Object.keys(scripts);
  const demos = ['calendar.vec', 'graf.vec'].filter((n) => packed.includes(n));
  group('Demos', demos, 'packed', scripts);
  group('Examples', packed.filter((n) => !demos.includes(n)), 'packed', scripts);
  group('Saved in this browser', Object.keys(saved).sort(), 'saved', saved);
  if (fromLink) group('From the link', [fromLink.name], 'link', {[fromLink.name]: fromLink.text});
  if ([...ui.menu.options].some((o) => o.value === keep)) ui.menu.value = keep;
  ui.open.disabled = !ui.menu.options.length;
}

function menuScript(value) {
  const [kind, name] = value.split(/:(.*)/s);
  if (kind === 'saved') return {name, text: savedScripts()[name]};
  if (kind === 'link') return fromLink && {name, text: fromLink.text};
  return {name, text: ready && ready.scripts[name]};
}

// Choosing in the list only chooses (the arrow keys walk it); Open, Enter
// or a double click loads.
function openChosen() {
  const s = ui.menu.value && menuScript(ui.menu.value);
  if (!s || s.text === undefined) return say('Choose a script in the list first.');
  openScript(s.name, s.text);
}
ui.open.addEventListener('click', openChosen);
ui.menu.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    openChosen();
  }
});
ui.menu.addEventListener('dblclick', openChosen);

function scriptName() {
  const name = ui.name.value.trim();
  return kNameRule.test(name) ? name : null;
}

ui.save.addEventListener('click', () => {
  const name = scriptName();
  if (!name) return say('A name of letters, digits, "." "_" "-" is needed to save.');
  const scripts = savedScripts();
  const text = editor.text();
  if (name in scripts && scripts[name] !== text &&
      !window.confirm(`A different script is saved as ${name}. Replace it?`)) return say('Nothing saved.');
  scripts[name] = text;
  if (!storeScripts(scripts)) return say('The browser would not keep the script (storage full or off).');
  baseline = text;
  keepDraft();
  fillMenu();
  ui.menu.value = `saved:${name}`;
  say(`Saved ${name} in this browser.`);
});

ui.del.addEventListener('click', () => {
  const name = ui.name.value.trim();
  const scripts = savedScripts();
  if (!(name in scripts)) return say(`No saved script is called ${name}.`);
  if (!window.confirm(`Forget the saved script ${name}? The editor keeps its text.`)) return;
  delete scripts[name];
  storeScripts(scripts);
  baseline = null;
  keepDraft();
  fillMenu();
  say(`Forgot ${name}; the editor still holds it.`);
});

// ---------------------------------------------------------------- files from disk

ui.fileOpen.addEventListener('click', () => ui.file.click());
ui.file.addEventListener('change', async () => {
  const f = ui.file.files[0];
  ui.file.value = '';
  if (!f) return;
  if (f.size > 1 << 20) return say(`${f.name} is larger than 1 MB: not a script.`);
  const text = await f.text();
  const name = f.name.replace(/[^A-Za-z0-9_.-]/g, '_').replace(/^[.]/, '_');
  openScript(kNameRule.test(name) ? name : 'opened.vec', text, f.name);
});

// ---------------------------------------------------------------- screen

function showPixels(pixels) {
  if (!ready) return;
  const image = screen.createImageData(ready.width, ready.height);
  const rgba = new Uint32Array(image.data.buffer);
  // ImageData is R, G, B, A in memory: as a little-endian word, ABGR.
  const lut = ready.palette.map((c) => 0xff000000 | (c & 0xff) << 16 | (c & 0xff00) | (c >> 16 & 0xff));
  for (let i = 0; i < pixels.length; ++i) rgba[i] = lut[pixels[i] & 15];
  screen.putImageData(image, 0, 0);
}

function clearScreen() {
  screen.fillStyle = '#000';
  screen.fillRect(0, 0, ui.screen.width, ui.screen.height);
}

// The screen in whole steps of its size where it fits (crisp pixels), or
// shrunk to the width there is only where the page is narrower than the
// screen. The page is the window less the reference where that stands
// beside it: from kSideBySide px of page, editor and screen side by side,
// the editor keeping at least kEditorMin; on narrower pages the editor
// above the screen; in full screen the screen has the window.
const kEditorMin = 340;
const kSideBySide = 1024;
function fitScreen() {
  const full = document.fullscreenElement === ui.frame;
  const main = document.querySelector('main');
  const wide = main.offsetWidth >= kSideBySide;
  document.body.classList.toggle('side', wide);
  const pad = parseFloat(getComputedStyle(main).paddingLeft) * 2;
  let w, h;
  if (full) {
    w = window.innerWidth;
    h = window.innerHeight;
  } else if (wide) {
    w = main.clientWidth - pad - kEditorMin - 16;
    h = window.innerHeight - main.getBoundingClientRect().top - pad - document.querySelector('.bar').offsetHeight - 12;
  } else {
    // A page of 640 px or more has the whole screen, into its padding.
    w = main.clientWidth - pad - 2;
    if (main.clientWidth >= 640) w = Math.max(w, 640);
    h = Infinity;
  }
  const steps = Math.floor(Math.min(w / 640, h / 480));
  const scale = steps >= 1 ? steps : Math.min(1, w / 640);
  ui.screen.style.width = `${Math.floor(640 * scale)}px`;
  ui.screen.style.height = `${Math.floor(480 * scale)}px`;
  ui.screen.dataset.scale = String(scale);
  // What the scale was fitted to, for tests: the page or the full screen.
  ui.screen.dataset.fit = full ? 'full' : 'page';
}
window.addEventListener('resize', fitScreen);
document.addEventListener('fullscreenchange', fitScreen);
ui.fullscreen.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (ui.frame.requestFullscreen) ui.frame.requestFullscreen().catch(() => say('The browser refused full screen.'));
});
$('fullscreen-leave').addEventListener('click', () => document.fullscreenElement && document.exitFullscreen());

// ---------------------------------------------------------------- the worker

function startWorker() {
  ready = null;
  haveCalls = false;
  madeWanted = {};
  worker = new Worker('worker.js');
  worker.onmessage = (e) => onWorker(e.data);
  worker.onerror = (e) => {
    e.preventDefault();
    if (!ready) {
      setState('failed', 'The player could not start: ' + (e.message || 'no reason given'));
      return;
    }
    // A player that failed inside a run cannot be trusted with the next.
    worker.terminate();
    showError(`The player failed: ${e.message || 'no reason given'}\n`);
    setState('failed', `${runName} ended the player; a fresh one is starting.`);
    startWorker();
  };
  worker.postMessage(startMessage(true));
}

// The player's code for a new worker; warm: it warms the player up first.
function startMessage(warm) {
  return {start: compiled ? {module: compiled, warm} : {wasm, warm}};
}

let autoPlay = false;     // the default script plays once the player is ready

function onWorker(m) {
  if (m.ready) {
    ready = m.ready;
    // For the benchmark and the test: when the first player was ready (ms
    // from the page's start) and how long its warm-up took (-1: it failed).
    document.body.dataset.readyMs ||= performance.now().toFixed(0);
    document.body.dataset.warmMs = (m.ready.warmMs || 0).toFixed(1);
    fillMenu();
    if (pending) {
      const run = pending;
      pending = null;
      startRun(run);
    } else if (document.body.dataset.state === 'loading') {
      setState('ready', 'Ready. Ctrl+Enter plays the script.');
      if (autoPlay) {
        autoPlay = false;
        play();
      }
    } else {
      ui.play.disabled = running;
    }
  } else if (m.frame) {
    showPixels(m.frame.pixels);
    appendOutput(m.frame.output);
  } else if (m.ask) {
    ui.ask.hidden = false;
    ui.askLine.value = '';
    ui.askLine.focus();
    say(`${runName} waits for a line of input.`);
  } else if (m.done) {
    showPixels(m.done.pixels);
    appendOutput(m.done.output);
    drawOutput();
    haveCalls = true;
    lastRun = {name: runName, made: {}};
    showError(m.done.messages, m.done.error);
    showFiles(m.done.written || {});
    document.body.dataset.ms = m.done.ms.toFixed(1);
    if (m.done.ok) setState('done', `${runName} ran to its end (${m.done.ms < 10 ? m.done.ms.toFixed(1) : Math.round(m.done.ms)} ms).`);
    else setState('failed', `${runName} stopped with an error.`);
  } else if (m.made) {
    const {kind, text} = m.made;
    lastRun.made[kind] = text;
    const want = madeWanted[kind] || [];
    delete madeWanted[kind];
    for (const f of want) f(text);
  }
}

let runName = '';
// f(text) with what the player makes of the last run: 'calls', its call
// list, or 'svg', the SVG that dosplay writes for those calls.
function withMade(kind, f) {
  if (!haveCalls || running) return;
  if (kind in lastRun.made) return f(lastRun.made[kind]);
  (madeWanted[kind] ||= []).push(f);
  if (madeWanted[kind].length === 1) worker.postMessage({made: kind});
}

// The console pane shows the last part of the output, redrawn at most once
// a frame: an endless print loop must neither fill the page's memory nor
// keep it busy laying out text.
const kOutputKept = 200000;
const kOutputShown = 20000;
let outputText = '';
let outputDrawn = true;

function appendOutput(text) {
  if (!text) return;
  outputText += text;
  if (outputText.length > kOutputKept) outputText = outputText.slice(outputText.length - kOutputKept);
  if (outputDrawn) {
    outputDrawn = false;
    requestAnimationFrame(drawOutput);
  }
}

function drawOutput() {
  outputDrawn = true;
  ui.output.textContent = outputText.length > kOutputShown ? outputText.slice(outputText.length - kOutputShown) : outputText;
  ui.output.scrollTop = ui.output.scrollHeight;
}

function clearOutput() {
  outputText = '';
  ui.output.textContent = '';
}

// The interpreter's messages, and the line of the first error ({line,
// file}, line 0 for none) marked when it is in the script of the editor.
function showError(messages, error) {
  ui.error.textContent = messages;
  ui.error.hidden = !messages;
  editor.markError(error && error.file === runName ? error.line : 0);
}

// The files the last run made or changed, each to look at or download.
function showFiles(written) {
  for (const a of ui.fileList.querySelectorAll('a')) URL.revokeObjectURL(a.href);
  ui.fileList.innerHTML = '';
  const names = Object.keys(written);
  ui.files.hidden = !names.length;
  for (const name of names) {
    const bytes = written[name];
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    a.download = name;
    a.textContent = `${name} (${bytes.length} bytes)`;
    const show = document.createElement('button');
    show.textContent = 'Show';
    show.setAttribute('aria-label', `Show ${name}`);
    const pre = document.createElement('pre');
    pre.hidden = true;
    pre.textContent = new TextDecoder().decode(bytes.subarray(0, 20000));
    show.addEventListener('click', () => {
      pre.hidden = !pre.hidden;
      show.textContent = pre.hidden ? 'Show' : 'Hide';
    });
    li.append(a, ' ', show, pre);
    ui.fileList.append(li);
  }
}

let answers = null;       // SharedArrayBuffer for lines typed while a script waits

function play({restart = false} = {}) {
  if (running) {
    if (!restart) return;
    halt();
  }
  const name = scriptName();
  if (!name) return say('The script needs a file name of letters, digits, "." "_" "-" to play.');
  const given = ui.input.value;
  const input = given.length && !given.endsWith('\n') ? given + '\n' : given;
  const run = {name, source: editor.text(), files: savedScripts(), input, shared: answers, waits: ui.waits.checked};
  if (!ready) {
    pending = run;
    if (document.body.dataset.state !== 'loading') setState('loading', 'Starting the player ...');
    return;
  }
  startRun(run);
}

function startRun(run) {
  runName = run.name;
  clearOutput();
  showError('');
  haveCalls = false;
  lastRun = null;
  setState('running', `Playing ${run.name} ... (Stop or Escape ends it)`);
  worker.postMessage({run});
}

function halt() {
  worker.terminate();
  running = false;
  startWorker();
}

function stop() {
  if (!running) return;
  halt();
  showError('User break\n');
  setState('stopped', `${runName} was stopped.`);
}

ui.play.addEventListener('click', () => play());
ui.stop.addEventListener('click', stop);
document.addEventListener('keydown', (e) => {
  // Escape in full screen only leaves it, as browsers that keep the key to
  // themselves do; where the page is told of it, it leaves full screen here.
  if (e.key === 'Escape' && document.fullscreenElement) {
    e.preventDefault();
    document.exitFullscreen();
  } else if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    play();
  } else if (running && (e.key === 'Escape' || (document.activeElement === ui.screen && !e.repeat))) {
    if (e.target === ui.askLine && e.key !== 'Escape') return;
    e.preventDefault();
    stop();
  }
});

ui.ask.addEventListener('submit', (e) => {
  e.preventDefault();
  if (!answers) return;
  const state = new Int32Array(answers, 0, 2);
  const bytes = new TextEncoder().encode(ui.askLine.value);
  const room = answers.byteLength - 8;
  new Uint8Array(answers, 8).set(bytes.subarray(0, room));
  appendOutput(ui.askLine.value + '\n');
  state[1] = Math.min(bytes.length, room);
  Atomics.store(state, 0, 1);
  Atomics.notify(state, 0);
  ui.ask.hidden = true;
  setState('running', `Playing ${runName} ... (Stop or Escape ends it)`);
});

ui.watch.checked = localStorage.getItem(kWatch) === '1';
ui.watch.addEventListener('change', () => {
  try {
    localStorage.setItem(kWatch, ui.watch.checked ? '1' : '0');
  } catch { /* kept for this visit only */ }
});
// pause(ms) waits unless this is unticked: then a script runs straight
// through its pauses, as the player does without a window.
ui.waits.checked = localStorage.getItem(kWaits) !== '0';
ui.waits.addEventListener('change', () => {
  try {
    localStorage.setItem(kWaits, ui.waits.checked ? '1' : '0');
  } catch { /* kept for this visit only */ }
});

// ---------------------------------------------------------------- downloads

function baseName(name) {
  return (name || 'screen').replace(/\.[^.]*$/, '');
}

function download(fileName, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = fileName;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

ui.downloadScript.addEventListener('click', () => {
  download(scriptName() || 'untitled.vec', new Blob([editor.text()], {type: 'text/plain'}));
});
ui.png.addEventListener('click', () => {
  ui.screen.toBlob((blob) => blob && download(`${baseName(runName || ui.name.value)}.png`, blob), 'image/png');
});
ui.calls.addEventListener('click', () => withMade('calls', (text) =>
  download(`${baseName(lastRun.name)}.txt`, new Blob([text], {type: 'text/plain'}))));
ui.svg.addEventListener('click', () => withMade('svg', (text) =>
  download(`${baseName(lastRun.name)}.svg`, new Blob([text], {type: 'image/svg+xml'}))));
document.addEventListener('click', (e) => {
  if (ui.downloads.open && !ui.downloads.contains(e.target)) ui.downloads.open = false;
  else if (e.target.closest && e.target.closest('#downloads .menu button')) ui.downloads.open = false;
});

// ---------------------------------------------------------------- sharing

function toBase64Url(text) {
  let bin = '';
  for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(s) {
  if (!/^[A-Za-z0-9_-]*$/.test(s)) throw new Error('it holds characters that are not base64url');
  const bin = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder('utf-8', {fatal: true}).decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
}

// #name=NAME&script=TEXT, the text as base64url of its UTF-8 bytes: null
// when the address has no script, {broken} when it cannot be read.
function sharedScript() {
  const p = new URLSearchParams(location.hash.slice(1));
  if (!p.has('script')) return null;
  try {
    return {name: p.get('name') || 'shared.vec', text: fromBase64Url(p.get('script'))};
  } catch (e) {
    return {broken: e.message.replace(/^Failed to execute 'atob'.*/, 'it is cut short or changed')};
  }
}

ui.share.addEventListener('click', async () => {
  const p = new URLSearchParams({name: ui.name.value.trim(), script: toBase64Url(editor.text())});
  const link = `${location.origin}${location.pathname}#${p}`;
  try {
    await navigator.clipboard.writeText(link);
    say('The link to this script is on the clipboard.');
  } catch {
    window.prompt('The link to this script (copy it):', link);
  }
  document.body.dataset.shared = link;
});

// A shared link, once: into the editor (asking first when the draft has
// changes), then out of the address bar.
function takeLink() {
  const s = sharedScript();
  if (!s) return false;
  history.replaceState(null, '', location.pathname + location.search);
  if (s.broken) {
    showError(`The shared link could not be read: ${s.broken}. The editor keeps its script.\n`);
    say('The shared link is broken.');
    return true;
  }
  if (editor.text() === s.text) return true;
  if (!mayReplace(`the shared script ${s.name}`)) {
    fromLink = s;
    fillMenu();
    ui.menu.value = `link:${s.name}`;
    say(`Kept your draft; the shared script ${s.name} is in the list under "From the link".`);
    return true;
  }
  setScript(s.name, s.text);
  say(`Opened the shared script ${s.name}.`);
  return true;
}
window.addEventListener('hashchange', takeLink);

// ---------------------------------------------------------------- gallery

let thumbs = null;        // name -> ImageData, drawn by a player of its own on first opening

function fillGallery() {
  ui.galleryList.innerHTML = '';
  for (const [name, text] of Object.entries(ready.scripts)) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.className = 'card';
    const c = document.createElement('canvas');
    c.width = 640;
    c.height = 480;
    c.dataset.name = name;
    c.setAttribute('aria-hidden', 'true');
    const t = document.createElement('span');
    t.innerHTML = '<strong></strong><span></span>';
    t.firstChild.textContent = name;
    t.lastChild.textContent = describe(text);
    b.append(c, t);
    b.addEventListener('click', () => {
      if (openScript(name, text)) {
        ui.gallery.close();
        play();
      }
    });
    li.append(b);
    ui.galleryList.append(li);
  }
  drawThumbs();
}

function drawThumbs() {
  if (!thumbs) {
    thumbs = {};
    const names = Object.keys(ready.scripts);
    const w = new Worker('worker.js');
    let i = 0;
    const next = () => {
      if (i >= names.length) return w.terminate();
      const name = names[i++];
      w.postMessage({run: {name, source: ready.scripts[name], files: {}, input: '', waits: false}});
    };
    w.onmessage = (e) => {
      if (e.data.ready) next();
      if (e.data.done) {
        thumbs[names[i - 1]] = e.data.done.pixels;
        drawThumbs();
        next();
      }
    };
    w.postMessage(startMessage(false));
  }
  for (const c of ui.galleryList.querySelectorAll('canvas')) {
    const pixels = thumbs[c.dataset.name];
    if (!pixels || c.dataset.drawn) continue;
    const image = new ImageData(640, 480);
    const rgba = new Uint32Array(image.data.buffer);
    const lut = ready.palette.map((v) => 0xff000000 | (v & 0xff) << 16 | (v & 0xff00) | (v >> 16 & 0xff));
    for (let k = 0; k < pixels.length; ++k) rgba[k] = lut[pixels[k] & 15];
    c.getContext('2d').putImageData(image, 0, 0);
    c.dataset.drawn = '1';
  }
}

ui.galleryButton.addEventListener('click', () => {
  if (!ready) return say('The player is still loading.');
  fillGallery();
  ui.gallery.showModal();
});
ui.galleryClose.addEventListener('click', () => ui.gallery.close());

// ---------------------------------------------------------------- reference

let referenceLoaded = false;

async function showReference(open) {
  ui.reference.hidden = !open;
  ui.helpButton.setAttribute('aria-expanded', String(open));
  document.body.classList.toggle('with-reference', open);
  fitScreen();
  if (!open) return ui.helpButton.focus();
  ui.helpSearch.focus();
  if (referenceLoaded) return;
  referenceLoaded = true;
  try {
    const r = await fetch('reference.html');
    if (!r.ok) throw new Error(r.statusText);
    ui.helpBody.innerHTML = await r.text();
  } catch (e) {
    referenceLoaded = false;
    ui.helpBody.textContent = `The reference could not be loaded (${e.message}).`;
    return;
  }
  for (const pre of ui.helpBody.querySelectorAll('pre')) {
    const b = document.createElement('button');
    b.className = 'try';
    b.textContent = 'Into the editor';
    b.title = 'Put this example into the editor (asks first when the editor has changes)';
    b.addEventListener('click', () => {
      const text = pre.textContent.endsWith('\n') ? pre.textContent : pre.textContent + '\n';
      openScript('example.vec', text, 'this example');
    });
    pre.before(b);
  }
  // The one-line examples of the tables go in at the cursor.
  for (const code of ui.helpBody.querySelectorAll('td code')) {
    if (!/^[a-z_]+\(.*\)$|^[a-z_]+ .+/.test(code.textContent) || code.closest('td') !== code.closest('tr').lastElementChild) continue;
    const b = document.createElement('button');
    b.className = 'insert';
    b.textContent = code.textContent;
    b.title = 'Put this line into the editor after the cursor\'s line';
    b.addEventListener('click', () => editor.insertLine(b.textContent));
    code.replaceWith(b);
  }
}

ui.helpButton.addEventListener('click', () => showReference(ui.reference.hidden));
ui.helpClose.addEventListener('click', () => showReference(false));
// Sections whose text holds every word of the search stay in view.
ui.helpSearch.addEventListener('input', () => {
  const words = ui.helpSearch.value.toLowerCase().split(/\s+/).filter(Boolean);
  let shown = 0;
  for (const s of ui.helpBody.querySelectorAll('section')) {
    const text = s.textContent.toLowerCase();
    s.hidden = !words.every((w) => text.includes(w));
    if (!s.hidden) ++shown;
  }
  ui.helpBody.dataset.found = String(shown);
});

// ---------------------------------------------------------------- start

// The player's code with the size still to come, then the worker.
async function loadPlayer() {
  const r = await fetch('player.wasm');
  if (!r.ok) throw new Error(`player.wasm: ${r.status} ${r.statusText}`);
  const total = Number(r.headers.get('Content-Length')) || 0;
  // A compressed answer gives the compressed length: the bar then only moves.
  const encoded = (r.headers.get('Content-Encoding') || 'identity') !== 'identity';
  ui.progress.hidden = false;
  const parts = [];
  let have = 0;
  const reader = r.body.getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    parts.push(value);
    have += value.length;
    if (total && !encoded) {
      ui.progress.value = have / total;
      say(`Loading the player: ${Math.ceil((total - have) / 1024)} KB of ${Math.ceil(total / 1024)} KB to come ...`);
    } else {
      ui.progress.removeAttribute('value');
      say(`Loading the player: ${Math.ceil(have / 1024)} KB so far ...`);
    }
  }
  ui.progress.hidden = true;
  const bytes = new Uint8Array(have);
  let at = 0;
  for (const p of parts) {
    bytes.set(p, at);
    at += p.length;
  }
  return bytes.buffer;
}

// Lines for input while a script runs need memory shared with the worker,
// which a browser gives only to a cross-origin isolated page: where the
// server does not send the two headers, sw.js adds them (one reload on the
// first visit). Where that is not possible the lines are given beforehand
// (and pause watches the clock). A service worker that never becomes ready
// (one that failed to install, or a browser that takes the registration
// and runs none) is waited for a few seconds, then the page starts without.
const kIsolateWait = 3000;

async function isolate() {
  if (window.crossOriginIsolated || !window.isSecureContext || !('serviceWorker' in navigator)) return;
  try {
    await navigator.serviceWorker.register('sw.js');
    const late = new Promise((resolve) => setTimeout(() => resolve('late'), kIsolateWait));
    if (await Promise.race([navigator.serviceWorker.ready, late]) === 'late') return;
    // Once a visit: a page that the service worker serves and that is still
    // not isolated (a browser that will not) is left as it is.
    if (sessionStorage.getItem('quaverna.isolating') === '1') return;
    sessionStorage.setItem('quaverna.isolating', '1');
    location.reload();
    await new Promise(() => {});
  } catch { /* no service worker: lines are given before Play */ }
}

(async function start() {
  clearScreen();
  fitScreen();
  if (location.protocol === 'file:') {
    ui.error.textContent = kServeHint;
    ui.error.hidden = false;
    setState('failed', 'The page must be served, not opened from a file (see the note).');
    ui.play.disabled = true;
    return;
  }
  setState('loading', 'Loading the player ...');
  await isolate();
  if (window.crossOriginIsolated) {
    answers = new SharedArrayBuffer(8 + 4096);
    document.body.dataset.input = 'asks';
  } else {
    ui.askMode.textContent = 'the page cannot ask while a script runs here';
    document.body.dataset.input = 'given';
  }
  const draft = readDraft();
  if (draft) {
    ui.name.value = draft.name || 'untitled.vec';
    // A draft of an older page says nothing of edits: taken as edited.
    baseline = draft.edited === false ? draft.text : null;
    editor.setText(draft.text);
  } else {
    setScript('untitled.vec', kDefault);
  }
  const linked = takeLink();
  // The first visit shows a drawing, not a black screen.
  autoPlay = !draft && !linked;
  fillMenu();
  try {
    wasm = await loadPlayer();
    // Where it cannot be compiled here, each worker compiles the bytes.
    compiled = await WebAssembly.compile(wasm).catch(() => null);
  } catch (e) {
    ui.progress.hidden = true;
    setState('failed', `The player could not be loaded: ${e.message}`);
    return;
  }
  startWorker();
})();
