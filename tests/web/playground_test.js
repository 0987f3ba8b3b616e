// The browser playground in headless Chromium, driven with playwright-core
// as a visitor would use it: every menu script draws on the page's canvas
// exactly what dosplay draws and prints what it prints; the downloads are
// dosplay's; an error is shown and its line marked; Stop and Escape end an
// endless loop; edited text is never replaced without a question (menu,
// link, file); a shared link is read once and leaves the address bar; a
// broken link says so; the keyboard can leave the editor; the arrow keys
// on the menu load nothing; file:// says how to serve the page; the page
// fits from a phone to a large screen, with the reference open too
// (screenshots of each size are kept); full screen and back;
// a run sees no file of an earlier run; input is asked while a script runs;
// pause shows the drawing and waits, and Stop ends it;
// the accessibility checker finds nothing serious; nothing loads from
// outside the page's folder.
//
//   node playground_test.js PAGE_DIR DOSPLAY WORK_DIR SHOTS_DIR
// with NODE_PATH holding playwright-core, pngjs and axe-core.
'use strict';

const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {chromium} = require('playwright-core');
const {PNG} = require('pngjs');

const [pageDir, dosplay, workDir, shotsDir] = process.argv.slice(2).map((a) => path.resolve(a));
const kWait = 20000;  // any one step; only a broken page comes near it

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
  return ok;
}

// ------------------------------------------------------------ helpers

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

// Debian's browser from PATH: the driver never downloads one.
function browserPath() {
  for (const name of ['chromium-headless-shell', 'chromium']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch { /* the next */ }
  }
  throw new Error('no chromium-headless-shell or chromium on PATH');
}

function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

function dosplayRun(args, cwd, input) {
  try {
    return {status: 0, out: execFileSync(dosplay, args, {cwd, encoding: 'utf8', input: input || '',
                                                          stdio: ['pipe', 'pipe', 'pipe']})};
  } catch (e) {
    return {status: e.status, out: e.stdout || ''};
  }
}

function comparePictures(rgba, want, what) {
  let differ = 0, first = -1;
  for (let i = 0; i < want.width * want.height; ++i) {
    if (rgba[4 * i] !== want.data[4 * i] || rgba[4 * i + 1] !== want.data[4 * i + 1] ||
        rgba[4 * i + 2] !== want.data[4 * i + 2]) {
      if (first < 0) first = i;
      ++differ;
    }
  }
  const where = first < 0 ? '' : ` (first at ${first % want.width}, ${Math.floor(first / want.width)})`;
  return check(differ === 0, `${what}: the canvas is dosplay's picture pixel for pixel; ${differ} differ${where}`);
}

// The page as a visitor uses it, with the answers it gives to questions.
class Visitor {
  constructor(page) {
    this.page = page;
    this.answers = [];      // true (OK) or false (Cancel), one per question
    this.questions = [];
    this.requests = [];
    this.problems = [];
    page.on('dialog', (d) => {
      this.questions.push(d.message());
      const yes = this.answers.length ? this.answers.shift() : false;
      if (d.type() === 'prompt') d.dismiss();
      else if (yes) d.accept();
      else d.dismiss();
    });
    page.on('request', (r) => this.requests.push(r.url()));
    page.on('pageerror', (e) => this.problems.push(e.message));
  }

  async open(url) {
    await this.page.goto(url);
    await this.page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.state),
                                    null, {timeout: kWait});
  }

  state() { return this.page.evaluate(() => document.body.dataset.state); }
  text() { return this.page.evaluate(() => window.quavernaEditor.text()); }
  value(id) { return this.page.evaluate((i) => document.getElementById(i).value, id); }
  content(id) { return this.page.evaluate((i) => document.getElementById(i).textContent, id); }

  // Types the text in place of the editor's (select all, then the text).
  async type(text) {
    await this.page.click('.cm-content');
    await this.page.keyboard.press('Control+A');
    await this.page.keyboard.insertText(text);
  }

  async name(name) {
    await this.page.fill('#name', name);
    await this.page.dispatchEvent('#name', 'change');
  }

  // Chooses a script in the list and opens it with the button.
  async choose(value) {
    await this.page.selectOption('#menu', value);
    await this.page.click('#open');
  }

  async play() {
    await this.page.waitForFunction(() => !document.getElementById('play').disabled, null, {timeout: kWait});
    await this.page.click('#play');
    await this.page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
                                    null, {timeout: kWait});
  }

  canvas() {
    return this.page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode(...d.subarray(i, i + 32768));
      return btoa(s);
    }).then((b) => Buffer.from(b, 'base64'));
  }

  async download(selector) {
    const [d] = await Promise.all([this.page.waitForEvent('download', {timeout: kWait}), (async () => {
      if (await this.page.$eval(selector, (e) => !!e.closest('details'))) {
        await this.page.evaluate(() => { document.getElementById('downloads').open = true; });
      }
      await this.page.click(selector);
    })()]);
    const file = path.join(workDir, 'downloads', d.suggestedFilename());
    await d.saveAs(file);
    return file;
  }
}

