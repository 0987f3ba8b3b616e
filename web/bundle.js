// The page's side of the playground build, run by web/CMakeLists.txt with the npm
// packages of web/package.json installed in NODE_MODULES:
//   node bundle.js SOURCE_DIR OUT_DIR WORK_DIR NODE_MODULES
// - keywords.json: the language's keywords, read from the interpreter's
//   keyword table, for the editor's highlighting;
// - reference.html: docs/language.md as the page's reference panel, one
//   <section> per heading so that the search can show or hide each;
// - page.js: the page and the editor library bundled into one file;
// - the static files copied, and each text file beside a gzip copy for
//   servers that serve precompressed files.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [src, out, work, modules] = process.argv.slice(2).map((a) => path.resolve(a));
const need = (name) => require(path.join(modules, name));

// {statements, graphics}: the names of the keyword table, the graphics ones
// (codes from TK_FIRST_GRAPHICS) apart. Rows that are marks (# @ ' /*) are
// no words and are left out.
function keywords() {
  const header = fs.readFileSync(path.join(src, 'quaverna/script/slangtab.h'), 'utf8');
  const codes = {};
  for (const m of header.matchAll(/\b(TK_\w+) = (0x[0-9a-f]+|\d+),/gi)) codes[m[1]] = Number(m[2]);
  const table = header.slice(header.indexOf('KeywordRow TABLE[]'));
  const first = codes.TK_LINE;
  const last = codes.TK_PLOT;
  const statements = [];
  const graphics = [];
  for (const m of table.matchAll(/\{"([^"]*)", (TK_\w+)\}/g)) {
    if (!/^[a-z]/.test(m[1])) continue;
    if (!(m[2] in codes)) throw new Error(`slangtab.h: no code for ${m[2]}`);
    (codes[m[2]] >= first && codes[m[2]] <= last ? graphics : statements).push(m[1]);
  }
  if (statements.length < 20 || graphics.length < 20) throw new Error('slangtab.h: the keyword table was not found');
  // retval is a variable the interpreter sets, shown as a keyword too.
  return {statements: [...statements, 'retval'], graphics};
}

function reference() {
  const {marked} = need('marked');
  const md = fs.readFileSync(path.join(src, 'docs/language.md'), 'utf8');
  const html = marked.parse(md, {gfm: true});
  // Each heading with what follows it up to the next heading is a section.
  const parts = html.split(/(?=<h[1-4][^>]*>)/);
  return parts.map((p) => (/^<h[1-4]/.test(p) ? `<section>${p}</section>` : p)).join('\n')
      // Links between sections of the file stay in the panel; others open apart.
      .replace(/<a href="(?!#)/g, '<a target="_blank" rel="noopener" href="')
      // The headings' anchors, as the file's links name them.
      .replace(/<h([1-4])>(.*?)<\/h\1>/g, (all, n, text) => {
        const id = text.replace(/<[^>]*>/g, '').toLowerCase().replace(/&[a-z]+;|&#\d+;/g, '')
            .replace(/[^\w\s-]/g, '').trim().replace(/\s/g, '-');
        return `<h${Math.min(6, Number(n) + 2)} id="${id}">${text}</h${Math.min(6, Number(n) + 2)}>`;
      });
}

async function main() {
  fs.mkdirSync(work, {recursive: true});
  for (const f of ['page.js', 'editor.js']) fs.copyFileSync(path.join(src, 'web', f), path.join(work, f));
  fs.writeFileSync(path.join(work, 'keywords.json'), JSON.stringify(keywords()));
  fs.writeFileSync(path.join(out, 'reference.html'), reference());
  await need('esbuild').build({
    entryPoints: [path.join(work, 'page.js')],
    bundle: true,
    minify: true,
    format: 'iife',
    target: ['chrome100', 'firefox100', 'safari15'],
    nodePaths: [modules],
    outfile: path.join(out, 'page.js'),
    legalComments: 'none',
    logLevel: 'warning',
  });
  for (const f of ['index.html', 'playground.css', 'worker.js', 'sw.js']) {
    fs.copyFileSync(path.join(src, 'web', f), path.join(out, f));
  }
  for (const f of ['index.html', 'playground.css', 'worker.js', 'sw.js', 'page.js', 'reference.html',
                   'player.js', 'player.wasm']) {
    const bytes = fs.readFileSync(path.join(out, f));
    fs.writeFileSync(path.join(out, f + '.gz'), zlib.gzipSync(bytes, {level: 9}));
  }
}

main().catch((e) => {
  console.error(`web/bundle.js: ${e.message}`);
  process.exit(1);
});
