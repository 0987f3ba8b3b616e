// The page's player against dosplay on the same scripts; see run.sh.
//   node page_bench.js PAGE_DIR DOSPLAY SCRIPT_DIR RUNS
'use strict';

const {spawn, spawnSync, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');

const [pageDir, dosplay, scripts] = process.argv.slice(2, 5).map((a) => path.resolve(a));
const runsArg = process.argv[5];
const runs = Number(runsArg) || 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One run of dosplay, in ms.
function nativeOnce(file, cwd) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(dosplay, ['--headless', path.basename(file)], {cwd, stdio: 'ignore'});
  if (r.status !== 0) throw new Error(`dosplay ${file}: ${r.status}`);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                         {stdio: ['ignore', 'pipe', 'ignore']});
    server.stdout.on('data', (d) => {
      const m = /port (\d+)/.exec(String(d));
      if (m) resolve({server, origin: `http://127.0.0.1:${m[1]}`});
    });
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}`)));
  });
}

// One run in the page: the time the player took in its worker, in ms.
async function pageOnce(page, name, text) {
  await page.evaluate(([n, t]) => {
    document.getElementById('name').value = n;
    window.quavernaEditor.setText(t);
  }, [name, text]);
  await page.click('#play');
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), null, {timeout: 120000});
  if (await page.evaluate(() => document.body.dataset.state) !== 'done') throw new Error(`${name} failed in the page`);
  return Number(await page.evaluate(() => document.body.dataset.ms));
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
  fs.writeFileSync(path.join(work, 'start.vec'), 'end\n');
  const start = path.join(work, 'start.vec');
  const exe = execFileSync('sh', ['-c', 'command -v chromium-headless-shell || command -v chromium'], {encoding: 'utf8'}).trim();
  const {server, origin} = await serve(pageDir);
  const browser = await chromium.launch({executablePath: exe});
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => ['ready', 'done'].includes(document.body.dataset.state), null, {timeout: 30000});
    // The machine may be busy with other work: each run of the page is
    // paired with a run of dosplay and of its start-up made just before,
    // and the ratio is the median of the pairs' ratios.
    console.log(`${runs} paired runs each, medians; dosplay's times less its start-up (a script of one \`end\`)`);
    console.log('script        page ms   native ms   page / native');
    for (const s of ['loop', 'strings', 'calls']) {
      const file = path.join(scripts, `${s}.vec`);
      fs.copyFileSync(file, path.join(work, `${s}.vec`));
      const text = fs.readFileSync(file, 'utf8');
      const inPage = [], native = [], ratio = [];
      for (let i = 0; i < runs; ++i) {
        const n = nativeOnce(path.join(work, `${s}.vec`), work) - nativeOnce(start, work);
        const p = await pageOnce(page, `${s}.vec`, text);
        native.push(n);
        inPage.push(p);
        ratio.push(p / n);
      }
      console.log(`${s.padEnd(12)} ${median(inPage).toFixed(1).padStart(8)} ${median(native).toFixed(1).padStart(11)} ${median(ratio).toFixed(2).padStart(15)}`);
    }
    // The first run after the page loaded, each in a page of its own: the
    // browser has not yet optimised the player then (the worker warms it up
    // with a short script of its own before it says it is ready). The time
    // from the page's start to the worker's ready beside it.
    console.log('first run after load, each in a fresh page:');
    console.log('script        page ms   native ms   page / native   load to ready ms   of it warm-up ms');
    for (const s of ['loop', 'strings', 'calls']) {
      const text = fs.readFileSync(path.join(scripts, `${s}.vec`), 'utf8');
      const inPage = [], native = [], ratio = [], ready = [], warm = [];
      for (let i = 0; i < runs; ++i) {
        const fresh = await context.newPage();
        await fresh.goto(`${origin}/index.html`);
        await fresh.waitForFunction(() => ['ready', 'done'].includes(document.body.dataset.state), null, {timeout: 30000});
        ready.push(await fresh.evaluate(() => Number(document.body.dataset.readyMs)));
        warm.push(await fresh.evaluate(() => Number(document.body.dataset.warmMs)));
        const n = nativeOnce(path.join(work, `${s}.vec`), work) - nativeOnce(start, work);
        const p = await pageOnce(fresh, `${s}.vec`, text);
        await fresh.close();
        native.push(n);
        inPage.push(p);
        ratio.push(p / n);
      }
      console.log(`${s.padEnd(12)} ${median(inPage).toFixed(1).padStart(8)} ${median(native).toFixed(1).padStart(11)} ` +
                  `${median(ratio).toFixed(2).padStart(15)} ${median(ready).toFixed(0).padStart(18)} ${median(warm).toFixed(1).padStart(18)}`);
    }
    // A 10 ms timer of the page while an endless print loop runs for 2 s.
    await page.evaluate(() => {
      document.getElementById('name').value = 'prints.vec';
      window.quavernaEditor.setText('n = 0\n#again\nn = n + 1\nprint "line ", n;\ngoto again\n');
    });
    await page.click('#play');
    const late = await page.evaluate(() => new Promise((resolve) => {
      let worst = 0, last = performance.now();
      const end = last + 2000;
      const tick = () => {
        const now = performance.now();
        worst = Math.max(worst, now - last - 10);
        last = now;
        if (now < end) setTimeout(tick, 10);
        else resolve(worst);
      };
      setTimeout(tick, 10);
    }));
    await page.click('#stop');
    console.log(`a 10 ms timer during an endless print loop: at worst ${late.toFixed(1)} ms late`);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