// ------------------------------------------------------------ the cases

const kBroken = "' a variable read before it is set\nfill(1)\nrectangle(10, 10, nosuchvar, 50)\nend\n";
const kEndless = "n = 0\n#again\nn = n + 1\ncolor(n % 16)\nline(0, n % 480, 639, 479 - n % 480)\ngoto again\n";
const kAsk = 'who = ""\nage = 0\ninput "Name? ", who\ninput "Age? ", age\nprint "Hello ", who, " ", age;\nend\n';

// Every script of the menu draws and prints what dosplay does; then the
// downloads of the last (graf.vec).
async function menuScripts(v) {
  const packed = await v.page.evaluate(() => [...document.getElementById('menu').options]
      .map((o) => o.value).filter((s) => s.startsWith('packed:')).map((s) => s.slice(7)));
  check(packed.includes('calendar.vec') && packed.includes('graf.vec') && packed.length > 2,
        `the menu holds the demo and example scripts: ${packed.join(' ')}`);
  check(await v.page.evaluate(() => /calendar\.vec - \w/.test(document.getElementById('menu').options[0].text)),
        'the menu describes each script');
  packed.sort((a, b) => (a === 'graf.vec') - (b === 'graf.vec'));
  for (const name of packed) {
    const png = path.join(workDir, name.replace('.vec', '.png'));
    const native = dosplayRun(['--headless', '--save', png, name], workDir);
    if (!check(native.status === 0, `dosplay plays ${name}`)) continue;
    await v.choose(`packed:${name}`);
    check(await v.value('name') === name, `the menu opens ${name}`);
    // A script that pauses plays through, as dosplay does without a window.
    const pausing = /\bpause\s*\(/.test(await v.text());
    if (pausing) await v.page.uncheck('#waits');
    await v.play();
    if (pausing) await v.page.check('#waits');
    check(await v.state() === 'done', `${name} runs to its end in the page`);
    comparePictures(await v.canvas(), readPng(png), name);
    const printed = await v.content('output');
    check(printed === native.out, `${name} prints what dosplay prints` +
          (printed === native.out ? '' : `: ${JSON.stringify(printed)} (dosplay: ${JSON.stringify(native.out)})`));
  }

  // The picture, and the call list that dosplay writes for .txt.
  const calls = path.join(workDir, 'graf.txt');
  check(dosplayRun(['--headless', '--save', calls, 'graf.vec'], workDir).status === 0, 'dosplay lists the calls of graf.vec');
  const png = readPng(await v.download('#png'));
  comparePictures(png.data, readPng(path.join(workDir, 'graf.png')), 'the downloaded PNG');
  check(fs.readFileSync(await v.download('#calls'), 'utf8') === fs.readFileSync(calls, 'utf8'),
        'the downloaded call list is the one dosplay writes');
  // The SVG: the player's own SVG writer, the very file dosplay writes,
  // for graf.vec and for a script of every line style, width and fill
  // pattern with RGB pens.
  const svgOf = async (name) => {
    const native = path.join(workDir, `${name}-native.svg`);
    if (!check(dosplayRun(['--headless', '--save', native, name], workDir).status === 0, `dosplay writes ${name} as SVG`)) return;
    const page = fs.readFileSync(await v.download('#svg'), 'utf8');
    const want = fs.readFileSync(native, 'utf8');
    let at = 0;
    while (at < want.length && page[at] === want[at]) ++at;
    check(page === want, `the page's SVG of ${name} is dosplay's` + (page === want ? '' :
          `: from byte ${at} ${JSON.stringify(page.slice(at, at + 60))} (dosplay: ${JSON.stringify(want.slice(at, at + 60))})`));
  };
  await svgOf('graf.vec');
  const styles = fs.readFileSync(path.join(__dirname, '../apps/every_style.vec'), 'utf8')
      .replace(/^end$/m, 'set_rgb(255, 0, 0)\nline(5, 475, 635, 475)\nset_rgb(0, 0, 200)\nfill(1)\npoly(3, 600, 20, 630, 20, 615, 60)\nend');
  fs.writeFileSync(path.join(workDir, 'styles.vec'), styles);
  await v.name('styles.vec');
  await v.type(styles);
  await v.play();
  check(await v.state() === 'done', 'styles.vec runs to its end in the page');
  await svgOf('styles.vec');

  // A run of more calls than the list keeps: the list ends where it is cut, and says so.
  await v.name('many.vec');
  await v.type('for i = 1 to 200010\n  line(0, 0, 10, i % 400)\nnext\nend\n');
  await v.play();
  const many = fs.readFileSync(await v.download('#calls'), 'utf8').split('\n');
  check(many.length === 200002 && many[200000].startsWith('# cut') && many[199999].startsWith('lineto 10 '),
        `the call list of a long run is cut at 200000 calls (${many.length - 1} lines, the last ${JSON.stringify(many[many.length - 2])})`);
}

// input: the lines given before Play, and, when they run out, a line
// asked for on the page while the script waits, as dosplay reads them.
async function input(v) {
  fs.writeFileSync(path.join(workDir, 'ask.vec'), kAsk);
  const asked = dosplayRun(['--headless', 'ask.vec'], workDir, 'Ada\n36\n');
  await v.name('ask.vec');
  await v.type(kAsk);
  await v.page.click('#given summary');
  await v.page.fill('#input', 'Ada\n36');
  await v.play();
  const answered = await v.content('output');
  check(answered === asked.out, `input reads the given lines: ${JSON.stringify(answered)} (dosplay: ${JSON.stringify(asked.out)})`);

  await v.page.fill('#input', 'Ada');
  await v.page.click('#play');
  await v.page.waitForSelector('#ask:not([hidden])', {timeout: kWait});
  check(await v.state() === 'running' && (await v.content('output')) === 'Name? Age? ',
        `the page asks for the missing line while the script waits, its prompt shown (${JSON.stringify(await v.content('output'))})`);
  check(await v.page.evaluate(() => document.activeElement.id) === 'ask-line', 'the question has the focus');
  await v.page.keyboard.type('36');
  await v.page.keyboard.press('Enter');
  await v.page.waitForFunction(() => document.body.dataset.state === 'done', null, {timeout: kWait});
  const echoed = asked.out.replace('Age? ', 'Age? 36\n');
  check((await v.content('output')) === echoed,
        `the answer goes to the script: ${JSON.stringify(await v.content('output'))}`);
  await v.page.fill('#input', '');
}

// An error: the message is the one dosplay prints, its line is marked.
// It comes in by a shared link, which then leaves the address bar: a reload
// shows the draft with the edits made since, not the link's text.
async function errorsAndLinks(v, origin) {
  fs.writeFileSync(path.join(workDir, 'broken.vec'), kBroken);
  const native = dosplayRun(['--headless', 'broken.vec'], workDir);
  check(native.status === 1 && /^line: 3\n/.test(native.out), 'dosplay reports the error of broken.vec at line 3');
  const link = new URLSearchParams({name: 'broken.vec', script: Buffer.from(kBroken).toString('base64url')});
  v.answers = [true];
  await v.open(`${origin}/index.html#${link}`);
  check(await v.text() === kBroken, 'a shared link fills the editor');
  check(await v.page.evaluate(() => location.hash) === '', 'the link leaves the address bar once read');
  await v.play();
  const shown = await v.content('error');
  check(shown === native.out, `the page shows dosplay's message: ${JSON.stringify(shown)} (dosplay: ${JSON.stringify(native.out)})`);
  check(await v.page.evaluate(() => window.quavernaEditor.errorLine()) === 3 &&
        await v.page.evaluate(() => document.querySelectorAll('.cm-error-line').length === 1 &&
                              document.querySelector('.cm-error-gutter') !== null &&
                              document.querySelector('.cm-error-line').textContent.startsWith('rectangle')),
        'the error line is marked in the editor');
  check(await v.page.evaluate(() => document.getElementById('error').getAttribute('role')) === 'alert',
        'the error pane is announced');

  await v.page.click('.cm-content');
  await v.page.keyboard.press('Control+End');
  await v.page.keyboard.insertText("' my edit\n");
  const edited = await v.text();
  await v.page.reload();
  await v.page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: kWait});
  check(await v.text() === edited, 'a reload after a link shows the draft with its edits');

  // Someone's link over an edited draft asks; Cancel keeps the draft and
  // the link's script waits in the list.
  const other = new URLSearchParams({name: 'theirs.vec', script: Buffer.from('print "theirs";\nend\n').toString('base64url')});
  v.questions = [];
  v.answers = [false];
  await v.open(`${origin}/index.html#${other}`);
  check(v.questions.length === 1 && await v.text() === edited,
        `a link over an edited draft asks first, and Cancel keeps the draft (${v.questions.length} question)`);
  check(await v.page.evaluate(() => document.getElementById('menu').value) === 'link:theirs.vec',
        'the link\'s script is kept in the list');

  // A broken link says so and changes nothing.
  await v.open(`${origin}/index.html#name=x.vec&script=%%%25zz`);
  check(await v.text() === edited && /link could not be read/.test(await v.content('error')),
        `a broken link says so: ${JSON.stringify(await v.content('error'))}`);

  // The Share button's link brings back the same name and text, whatever
  // the characters.
  const kOdd = 'print "a+b/c=d & e?f#g ü €";\n\n  end\n';
  await v.name('odd name.vec');
  await v.type(kOdd);
  await v.page.click('#share');
  await v.page.waitForFunction(() => document.body.dataset.shared, null, {timeout: kWait});
  const shared = await v.page.evaluate(() => document.body.dataset.shared);
  await v.page.click('#save');   // so the next load has nothing to ask about
  await v.open('about:blank').catch(() => {});
  await v.page.goto(shared);
  await v.page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: kWait});
  check(await v.text() === kOdd && await v.value('name') === 'odd name.vec',
        'the Share button\'s link holds the name and the text');
}

