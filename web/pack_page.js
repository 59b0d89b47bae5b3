// Packs the linked program into the page's files:
//   node web/pack_page.js PROGRAM_DIR DATA_DIR PAGE_DIR
// PROGRAM_DIR holds emscripten's index.html, index.js and index.wasm. Into
// PAGE_DIR go
//   index.html, index.wasm    as they are
//   index.js                  minified
//   index.data                the show's files, gzipped in one package
//   tarnwick2d.html           index.html with the script inside and the
//                             gzipped program and package inside that, so it
//                             plays when opened from disk
// The pictures are mostly flat areas and smooth ramps, so gzip makes them a
// fraction of their size; the page unpacks them with the browser's own
// DecompressionStream.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
// Debian's, found through NODE_PATH=/usr/share/nodejs.
const terser = require('terser');

const [programDir, dataDir, pageDir] = process.argv.slice(2);
if (!programDir || !dataDir || !pageDir) {
  console.error('usage: node pack_page.js PROGRAM_DIR DATA_DIR PAGE_DIR');
  process.exit(2);
}

function fail(message) {
  console.error('pack_page.js: ' + message);
  process.exit(1);
}

function gzip(bytes) {
  return zlib.gzipSync(bytes, { level: zlib.constants.Z_BEST_COMPRESSION });
}

// Undone by page.js: each byte stored as its difference from the byte
// `distance` before it (0: as it is). The pictures' smooth ramps run along
// rows (1) or down columns (320, a row of the screen), and the differences
// of a ramp pack far smaller than the ramp itself.
const kDeltaDistances = [0, 1, 320];

function delta(bytes, distance) {
  const out = Buffer.from(bytes);
  if (distance > 0) for (let i = distance; i < bytes.length; i++) out[i] = (bytes[i] - bytes[i - distance]) & 0xFF;
  return out;
}

// Each file as its name, a NUL, the length of its packed bytes (4 bytes,
// little-endian), the delta distance (2 bytes) and the packed bytes: the
// file's deltas at the distance that packs smallest, gzipped. Each file on
// its own packs smaller than all of them in one stream.
function dataPackage() {
  const parts = [];
  for (const name of fs.readdirSync(dataDir).sort()) {
    const body = fs.readFileSync(path.join(dataDir, name));
    const tries = kDeltaDistances.map((distance) => ({ distance, packed: gzip(delta(body, distance)) }));
    const best = tries.reduce((a, b) => (b.packed.length < a.packed.length ? b : a));
    const header = Buffer.alloc(6);
    header.writeUInt32LE(best.packed.length, 0);
    header.writeUInt16LE(best.distance, 4);
    parts.push(Buffer.from(name + '\0', 'latin1'), header, best.packed);
  }
  return Buffer.concat(parts);
}

async function main() {
  const html = fs.readFileSync(path.join(programDir, 'index.html'), 'utf8');
  const wasm = fs.readFileSync(path.join(programDir, 'index.wasm'));
  // emscripten's own minifying leaves the local names long.
  const minified = await terser.minify(fs.readFileSync(path.join(programDir, 'index.js'), 'utf8'),
    { compress: true, mangle: true });
  const script = minified.code;
  const data = dataPackage();

  const tag = /<script[^>]*src="index\.js"[^>]*><\/script>/g;
  if ((html.match(tag) || []).length !== 1) fail('index.html does not load index.js exactly once');
  if (/<\/script/i.test(script)) fail('index.js holds "</script", which would end it early inside the page');
  const embedded = '<script>(window.Module = window.Module || {}).tarnwickEmbedded = {wasm: "' +
    gzip(wasm).toString('base64') + '", data: "' + data.toString('base64') + '"};</script>\n<script>' + script +
    '</script>';

  fs.writeFileSync(path.join(pageDir, 'index.html'), html);
  fs.writeFileSync(path.join(pageDir, 'index.js'), script);
  fs.writeFileSync(path.join(pageDir, 'index.wasm'), wasm);
  fs.writeFileSync(path.join(pageDir, 'index.data'), data);
  fs.writeFileSync(path.join(pageDir, 'tarnwick2d.html'), html.replace(tag, () => embedded));
}

main().catch((error) => fail(String(error)));
