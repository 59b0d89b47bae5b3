// Packs the linked program into the page's files:
//   node web/pack_page.js PROGRAM_DIR DATA_DIR PAGE_DIR
// PROGRAM_DIR holds emscripten's index.html, index.js and index.wasm. Into
// PAGE_DIR go
//   index.html, index.wasm    as they are
//   index.js                  minified
//   index.data                the show's files, gzipped in one package
//   tarnwick2d.html           index.html with the script inside and the
//                             gzipped program and package inside that, so it
//                             plays when opened from disk (without the
//                             manifest, which a file from disk cannot have)
//   manifest.webmanifest, sw.js, icon-192.png, icon-512.png
//                             what makes the served page installable and
//                             playable offline: the service worker with the
//                             list of the page's files and their version, and
//                             the icon cut from the logo picture
// The pictures are mostly flat areas and smooth ramps, so gzip makes them a
// fraction of their size; the page unpacks them with the browser's own
// DecompressionStream.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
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

// zopfli (Debian's) makes gzip streams a twentieth smaller than zlib's
// best, which any gunzip reads; the page carries its program and pictures
// in them.
const kScratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-pack-'));
process.on('exit', () => fs.rmSync(kScratch, { recursive: true, force: true }));
function gzip(bytes) {
  const file = path.join(kScratch, 'packed');
  fs.writeFileSync(file, bytes);
  const run = spawnSync('zopfli', ['--gzip', '-c', file], { maxBuffer: 64 << 20 });
  if (run.error || run.status !== 0) fail('zopfli: ' + (run.error ? run.error.message : String(run.stderr)) + ' (scripts/install-deps --web)');
  return run.stdout;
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

// PNG files: chunks, each with its CRC-32.
const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}
function rgbPng(width, height, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  // Each row as its difference from the row above ("up"): the enlarged
  // picture's rows repeat, and a repeat packs to nothing.
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) {
    const at = y * (1 + width * 3);
    rows[at] = y === 0 ? 0 : 2;
    for (let i = 0; i < width * 3; i++) {
      const value = rgb[y * width * 3 + i];
      rows[at + 1 + i] = y === 0 ? value : (value - rgb[(y - 1) * width * 3 + i]) & 0xFF;
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// The icon: the group's initial on its striped sky, cut from the logo
// picture where the desktop's icon is cut (58x56 of its pixels, after the
// picture's 7-byte header), enlarged by nearest neighbour, as the frames
// are: sharp, and small to send.
const kIconCrop = { x: 12, y: 29, width: 58, height: 56 };
function iconPng(side) {
  const picture = fs.readFileSync(path.join(dataDir, 'logo.bsv'));
  const palette = fs.readFileSync(path.join(dataDir, 'logo.pal'));
  if (picture.length < 7 + 320 * 200 || palette.length < 768) fail('the logo picture or its palette is too short');
  const rgb = Buffer.alloc(side * side * 3);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const sx = kIconCrop.x + Math.floor(x * kIconCrop.width / side);
      const sy = kIconCrop.y + Math.floor(y * kIconCrop.height / side);
      const index = picture[7 + sy * 320 + sx];
      for (let c = 0; c < 3; c++) rgb[(y * side + x) * 3 + c] = Math.floor(((palette[3 * index + c] & 63) * 255 + 31) / 63);
    }
  }
  return rgbPng(side, side, rgb);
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

  const manifestLink = /<link rel="manifest"[^>]*>\n?/;
  if (!manifestLink.test(html)) fail('index.html does not link its manifest');
  const files = {
    'index.html': html, 'index.js': script, 'index.wasm': wasm, 'index.data': data,
    'manifest.webmanifest': fs.readFileSync(path.join(__dirname, 'manifest.webmanifest')),
    'icon-192.png': iconPng(192), 'icon-512.png': iconPng(512),
  };
  // The service worker's version: the files it keeps, so a new build replaces them.
  const names = Object.keys(files);
  const version = crc32(Buffer.concat(names.map((name) => Buffer.from(files[name])))).toString(16);
  files['sw.js'] = fs.readFileSync(path.join(__dirname, 'sw.js'), 'utf8').replace('@VERSION@', version)
    .replace('@FILES@', () => JSON.stringify(names));
  files['tarnwick2d.html'] = html.replace(manifestLink, '').replace(tag, () => embedded);
  for (const name of Object.keys(files)) fs.writeFileSync(path.join(pageDir, name), files[name]);
}

main().catch((error) => fail(String(error)));