// Nothing replaces edited text without a question, and undo brings it back.
async function workKept(v) {
  await v.name('mine.vec');
  await v.type('print "mine";\nend\n');
  v.questions = [];
  v.answers = [false];
  await v.choose('packed:hello.vec');
  check(v.questions.length === 1 && await v.text() === 'print "mine";\nend\n',
        'opening a menu script over edited text asks, and Cancel keeps the text');
  v.answers = [true];
  await v.choose('packed:hello.vec');
  check((await v.text()).startsWith("' hello.vec"), 'OK opens the menu script');
  await v.page.click('.cm-content');
  await v.page.keyboard.press('Control+Z');
  check(await v.text() === 'print "mine";\nend\n', `Ctrl+Z brings the replaced text back ${JSON.stringify((await v.text()).slice(0, 40))}`);

  // The arrow keys walk the list without loading anything.
  v.questions = [];
  await v.type('print "mine";\nend\n');
  await v.page.focus('#menu');
  await v.page.keyboard.press('ArrowDown');
  await v.page.keyboard.press('ArrowDown');
  check(await v.text() === 'print "mine";\nend\n' && v.questions.length === 0,
        'the arrow keys on the menu load nothing');

  // A file from disk over edited text asks too.
  const disk = path.join(workDir, 'from disk.vec');
  fs.writeFileSync(disk, 'print "disk";\nend\n');
  v.answers = [true];
  const [chooser] = await Promise.all([v.page.waitForEvent('filechooser'), v.page.click('#file-open')]);
  await chooser.setFiles(disk);
  await v.page.waitForFunction(() => window.quavernaEditor.text().includes('disk'), null, {timeout: kWait});
  check(v.questions.length === 1 && await v.value('name') === 'from_disk.vec', 'a .vec file opens from disk (after the question)');
  check(fs.readFileSync(await v.download('#download-script'), 'utf8') === 'print "disk";\nend\n',
        'the script downloads as it is');
}

