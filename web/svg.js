// An SVG picture of a run written from its call list, by the rules the
// player's own vector writer draws the 16-colour screen with (a canvas
// showing the screen's look): black ground, the screen's display colours,
// an RGB pen as the nearest palette index, line styles as dashed pens
// (width 1 only), fill patterns as solid or 8-pixel hatches over the ground
// colour anchored at the origin, polygons filled and then outlined, odd
// widths centred on pixel centres. An unknown line style or fill pattern
// changes nothing; lines that follow on one another with the same pen are
// one path, so a dash pattern runs on through the joins.

// The table the palette's nearest-colour rule measures against (r + g*256
// + b*65536), by palette index.
const kTable = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x4A174A, 0x404080, 0x808080,
                0x404040, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x1EFFFF, 0xFFFFFF];

// Measured in the direction that entry 0 fixes, as unsigned 32-bit numbers.
function nearestIndex(r, g, b) {
  const v = (r & 255) | (g & 255) << 8 | (b & 255) << 16;
  const down = kTable[0] > v;
  const diff = (t) => (down ? t - v : v - t) >>> 0;
  let best = diff(kTable[0]);
  let result = 0;
  for (let i = 0; i < 16; ++i) {
    if (diff(kTable[i]) < best) {
      best = diff(kTable[i]);
      result = i;
    }
  }
  return result;
}

const clampIndex = (i) => Math.min(15, Math.max(0, i));
// Line styles: solid, dotted, centre, dashed, user -> the canvas's pens.
const kPens = ['solid', 'dot', 'dashdot', 'dash', 'dot'];
const kDashes = {dash: '18 6', dot: '3 3', dashdot: '9 6 3 6'};
// Fill patterns 0 ... 12 -> brushes: empty and the dots fill solid (empty
// with the ground colour), the lines and hatches as hatches.
const kBrushes = ['solid', 'solid', 'horizontal', 'backward', 'backward', 'forward', 'forward',
                  'cross', 'diagonal', 'solid', 'solid', 'solid', 'solid'];
const kMaxWidth = 640 + 480;

export function svgFromCalls(text, palette, width, height) {
  const colour = (i) => `#${(palette[clampIndex(i)] >>> 0).toString(16).padStart(6, '0')}`;
  const pen = {colour: 15, width: 1, style: 'solid', brush: 'solid', brushColour: 15};
  const out = [];
  const patterns = new Map();
  let path = null;   // the polyline being drawn: {key, points}
  let cx = 0, cy = 0;

  const strokeAttrs = (p) => {
    const off = p.width % 2 ? 0.5 : 0;
    let a = `fill="none" stroke="${colour(p.colour)}" stroke-width="${p.width}"`;
    a += p.width > 1 ? ' stroke-linecap="round" stroke-linejoin="round"' : ' stroke-linecap="butt" stroke-miterlimit="10"';
    if (p.width === 1 && kDashes[p.style]) a += ` stroke-dasharray="${kDashes[p.style]}"`;
    return {a, off};
  };
  const points = (pts, off) => pts.map(([x, y]) => `${x + off},${y + off}`).join(' ');
  const flush = () => {
    if (!path) return;
    const {a, off} = strokeAttrs(path.pen);
    out.push(`<polyline points="${points(path.points, off)}" ${a}/>`);
    path = null;
  };
  const pattern = (brush, c) => {
    const id = `hatch-${brush}-${c}`;
    if (!patterns.has(id)) {
      const line = (d) => `<path d="${d}" stroke="${colour(c)}" stroke-width="1" fill="none"/>`;
      const lines = {
        horizontal: line('M0 0.5H8'),
        cross: line('M0 0.5H8') + line('M0.5 0V8'),
        forward: line('M-1 -1L9 9'),
        backward: line('M-1 2L2 -1') + line('M0 9L9 0'),
        diagonal: line('M-1 -1L9 9') + line('M-1 2L2 -1') + line('M0 9L9 0'),
      }[brush];
      patterns.set(id, `<pattern id="${id}" patternUnits="userSpaceOnUse" width="8" height="8">` +
                       `<rect width="8" height="8" fill="${colour(0)}"/>${lines}</pattern>`);
    }
    return `url(#${id})`;
  };

  for (const line of text.split('\n')) {
    const words = line.split(' ');
    const op = words[0];
    if (!op || op.startsWith('#')) continue;
    const attrs = {};
    for (const w of words) {
      const eq = w.indexOf('=');
      if (eq > 0) attrs[w.slice(0, eq)] = w.slice(eq + 1);
    }
    if (attrs.colour) {
      const rgb = /^rgb:(\d+),(\d+),(\d+)$/.exec(attrs.colour);
      pen.colour = rgb ? nearestIndex(+rgb[1], +rgb[2], +rgb[3]) : clampIndex(+attrs.colour);
    }
    if (attrs.line) {
      const [w, s] = attrs.line.split(',').map(Number);
      if (s >= 0 && s < kPens.length) {
        pen.width = Math.min(kMaxWidth, Math.max(1, w));
        pen.style = kPens[s];
      }
    }
    if (attrs.fill) {
      const [s, c] = attrs.fill.split(',').map(Number);
      if (s >= 0 && s < kBrushes.length) {
        pen.brush = kBrushes[s];
        pen.brushColour = s === 0 ? 0 : c;
      }
    }
    const key = `${pen.colour} ${pen.width} ${pen.style}`;
    if (op === 'moveto') {
      cx = +words[1];
      cy = +words[2];
    } else if (op === 'lineto') {
      const x = +words[1], y = +words[2];
      if (!path || path.key !== key || path.end[0] !== cx || path.end[1] !== cy) {
        flush();
        path = {key, pen: {...pen}, points: [[cx, cy]]};
      }
      path.points.push([x, y]);
      path.end = [x, y];
      cx = x;
      cy = y;
    } else if (op === 'drawpoly' || op === 'fillpoly') {
      flush();
      const n = +words[1];
      const pts = words.slice(2, 2 + n).map((p) => p.split(',').map(Number));
      if (pts.length < 2) continue;
      const {a, off} = strokeAttrs(pen);
      if (op === 'drawpoly') {
        out.push(`<polyline points="${points(pts, off)}" ${a}/>`);
      } else {
        const fill = pen.brush === 'solid' ? colour(pen.brushColour) : pattern(pen.brush, pen.brushColour);
        out.push(`<polygon points="${points(pts, 0)}" fill="${fill}" fill-rule="evenodd"/>`);
        out.push(`<polygon points="${points(pts, off)}" ${a}/>`);
      }
    } else if (op === 'putpixel') {
      flush();
      const x = +words[1], y = +words[2];
      if (x >= 0 && y >= 0 && x < width && y < height)
        out.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="${colour(pen.colour)}"/>`);
    }
  }
  flush();
  return `<?xml version="1.0" encoding="UTF-8"?>\n` +
      `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n` +
      (patterns.size ? `<defs>${[...patterns.values()].join('')}</defs>\n` : '') +
      `<rect width="${width}" height="${height}" fill="${colour(0)}"/>\n` + out.join('\n') + '\n</svg>\n';
}
