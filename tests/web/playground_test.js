// The browser playground in headless Chromium, driven over the DevTools
// pipe with plain node (no package): the demo scripts draw on the page's
// canvas exactly what dosplay draws, an error is shown with its line and
// marked in the editor, Stop ends an endless loop at once, saved scripts
// come back after a reload and are seen by play, and the page asks for
// nothing outside its own folder.
//
//   node playground_test.js PAGE_DIR DOSPLAY WORK_DIR [SCREENSHOT.png]
'use strict';

const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [pageDir, dosplay, workDir, screenshot] = process.argv.slice(2).map((a) => path.resolve(a));
const kWait = 20000;  // any one step; only a broken page comes near it

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
  return ok;
}

// ------------------------------------------------------------ PNG reading

// RGB bytes of an 8-bit PNG (palette, RGB or RGBA), as dosplay writes them.
function readPng(file) {
  const b = fs.readFileSync(file);
  let at = 8;
  let width = 0, height = 0, depth = 0, type = 0, palette = null;
  const data = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at);
    const kind = b.toString('latin1', at + 4, at + 8);
    const body = b.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      if (body[12] !== 0) throw new Error(`${file}: interlaced`);
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + len;
  }
  const channels = {2: 3, 3: 1, 6: 4}[type];
  if (depth !== 8 || !channels) throw new Error(`${file}: PNG of depth ${depth}, type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const c = i >= channels ? up[i - channels] : 0;
      const p = a + up[i] - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - up[i]), pc = Math.abs(p - c);
      const pred = [0, a, up[i], (a + up[i]) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? up[i] : c][filter];
      out[i] = (src[i] + pred) & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) palette.copy(rgb, i * 3, rows[i] * 3, rows[i] * 3 + 3);
    else rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  }
  return {width, height, rgb};
}

// ------------------------------------------------------------ processes

function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                         {stdio: ['ignore', 'pipe', 'ignore']});
    let seen = '';
    server.stdout.on('data', (d) => {
      seen += d;
      const m = /port (\d+)/.exec(seen);
      if (m) resolve({server, origin: `http://127.0.0.1:${m[1]}`});
    });
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}`)));
  });
}

// The DevTools protocol over fds 3 (to the browser) and 4 (from it),
// messages ended by a NUL byte.
class Browser {
  constructor() {
    const flags = ['--remote-debugging-pipe', '--headless', '--no-first-run', '--hide-scrollbars',
                   '--window-size=1320,760', `--user-data-dir=${path.join(workDir, 'profile')}`,
                   '--disable-background-networking', '--disable-component-update',
                   // Containers often have a small /dev/shm, which crashes the renderer.
                   '--disable-dev-shm-usage'];
    // The sandbox cannot start as root; an ordinary user keeps it.
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    this.proc = spawn('chromium-headless-shell', flags, {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
    this.out = this.proc.stdio[3];
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = '';
    this.proc.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const m = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (m.id && this.waiting.has(m.id)) {
          const {resolve, reject} = this.waiting.get(m.id);
          this.waiting.delete(m.id);
          if (m.error) reject(new Error(`${m.error.message} (${JSON.stringify(m.error.data || '')})`));
          else resolve(m.result);
        } else if (m.method) {
          for (const l of this.listeners) l(m);
        }
      }
    });
    this.proc.on('exit', (code) => {
      for (const {reject} of this.waiting.values()) reject(new Error(`the browser ended (${code})`));
      this.waiting.clear();
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.out.write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`the browser did not answer ${method}`));
      }, kWait);
      this.waiting.set(id, {resolve: (v) => (clearTimeout(timer), resolve(v)),
                            reject: (e) => (clearTimeout(timer), reject(e))});
    });
  }

  // Waits for the end, so that the profile folder is no longer written.
  close() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return Promise.resolve();
    const ended = new Promise((resolve) => this.proc.once('exit', resolve));
    this.proc.kill();
    return ended;
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.session = sessionId;
    this.requests = [];
    this.problems = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Network.requestWillBeSent') this.requests.push(m.params.request.url);
      if (m.method === 'Runtime.exceptionThrown') this.problems.push(m.params.exceptionDetails.text +
          ' ' + ((m.params.exceptionDetails.exception || {}).description || ''));
    });
  }

  send(method, params) {
    return this.browser.send(method, params, this.session);
  }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.text} ` +
        `${(r.exceptionDetails.exception || {}).description || ''}`);
    return r.result.value;
  }

  // Polls until expression is true in the page.
  async until(expression, what) {
    const end = Date.now() + kWait;
    for (;;) {
      if (await this.eval(`!!(${expression})`)) return true;
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // A fresh load, also where only the fragment differs from the page shown.
  async open(url) {
    await this.send('Page.navigate', {url: 'about:blank'});
    await this.until(`location.href === 'about:blank'`, 'a blank page');
    await this.send('Page.navigate', {url});
    await this.until(`document.body && document.body.dataset.state === 'ready'`, `the page at ${url} to be ready`);
  }
}

async function waitFor(test, what) {
  const end = Date.now() + kWait;
  while (!test()) {
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// ------------------------------------------------------------ page actions

const inPage = {
  // Loads a packed script through the menu, as a user does.
  load: (name) => `(() => { const m = document.getElementById('menu');
      m.value = 'packed:${name}'; m.dispatchEvent(new Event('change'));
      return document.getElementById('name').value; })()`,
  type: (name, text) => `(() => { const n = document.getElementById('name'); n.value = ${JSON.stringify(name)};
      n.dispatchEvent(new Event('change'));
      const t = document.getElementById('text'); t.value = ${JSON.stringify(text)};
      t.dispatchEvent(new Event('input')); })()`,
  click: (id) => `document.getElementById('${id}').click()`,
  ended: `['done', 'failed'].includes(document.body.dataset.state)`,
  canvasBase64: `(() => { const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = ''; for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode(...d.subarray(i, i + 32768));
      return btoa(s); })()`,
};

async function play(page) {
  await page.until(`!document.getElementById('play').disabled`, 'Play to be enabled');
  await page.eval(inPage.click('play'));
  await page.until(inPage.ended, 'the script to end');
}

function comparePictures(rgba, want, what) {
  let differ = 0, first = -1;
  for (let i = 0; i < want.width * want.height; ++i) {
    if (rgba[4 * i] !== want.rgb[3 * i] || rgba[4 * i + 1] !== want.rgb[3 * i + 1] ||
        rgba[4 * i + 2] !== want.rgb[3 * i + 2]) {
      if (first < 0) first = i;
      ++differ;
    }
  }
  const where = first < 0 ? '' : ` (first at ${first % want.width}, ${Math.floor(first / want.width)})`;
  return check(differ === 0, `${what}: the canvas is dosplay's picture pixel for pixel; ${differ} differ${where}`);
}

// ------------------------------------------------------------ the cases

const kBroken = "' a variable read before it is set\nfill(1)\nrectangle(10, 10, nosuchvar, 50)\nend\n";
const kEndless = "n = 0\n#again\nn = n + 1\ncolor(n % 16)\nline(0, n % 480, 639, 479 - n % 480)\ngoto again\n";

function dosplayRun(args, cwd) {
  try {
    return {status: 0, out: execFileSync(dosplay, args, {cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']})};
  } catch (e) {
    return {status: e.status, out: e.stdout || ''};
  }
}

async function main() {
  fs.mkdirSync(workDir, {recursive: true});
  const {server, origin} = await serve(pageDir);
  const browser = new Browser();
  try {
    const {targetId} = await browser.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await browser.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(browser, sessionId);
    await page.send('Runtime.enable');
    await page.send('Network.enable');
    await page.send('Page.enable');
    await page.open(`${origin}/index.html`);

    // Every script of the menu draws and prints what dosplay does; graf.vec
    // comes last, for the downloads below.
    const packed = await page.eval(`[...document.getElementById('menu').options]
        .map((o) => o.value).filter((v) => v.startsWith('packed:')).map((v) => v.slice(7))`);
    check(packed.includes('calendar.vec') && packed.includes('graf.vec') && packed.length > 2,
          `the menu holds the demo and example scripts: ${packed.join(' ')}`);
    packed.sort((a, b) => (a === 'graf.vec') - (b === 'graf.vec'));
    for (const name of packed) {
      const png = path.join(workDir, name.replace('.vec', '.png'));
      const native = dosplayRun(['--headless', '--save', png, name], workDir);
      if (!check(native.status === 0, `dosplay plays ${name}`)) continue;
      check(await page.eval(inPage.load(name)) === name, `the menu loads ${name}`);
      await play(page);
      check(await page.eval(`document.body.dataset.state`) === 'done', `${name} runs to its end in the page`);
      const rgba = Buffer.from(await page.eval(inPage.canvasBase64), 'base64');
      comparePictures(rgba, readPng(png), name);
      const printed = await page.eval(`document.getElementById('output').textContent`);
      check(printed === native.out, `${name} prints what dosplay prints` +
            (printed === native.out ? '' : `: ${JSON.stringify(printed)} (dosplay: ${JSON.stringify(native.out)})`));
      if (name === 'calendar.vec' && screenshot) {
        const shot = await page.send('Page.captureScreenshot', {format: 'png'});
        fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
      }
    }

    // The downloads of the last run (graf.vec): the picture, and the call
    // list that dosplay writes for .txt.
    const calls = path.join(workDir, 'graf.txt');
    check(dosplayRun(['--headless', '--save', calls, 'graf.vec'], workDir).status === 0, 'dosplay lists the calls of graf.vec');
    const got = path.join(workDir, 'downloads');
    await browser.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: got});
    await page.eval(inPage.click('png'));
    await page.eval(inPage.click('calls'));
    const file = (n) => path.join(got, n);
    await waitFor(() => fs.existsSync(file('graf.png')) && fs.existsSync(file('graf.txt')), 'the two downloads');
    const shotRgba = readPng(file('graf.png'));
    const rgba = Buffer.alloc(shotRgba.width * shotRgba.height * 4);
    for (let i = 0; i < shotRgba.width * shotRgba.height; ++i) shotRgba.rgb.copy(rgba, 4 * i, 3 * i, 3 * i + 3);
    comparePictures(rgba, readPng(path.join(workDir, 'graf.png')), 'the downloaded PNG');
    check(fs.readFileSync(file('graf.txt'), 'utf8') === fs.readFileSync(calls, 'utf8'),
          'the downloaded call list is the one dosplay writes');

    // A run of more calls than the list keeps: the list ends where it is cut, and says so.
    await page.eval(inPage.type('many.vec', 'for i = 1 to 200010\n  line(0, 0, 10, i % 400)\nnext\nend\n'));
    await play(page);
    await page.eval(inPage.click('calls'));
    await waitFor(() => fs.existsSync(file('many.txt')), 'the call list of many.vec');
    const many = fs.readFileSync(file('many.txt'), 'utf8').split('\n');
    check(many.length === 200002 && many[200000].startsWith('# cut') && many[199999].startsWith('lineto 10 '),
          `the call list of a long run is cut at 200000 calls (${many.length - 1} lines, the last ${JSON.stringify(many[many.length - 2])})`);

    // input reads the lines given before Play, as dosplay reads its
    // standard input.
    const kAsk = 'who = ""\nage = 0\ninput "Name? ", who\ninput "Age? ", age\nprint "Hello ", who, " ", age;\nend\n';
    fs.writeFileSync(path.join(workDir, 'ask.vec'), kAsk);
    const asked = execFileSync(dosplay, ['--headless', 'ask.vec'], {cwd: workDir, input: 'Ada\n36\n', encoding: 'utf8', stdio: 'pipe'});
    await page.eval(inPage.type('ask.vec', kAsk));
    await page.eval(`document.getElementById('input').value = 'Ada\\n36'`);
    await play(page);
    const answered = await page.eval(`document.getElementById('output').textContent`);
    check(answered === asked, `input reads the given lines: ${JSON.stringify(answered)} (dosplay: ${JSON.stringify(asked)})`);
    await page.eval(`document.getElementById('input').value = ''`);

    // An error: the script comes in through a shared link, the message is
    // the one dosplay prints, and its line is marked in the editor.
    fs.writeFileSync(path.join(workDir, 'broken.vec'), kBroken);
    const native = dosplayRun(['--headless', 'broken.vec'], workDir);
    check(native.status === 1 && /^line: 3\n/.test(native.out), 'dosplay reports the error of broken.vec at line 3');
    const link = new URLSearchParams({name: 'broken.vec', script: Buffer.from(kBroken).toString('base64url')});
    await page.open(`${origin}/index.html#${link}`);
    check(await page.eval(`document.getElementById('text').value`) === kBroken, 'a shared link fills the editor');
    await play(page);
    const shown = await page.eval(`document.getElementById('error').textContent`);
    check(shown === native.out, `the page shows dosplay's message: ${JSON.stringify(shown)} ` +
          `(dosplay: ${JSON.stringify(native.out)})`);
    check(await page.eval(`(document.querySelector('#gutter .error') || {}).textContent`) === '3',
          'the error line is marked in the editor');

    // The Share button's link brings back the same name and text, whatever
    // the characters.
    const kOdd = 'print "a+b/c=d & e?f#g ü €";\n\n  end\n';
    await page.eval(inPage.type('odd name.vec', kOdd));
    await page.eval(inPage.click('share'));
    const shared = await page.eval('location.href');
    await page.open(shared);
    check(await page.eval(`document.getElementById('text').value`) === kOdd &&
          await page.eval(`document.getElementById('name').value`) === 'odd name.vec',
          'the Share button\'s link holds the name and the text');

    // Stop ends an endless loop at once, and the next run plays.
    await page.eval(inPage.type('endless.vec', kEndless));
    await page.eval(inPage.click('play'));
    await page.until(`document.body.dataset.state === 'running'`, 'the loop to start');
    await new Promise((r) => setTimeout(r, 500));
    check(await page.eval(`document.body.dataset.state`) === 'running', 'the endless loop still runs after 0.5 s');
    const shownWhileRunning = await page.eval(`(() => { const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0; for (let i = 0; i < d.length; i += 4) n += d[i] | d[i + 1] | d[i + 2] ? 1 : 0; return n; })()`);
    const stopped = await page.eval(`new Promise((resolve) => {
        const t0 = performance.now();
        document.getElementById('stop').click();
        const poll = () => document.body.dataset.state === 'stopped' ? resolve(performance.now() - t0)
                                                                     : setTimeout(poll, 5);
        poll(); })`);
    check(stopped < 1000, `Stop ends the loop within a second (${stopped.toFixed(0)} ms)`);
    check(shownWhileRunning > 0, `the screen is shown while the loop runs (${shownWhileRunning} pixels drawn)`);

    // Escape stops it as well, and a fresh player plays the next script.
    await page.eval(inPage.click('play'));
    await page.until(`document.body.dataset.state === 'running'`, 'the loop to start again');
    for (const type of ['keyDown', 'keyUp'])
      await page.send('Input.dispatchKeyEvent', {type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27});
    await page.until(`document.body.dataset.state === 'stopped'`, 'Escape to stop the loop');
    check(await page.eval(`document.getElementById('error').textContent`) === 'User break\n', 'a stop shows "User break"');

    // Saved scripts: kept over a reload, and seen by play in the next run,
    // which prints what dosplay prints with both files in its folder.
    const kPart = 'print "from part";\nend\n';
    const kWhole = 'print "before";\nplay("part.vec")\nprint "after";\nend\n';
    fs.writeFileSync(path.join(workDir, 'part.vec'), kPart);
    fs.writeFileSync(path.join(workDir, 'whole.vec'), kWhole);
    const both = dosplayRun(['--headless', 'whole.vec'], workDir);
    await page.eval(inPage.type('part.vec', kPart));
    await page.eval(inPage.click('save'));
    await page.open(`${origin}/index.html`);
    check(await page.eval(`[...document.getElementById('menu').options].some((o) => o.value === 'saved:part.vec')`),
          'a saved script is in the menu after a reload');
    await page.eval(inPage.type('whole.vec', kWhole));
    await play(page);
    const printed = await page.eval(`document.getElementById('output').textContent`);
    check(both.status === 0 && printed === both.out,
          `play finds the saved script in the page's folder: ${JSON.stringify(printed)} ` +
          `(dosplay: ${JSON.stringify(both.out)})`);

    const outside = page.requests.filter((u) => !u.startsWith(origin + '/') && !u.startsWith('data:') && !u.startsWith('blob:'));
    check(page.requests.length > 0 && outside.length === 0, `the page loads only from its folder ${outside.join(' ')}`);
    check(page.problems.length === 0, `no script error in the page ${page.problems.join('; ')}`);
  } finally {
    server.kill();
    await browser.close();
  }
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

if (require.main === module) {
  main().catch((e) => {
    console.log(`FAIL ${e.message}`);
    process.exit(1);
  });
}
module.exports = {Browser, Page, serve, inPage, play};