// Tab indents as the editor library does; Escape then Tab leaves it, so the
// rest of the page is reached without a mouse; undo goes past a Tab.
async function keyboard(v) {
  await v.type('for i = 1 to 2\n');
  await v.page.keyboard.press('Control+End');
  await v.page.keyboard.type('print i');
  await v.page.keyboard.press('Home');
  await v.page.keyboard.press('Tab');
  const inEditor = () => v.page.evaluate(() => !!document.activeElement.closest('.cm-editor'));
  check(await inEditor(), 'Tab stays in the editor');
  check(await v.text() === 'for i = 1 to 2\n  print i', `Tab indents the line ${JSON.stringify(await v.text())}`);
  check(await v.page.evaluate(() => getComputedStyle(document.querySelector('.cm-editor')).outlineStyle) !== 'none',
        'the editor shows a focus ring');
  await v.page.keyboard.press('Control+Z');
  check(await v.text() === 'for i = 1 to 2\nprint i', `undo goes back past the Tab ${JSON.stringify(await v.text())}`);
  await v.page.keyboard.press('Escape');
  await v.page.keyboard.press('Tab');
  check(!(await inEditor()), `Escape then Tab leaves the editor (to ${await v.page.evaluate(() => document.activeElement.id)})`);
  await v.page.click('.cm-content');
  await v.page.keyboard.press('Escape');
  await v.page.keyboard.press('Shift+Tab');
  check(!(await inEditor()), 'Escape then Shift+Tab leaves it backwards');
  // A new line after a block's head is indented, endif steps out again.
  await v.type('if 1 then');
  await v.page.keyboard.press('Control+End');
  await v.page.keyboard.press('Enter');
  await v.page.keyboard.type('print 1');
  await v.page.keyboard.press('Enter');
  await v.page.keyboard.type('endif');
  check(await v.text() === 'if 1 then\n  print 1\nendif', `auto-indent ${JSON.stringify(await v.text())}`);
  check(await v.page.evaluate(() => {
    const words = [...document.querySelectorAll('.cm-line span')];
    const colour = (w) => getComputedStyle(words.find((s) => s.textContent === w)).color;
    return colour('if') !== colour('print') || words.some((s) => s.textContent === 'if' && colour('if') !== getComputedStyle(document.querySelector('.cm-line')).color);
  }), 'the keywords are highlighted');
}

