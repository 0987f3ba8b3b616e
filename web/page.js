// The playground page: an editor, the 16-colour screen drawn on a canvas, the
// console output and the error under it. The script player runs in a Web
// Worker (worker.js); a script is stopped by ending the worker, and a fresh
// one is started for the next run.
//
// The state of the page is in <body data-state>: loading, ready, running,
// done (the script ended), failed (it ended with an error), stopped.
'use strict';

const $ = (id) => document.getElementById(id);
const ui = {
  menu: $('menu'), name: $('name'), save: $('save'), del: $('delete'),
  play: $('play'), stop: $('stop'), share: $('share'), png: $('png'), calls: $('calls'),
  gutter: $('gutter'), text: $('text'), mark: $('mark'), input: $('input'),
  screen: $('screen'), status: $('status'), error: $('error'), output: $('output'),
};
const kStore = 'quaverna.playground.scripts';
const kDraft = 'quaverna.playground.draft';
const kNameRule = /^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,78}$/;

let worker = null;
let ready = null;         // the worker's ready message: scripts, palette, size
let pending = null;       // a run asked for before the worker was ready
let running = false;
let haveCalls = false;
const screen = ui.screen.getContext('2d');

// ---------------------------------------------------------------- state

function setState(state, text) {
  document.body.dataset.state = state;
  ui.status.textContent = text;
  running = state === 'running';
  ui.play.disabled = running || !ready;
  ui.stop.disabled = !running;
  ui.calls.disabled = running || !haveCalls;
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
    localStorage.setItem(kDraft, JSON.stringify({name: ui.name.value, text: ui.text.value}));
  } catch { /* storage full or off: the draft is only a convenience */ }
}

// ---------------------------------------------------------------- editor

function lineCount() {
  let n = 1;
  for (const c of ui.text.value) if (c === '\n') ++n;
  return n;
}

let markedLine = 0;

function drawGutter() {
  const n = lineCount();
  const rows = [];
  for (let i = 1; i <= n; ++i) rows.push(i === markedLine ? `<span class="error">${i}</span>` : String(i));
  ui.gutter.innerHTML = rows.join('\n');
  placeMark();
}

function lineHeight() {
  return parseFloat(getComputedStyle(ui.text).lineHeight) || 18;
}

function placeMark() {
  ui.gutter.scrollTop = ui.text.scrollTop;
  if (!markedLine) {
    ui.mark.hidden = true;
    return;
  }
  const pad = parseFloat(getComputedStyle(ui.text).paddingTop) || 0;
  ui.mark.style.top = `${pad + (markedLine - 1) * lineHeight() - ui.text.scrollTop}px`;
  ui.mark.hidden = false;
}

function markLine(line) {
  markedLine = line;
  drawGutter();
  if (line) {
    // Into view, with a few lines above it.
    const top = (line - 4) * lineHeight();
    if (top < ui.text.scrollTop || top > ui.text.scrollTop + ui.text.clientHeight - 5 * lineHeight())
      ui.text.scrollTop = Math.max(0, top);
    placeMark();
  }
}

function setScript(name, text) {
  ui.name.value = name;
  ui.text.value = text;
  ui.text.scrollTop = 0;
  markLine(0);
  keepDraft();
}

ui.text.addEventListener('input', () => {
  markedLine = 0;
  drawGutter();
  keepDraft();
});
ui.text.addEventListener('scroll', placeMark);
ui.text.addEventListener('keydown', (e) => {
  if (e.key === 'Tab' && !e.ctrlKey && !e.altKey) {
    e.preventDefault();
    ui.text.setRangeText('  ', ui.text.selectionStart, ui.text.selectionEnd, 'end');
    ui.text.dispatchEvent(new Event('input'));
  }
});
ui.name.addEventListener('change', keepDraft);

// ---------------------------------------------------------------- menu

function fillMenu() {
  const saved = savedScripts();
  ui.menu.innerHTML = '';
  const head = new Option('Load ...', '');
  head.disabled = true;
  ui.menu.add(head);
  const group = (label, names, kind) => {
    if (!names.length) return;
    const g = document.createElement('optgroup');
    g.label = label;
    for (const n of names) g.append(new Option(n, `${kind}:${n}`));
    ui.menu.append(g);
  };
  const packed = ready ? Object.keys(ready.scripts) : [];
  const demos = ['calendar.vec', 'graf.vec'].filter((n) => packed.includes(n));
  group('Demos', demos, 'packed');
  group('Examples', packed.filter((n) => !demos.includes(n)), 'packed');
  group('Saved in this browser', Object.keys(saved).sort(), 'saved');
  ui.menu.value = '';
}

ui.menu.addEventListener('change', () => {
  const [kind, name] = ui.menu.value.split(/:(.*)/s);
  const text = kind === 'saved' ? savedScripts()[name] : ready && ready.scripts[name];
  if (text !== undefined) setScript(name, text);
  ui.menu.value = '';
});

function scriptName() {
  const name = ui.name.value.trim();
  return kNameRule.test(name) ? name : null;
}

ui.save.addEventListener('click', () => {
  const name = scriptName();
  if (!name) return say('A name of letters, digits, "." "_" "-" is needed to save.');
  const scripts = savedScripts();
  scripts[name] = ui.text.value;
  if (!storeScripts(scripts)) return say('The browser would not keep the script (storage full or off).');
  fillMenu();
  say(`Saved ${name} in this browser.`);
});