// Stop ends an endless loop at once, Escape too; the next run plays.
async function stopping(v) {
  await v.name('endless.vec');
  await v.type(kEndless);
  await v.page.click('#play');
  await v.page.waitForFunction(() => document.body.dataset.state === 'running', null, {timeout: kWait});
  await v.page.waitForTimeout(500);
  check(await v.state() === 'running', 'the endless loop still runs after 0.5 s');
  const drawn = (await v.canvas()).reduce((n, b, i) => n + (i % 4 !== 3 && b ? 1 : 0), 0);
  const stopped = await v.page.evaluate(() => new Promise((resolve) => {
    const t0 = performance.now();
    document.getElementById('stop').click();
    const poll = () => (document.body.dataset.state === 'stopped' ? resolve(performance.now() - t0) : setTimeout(poll, 5));
    poll();
  }));
  check(stopped < 1000, `Stop ends the loop within a second (${stopped.toFixed(0)} ms)`);
  check(drawn > 0, `the screen is shown while the loop runs (${drawn} bytes drawn)`);
  await v.page.click('#play');
  await v.page.waitForFunction(() => document.body.dataset.state === 'running', null, {timeout: kWait});
  await v.page.keyboard.press('Escape');
  await v.page.waitForFunction(() => document.body.dataset.state === 'stopped', null, {timeout: kWait});
  check(await v.content('error') === 'User break\n', 'Escape stops it, with "User break"');
}

// pause(ms) shows the drawing so far and waits that long in the worker;
// Stop ends a long pause at once; with "Pauses wait" unticked a script runs
// straight through. Where the page is not cross-origin isolated (no shared
// memory to sleep on) the pause waits all the same.
const kPaused = 'color(14)\nline(0, 0, 639, 479)\npause(MS)\ncolor(12)\nline(0, 479, 639, 0)\nend\n';

async function pauses(browser, origin) {
  const lit = (rgba, x, y) => rgba[4 * (y * 640 + x)] + rgba[4 * (y * 640 + x) + 1] + rgba[4 * (y * 640 + x) + 2] > 0;
  const midway = () => {
    const c = document.getElementById('screen').getContext('2d');
    const at = (x, y) => c.getImageData(x, y, 1, 1).data.slice(0, 3).some((b) => b > 0);
    return document.body.dataset.state === 'running' && at(0, 0) && !at(0, 479);
  };
  for (const [how, options, isolated] of [['isolated', {}, true],
                                          ['not isolated', {serviceWorkers: 'block'}, false]]) {
    const context = await browser.newContext({viewport: {width: 1320, height: 900}, ...options});
    const v = new Visitor(await context.newPage());
    await v.open(`${origin}/index.html`);
    check((await v.page.evaluate(() => self.crossOriginIsolated)) === isolated, `${how}: the page is ${how}`);
    await v.name('paused.vec');
    await v.type('end\n');
    await v.play();

    await v.type(kPaused.replace('MS', '1500'));
    await v.page.click('#play');
    const shown = await v.page.waitForFunction(midway, null, {timeout: kWait}).then(() => true, () => false);
    check(shown, `${how}: during pause(1500) the first line is on the screen, the second not yet`);
    await v.page.waitForFunction(() => document.body.dataset.state !== 'running', null, {timeout: kWait});
    const ms = Number(await v.page.evaluate(() => document.body.dataset.ms));
    const after = await v.canvas();
    check(await v.state() === 'done' && ms >= 1500 && lit(after, 0, 479),
          `${how}: the script waits 1.5 s and then draws on (${ms.toFixed(0)} ms)`);

    await v.type(kPaused.replace('MS', '600000'));
    await v.page.click('#play');
    await v.page.waitForFunction(midway, null, {timeout: kWait});
    const stopped = await v.page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      document.getElementById('stop').click();
      const poll = () => (document.body.dataset.state === 'stopped' ? resolve(performance.now() - t0) : setTimeout(poll, 5));
      poll();
    }));
    const kept = await v.canvas();
    check(stopped < 1000 && await v.content('error') === 'User break\n' && lit(kept, 0, 0) && !lit(kept, 0, 479),
          `${how}: Stop ends a ten-minute pause at once (${stopped.toFixed(0)} ms), the drawing so far stays`);

    if (isolated) {
      await v.page.uncheck('#waits');
      await v.play();
      check(await v.state() === 'done' && lit(await v.canvas(), 0, 479),
            'with "Pauses wait" unticked the script runs straight through its pause');
      await v.page.reload();
      check(!(await v.page.isChecked('#waits')), 'the choice is kept over a reload');
      await v.page.check('#waits');
    }
    check(v.problems.length === 0, `${how}: no script error in the page ${v.problems.join('; ')}`);
    await context.close();
  }
}

// Saved scripts are kept over a reload and seen by play; a deleted one is
// gone for play as well, and so is a file an earlier run wrote: each run
// finds what dosplay finds in a folder holding only its given files.
async function files(v, origin) {
  const kPart = 'print "from part";\nend\n';
  const kWhole = 'print "before";\nplay("part.vec")\nprint "after";\nend\n';
  const folder = path.join(workDir, 'saved');
  fs.mkdirSync(folder, {recursive: true});
  fs.writeFileSync(path.join(folder, 'part.vec'), kPart);
  fs.writeFileSync(path.join(folder, 'whole.vec'), kWhole);
  const both = dosplayRun(['--headless', 'whole.vec'], folder);
  await v.name('part.vec');
  await v.type(kPart);
  await v.page.click('#save');
  await v.open(`${origin}/index.html`);
  check(await v.page.evaluate(() => [...document.getElementById('menu').options].some((o) => o.value === 'saved:part.vec')),
        'a saved script is in the menu after a reload');
  await v.name('whole.vec');
  await v.type(kWhole);
  await v.play();
  const printed = await v.content('output');
  check(both.status === 0 && printed === both.out,
        `play finds the saved script: ${JSON.stringify(printed)} (dosplay: ${JSON.stringify(both.out)})`);

  fs.unlinkSync(path.join(folder, 'part.vec'));
  const alone = dosplayRun(['--headless', 'whole.vec'], folder);
  await v.name('part.vec');
  v.answers = [true];
  await v.page.click('#delete');
  await v.name('whole.vec');
  await v.play();
  check(await v.content('output') + await v.content('error') === alone.out,
        `a deleted script is gone for play: ${JSON.stringify(await v.content('error'))} (dosplay: ${JSON.stringify(alone.out)})`);

  // A file written by one run is shown with a link, and is not there for the next.
  const kWrite = 'f = 0\nopen(f, "notes.txt", 33538)\nwrite(f, "kept?");\nclose(f)\nend\n';
  const kRead = 'f = 0\nopen(f, "notes.txt", 32769)\nprint "handle ", f;\nend\n';
  fs.writeFileSync(path.join(folder, 'read.vec'), kRead);
  fs.writeFileSync(path.join(folder, 'write.vec'), kWrite);
  const fresh = dosplayRun(['--headless', 'read.vec'], folder);
  dosplayRun(['--headless', 'write.vec'], folder);
  const after = dosplayRun(['--headless', 'read.vec'], folder);
  check(fresh.out !== after.out, `dosplay's read.vec sees whether notes.txt is there (${JSON.stringify(fresh.out)}, ${JSON.stringify(after.out)})`);
  await v.name('write.vec');
  await v.type(kWrite);
  await v.play();
  check(await v.page.evaluate(() => !document.getElementById('files').hidden &&
                              document.getElementById('file-list').textContent.includes('notes.txt')),
        'the files a run wrote are listed');
  const [d] = await Promise.all([v.page.waitForEvent('download'), v.page.click('#file-list a')]);
  const got = path.join(workDir, 'downloads', d.suggestedFilename());
  await d.saveAs(got);
  check(fs.readFileSync(got, 'utf8') === fs.readFileSync(path.join(folder, 'notes.txt'), 'utf8'),
        'a written file downloads as dosplay writes it');
  fs.unlinkSync(path.join(folder, 'notes.txt'));
  await v.name('read.vec');
  await v.type(kRead);
  await v.play();
  check(await v.content('output') + await v.content('error') === fresh.out,
        `the next run does not see it: ${JSON.stringify(await v.content('error'))} (dosplay: ${JSON.stringify(fresh.out)})`);
}

// Each size: no page wider than the window, the whole screen and the
// editor in view, side by side from 1024 px, twice the size at 1920 x 1080.
async function sizes(browser, origin) {
  fs.mkdirSync(shotsDir, {recursive: true});
  for (const [w, h, scale] of [[390, 844, null], [1024, 768, 1], [1280, 900, 1], [1920, 1080, 2]]) {
    const context = await browser.newContext({viewport: {width: w, height: h}});
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state === 'done', null, {timeout: kWait});
    // The pictures show the drawing demo.
    const v = new Visitor(page);
    await v.choose('packed:calendar.vec');
    await v.play();
    await page.evaluate(() => document.activeElement.blur());
    const m = await page.evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect().toJSON();
      return {scroll: document.documentElement.scrollWidth, screen: r('#screen'), editor: r('#editor'),
              status: r('#status'), scale: Number(document.getElementById('screen').dataset.scale),
              rendering: getComputedStyle(document.getElementById('screen')).imageRendering};
    });
    const inView = (r) => r.left >= 0 && r.right <= w && r.top >= 0 && r.bottom <= h;
    const what = `${w} x ${h}`;
    check(m.scroll <= w, `${what}: the page is no wider than the window (${m.scroll} px)`);
    check(m.rendering === 'pixelated', `${what}: the screen's pixels stay crisp`);
    if (scale) {
      check(inView(m.screen) && inView(m.editor) && inView(m.status) && m.screen.left >= m.editor.right,
            `${what}: editor, the whole screen and the status side by side in view`);
      check(m.scale === scale && m.screen.width === 640 * scale, `${what}: the screen at ${scale} times its size (${m.screen.width} px wide)`);
    } else {
      check(m.screen.width <= w - 10 && Math.abs(m.screen.width / m.screen.height - 4 / 3) < 0.01 &&
            m.editor.bottom <= m.screen.top && inView(m.screen) && inView(m.editor),
            `${what}: the screen shrinks to the width (${m.screen.width} px), under the editor, both in view`);
    }
    await page.screenshot({path: path.join(shotsDir, `playground-${w}x${h}.png`)});

    // With the reference open the screen keeps a whole step (below 640 px
    // it shrinks to the window, as without it); where the window has room
    // the reference stands beside the page and covers none of the screen.
    await page.click('#help-button');
    await page.waitForSelector('#help-body section', {timeout: kWait});
    const o = await page.evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect().toJSON();
      return {scroll: document.documentElement.scrollWidth, screen: r('#screen'), reference: r('#reference'),
              scale: Number(document.getElementById('screen').dataset.scale)};
    });
    const whole = w >= 640 ? Number.isInteger(o.scale) && o.scale >= 1 : o.scale === m.scale;
    check(whole && o.screen.width === 640 * o.scale && o.screen.height === 480 * o.scale,
          `${what}, the reference open: the screen ${w >= 640 ? 'at a whole step' : 'shrunk as before'} ` +
          `(${o.scale}, ${o.screen.width} x ${o.screen.height} px)`);
    check(o.scroll <= w && (w < 960 || (o.screen.left >= 0 && o.screen.right <= o.reference.left)),
          `${what}, the reference open: the page no wider than the window, the reference beside the screen ` +
          `(screen ${o.screen.left}-${o.screen.right}, reference from ${o.reference.left})`);
    await page.click('#help-close');
    const c = await page.evaluate(() => Number(document.getElementById('screen').dataset.scale));
    check(c === m.scale, `${what}, the reference closed again: the screen as before (${c})`);
    await context.close();
  }
}