ui.del.addEventListener('click', () => {
  const name = ui.name.value.trim();
  const scripts = savedScripts();
  if (!(name in scripts)) return say(`No saved script is called ${name}.`);
  delete scripts[name];
  storeScripts(scripts);
  fillMenu();
  say(`Forgot ${name}.`);
});

function say(text) {
  ui.status.textContent = text;
}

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

// ---------------------------------------------------------------- the worker

function startWorker() {
  ready = null;
  haveCalls = false;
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
}

function onWorker(m) {
  if (m.ready) {
    ready = m.ready;
    fillMenu();
    if (pending) {
      const run = pending;
      pending = null;
      startRun(run);
    } else if (document.body.dataset.state === 'loading') {
      setState('ready', 'Ready. Ctrl-Enter plays the script.');
    } else {
      ui.play.disabled = running;
    }
  } else if (m.frame) {
    showPixels(m.frame.pixels);
    appendOutput(m.frame.output);
  } else if (m.done) {
    showPixels(m.done.pixels);
    appendOutput(m.done.output);
    haveCalls = true;
    showError(m.done.messages);
    if (m.done.ok) setState('done', `${runName} ran to its end.`);
    else setState('failed', `${runName} stopped with an error.`);
  } else if (m.calls !== undefined) {
    download(`${baseName(runName)}.txt`, new Blob([m.calls], {type: 'text/plain'}));
  }
}

let runName = '';

// An endless print loop must not fill the page's memory: the pane keeps
// the last part of the output.
const kOutputKept = 200000;

function appendOutput(text) {
  if (!text) return;
  const all = ui.output.textContent + text;
  ui.output.textContent = all.length > kOutputKept ? all.slice(all.length - kOutputKept) : all;
  ui.output.scrollTop = ui.output.scrollHeight;
}

// The interpreter's message: "line: N\nfile: NAME\ntext ...". The line is
// marked when the error is in the script of the editor.
function showError(messages) {
  ui.error.textContent = messages;
  ui.error.hidden = !messages;
  const m = /^line: (\d+)\nfile: ([^\n]*)\n/.exec(messages);
  markLine(m && m[2] === runName ? Number(m[1]) : 0);
}

function play() {
  if (running) return;
  const name = scriptName();
  if (!name) return say('The script needs a file name of letters, digits, "." "_" "-" to play.');
  const input = ui.input.value.length && !ui.input.value.endsWith('\n') ? ui.input.value + '\n' : ui.input.value;
  const run = {name, source: ui.text.value, files: savedScripts(), input};
  if (!ready) {
    pending = run;
    setState('loading', 'Starting the player ...');
    return;
  }
  startRun(run);
}

function startRun(run) {
  runName = run.name;
  ui.output.textContent = '';
  showError('');
  haveCalls = false;
  setState('running', `Playing ${run.name} ... (Stop or Escape ends it)`);
  worker.postMessage({run});
}

function stop() {
  if (!running) return;
  worker.terminate();
  showError('User break\n');
  setState('stopped', `${runName} was stopped.`);
  startWorker();
}

ui.play.addEventListener('click', play);
ui.stop.addEventListener('click', stop);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    play();
  } else if (running && (e.key === 'Escape' || document.activeElement === ui.screen)) {
    e.preventDefault();
    stop();
  }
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

ui.png.addEventListener('click', () => {
  ui.screen.toBlob((blob) => blob && download(`${baseName(runName || ui.name.value)}.png`, blob), 'image/png');
});
ui.calls.addEventListener('click', () => {
  if (haveCalls && !running) worker.postMessage({calls: true});
});

// ---------------------------------------------------------------- sharing

function toBase64Url(text) {
  let bin = '';
  for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(s) {
  const bin = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
}

// #name=NAME&script=TEXT, the text as base64url of its UTF-8 bytes.
function sharedScript() {
  const p = new URLSearchParams(location.hash.slice(1));
  if (!p.has('script')) return null;
  try {
    return {name: p.get('name') || 'shared.vec', text: fromBase64Url(p.get('script'))};
  } catch {
    return null;
  }
}

ui.share.addEventListener('click', async () => {
  const p = new URLSearchParams({name: ui.name.value.trim(), script: toBase64Url(ui.text.value)});
  history.replaceState(null, '', '#' + p.toString());
  try {
    await navigator.clipboard.writeText(location.href);
    say('The link to this script is in the address bar and on the clipboard.');
  } catch {
    say('The link to this script is in the address bar.');
  }
});

window.addEventListener('hashchange', () => {
  const s = sharedScript();
  if (s) setScript(s.name, s.text);
});

// ---------------------------------------------------------------- start

(function start() {
  const shared = sharedScript();
  let draft = null;
  try {
    draft = JSON.parse(localStorage.getItem(kDraft) || 'null');
  } catch { /* no draft */ }
  if (shared) setScript(shared.name, shared.text);
  else if (draft && typeof draft.text === 'string') setScript(draft.name || 'untitled.vec', draft.text);
  else setScript('untitled.vec', 'print "Hello"\ncolor(14)\nellipse(320, 240, 0, 360, 200, 120)\nfont("trip.chr")\ntext(240, 250, "Hello")\nend\n');
  fillMenu();
  clearScreen();
  setState('loading', 'Loading the player ...');
  startWorker();
})();