// Full screen shows the screen alone, as large as whole steps allow and in
// the middle; Escape and the button inside it come back to the page.
async function fullScreen(browser, origin) {
  for (const [w, h, scale] of [[1280, 900, 1], [1920, 1080, 2], [1400, 1000, 2]]) {
    const context = await browser.newContext({viewport: {width: w, height: h}});
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state === 'done', null, {timeout: kWait});
    const before = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
    const measure = () => page.evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect().toJSON();
      return {full: document.fullscreenElement ? document.fullscreenElement.id : null, screen: r('#screen'),
              leave: r('#fullscreen-leave'), scale: Number(document.getElementById('screen').dataset.scale),
              width: innerWidth, height: innerHeight};
    });
    const what = `${w} x ${h}`;
    for (const how of ['Escape', 'the button']) {
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement && document.getElementById('screen').dataset.fit === 'full',
                                 null, {timeout: kWait});
      const f = await measure();
      const centred = Math.abs(f.screen.left - (f.width - f.screen.width) / 2) <= 1 &&
                      Math.abs(f.screen.top - (f.height - f.screen.height) / 2) <= 1;
      check(f.full === 'frame' && f.scale === scale && f.screen.width === 640 * scale && f.screen.height === 480 * scale &&
            centred && f.leave.width > 0,
            `${what} full screen: the screen alone at ${scale} times its size in the middle ` +
            `(${f.scale}: ${f.screen.width} x ${f.screen.height} at ${f.screen.left}, ${f.screen.top}), a button back`);
      if (how === 'Escape') await page.keyboard.press('Escape');
      else await page.click('#fullscreen-leave');
      await page.waitForFunction(() => !document.fullscreenElement && document.getElementById('screen').dataset.fit === 'page',
                                 null, {timeout: 5000}).catch(() => {});
      const a = await measure();
      check(a.full === null && a.leave.width === 0 && a.screen.width === before.width && a.screen.left === before.left,
            `${what}: ${how} leaves full screen, the screen back in the page (${a.full}, ${a.screen.width} px at ${a.screen.left})`);
    }
    await context.close();
  }
}

// On a slow link the page shows the size still to come; the first visit
// plays the starting script: the screen is not black.
// Play on edit plays a moment after a change.
async function firstVisit(browser, origin) {
  // On a slow link the page says how much of the player is still to come.
  const slow = await browser.newContext();
  const slowPage = await slow.newPage();
  const cdp = await slow.newCDPSession(slowPage);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 20,
                                                      downloadThroughput: 400 * 1024, uploadThroughput: 400 * 1024});
  await slowPage.goto(`${origin}/index.html`);
  const said = await slowPage.waitForFunction(() => /KB of \d+ KB to come/.test(document.getElementById('status').textContent),
                                              null, {timeout: kWait}).then(() => true, () => false);
  check(said, 'on a slow link the page shows how much of the player is still to come');
  await slow.close();

  const context = await browser.newContext();
  const page = await context.newPage();
  const v = new Visitor(page);
  await v.open(`${origin}/index.html`);
  await page.waitForFunction(() => document.body.dataset.state === 'done', null, {timeout: kWait})
      .catch(async () => { throw new Error(`the first visit: ${await v.state()} ${await v.content('status')} ${await v.content('error')}`); });
  check((await v.canvas()).some((b, i) => i % 4 !== 3 && b !== 0), 'the first visit plays the starting script');
  await page.check('#watch');
  await v.type('print "watched";\nend\n');
  const watched = await page.waitForFunction(() => document.getElementById('output').textContent === 'watched\n',
                                             null, {timeout: 5000}).then(() => true, () => false);
  check(watched, `play on edit plays the changed script (${await v.state()}: ${JSON.stringify(await v.content('output'))})`);

  // The reference: searchable, an example one click from the editor.
  await page.click('#help-button');
  await page.waitForSelector('#help-body section', {timeout: kWait});
  await page.fill('#help-search', 'goto');
  const found = await page.evaluate(() => [...document.querySelectorAll('#help-body section')].filter((s) => !s.hidden).length);
  const all = await page.evaluate(() => document.querySelectorAll('#help-body section').length);
  check(found > 0 && found < all, `the reference search keeps ${found} of ${all} sections`);
  v.answers = [true];
  const example = await page.evaluate(() => [...document.querySelectorAll('#help-body section')]
      .find((s) => !s.hidden && s.querySelector('pre')).querySelector('pre').textContent);
  await page.click('#help-body section:not([hidden]) button.try');
  check((await v.text()).trim() === example.trim(), 'an example goes into the editor with one click');
  await page.fill('#help-search', 'ellipse');
  const line = await page.evaluate(() => [...document.querySelectorAll('#help-body button.insert')]
      .find((b) => !b.closest('section').hidden && b.textContent.startsWith('ellipse(')).textContent);
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.click(`#help-body button.insert >> text="${line}"`);
  check((await v.text()).trim() === `${example.trim()}\n${line}`, `a table's one-line example goes in at the cursor (${line})`);
  await page.click('#help-close');

  // The gallery: a picture of each script, drawn by the page's player.
  await page.click('#gallery-button');
  await page.waitForFunction(() => [...document.querySelectorAll('#gallery-list canvas')].every((c) => c.dataset.drawn),
                             null, {timeout: kWait});
  check(await page.evaluate(() => document.querySelectorAll('#gallery-list canvas').length > 2),
        'the gallery shows a picture of each script');
  await page.click('#gallery-close');
  await context.close();
}

// The accessibility checker finds nothing serious or critical.
async function accessibility(v) {
  await v.page.addScriptTag({path: require.resolve('axe-core/axe.min.js')});
  const found = await v.page.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ['violations']});
    return r.violations.filter((x) => ['serious', 'critical'].includes(x.impact))
        .map((x) => `${x.id}: ${x.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  check(found.length === 0, `the accessibility checker finds nothing serious ${found.join('; ')}`);
}

async function main() {
  fs.mkdirSync(path.join(workDir, 'downloads'), {recursive: true});
  const {server, origin} = await serve(pageDir);
  const browser = await chromium.launch({executablePath: browserPath(),
                                         args: ['--disable-dev-shm-usage', '--disable-background-networking']});
  try {
    const context = await browser.newContext({viewport: {width: 1320, height: 900}, acceptDownloads: true});
    const v = new Visitor(await context.newPage());
    await v.open(`${origin}/index.html`);
    check(await v.page.evaluate(() => document.body.dataset.input) === 'asks',
          'the page is cross-origin isolated, so input can ask while a script runs');
    // The warm-up plays before the first run; what it draws and prints is
    // never seen (the menu scripts below are each the picture of dosplay).
    const warm = Number(await v.page.evaluate(() => document.body.dataset.warmMs));
    check(warm > 0, `the player warms up without an error before the first run (${warm} ms)`);
    await menuScripts(v);
    await input(v);
    await workKept(v);
    await keyboard(v);
    await stopping(v);
    await files(v, origin);
    await errorsAndLinks(v, origin);
    await accessibility(v);
    const outside = v.requests.filter((u) => !u.startsWith(origin + '/') && !/^(data|blob|about):/.test(u));
    check(v.requests.length > 0 && outside.length === 0, `the page loads only from its folder ${outside.join(' ')}`);
    check(v.problems.length === 0, `no script error in the page ${v.problems.join('; ')}`);
    await context.close();

    await pauses(browser, origin);
    await firstVisit(browser, origin);
    await sizes(browser, origin);
    await fullScreen(browser, origin);

    // From a file, the page says how to serve it.
    const local = await browser.newContext();
    const page = await local.newPage();
    await page.goto(`file://${pageDir}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state === 'failed', null, {timeout: kWait});
    check(/python3 -m http\.server/.test(await page.evaluate(() => document.getElementById('error').textContent)),
          'opened from a file, the page says how to serve it');
    await local.close();
  } finally {
    server.kill();
    await browser.close();
  }
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack || e.message}`);
  process.exit(1);
});
