// Packs the built page: node web/pack_page.js PAGE_DIR DATA_DIR
//   PAGE_DIR/index.data       the show's files, gzipped in one package
//   PAGE_DIR/tarnwick2d.html  index.html with its script inside and the
//                             gzipped program and package inside that, so it
//                             plays when opened from disk
// The pictures are mostly flat areas and smooth ramps, so gzip makes them a
// fraction of their size; the page unpacks them with the browser's own
// DecompressionStream.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [pageDir, dataDir] = process.argv.slice(2);
if (!pageDir || !dataDir) {
  console.error('usage: node pack_page.js PAGE_DIR DATA_DIR');
  process.exit(2);
}

function fail(message) {
  console.error('pack_page.js: ' + message);
  process.exit(1);
}

function gzip(bytes) {
  return zlib.gzipSync(bytes, { level: zlib.constants.Z_BEST_COMPRESSION });
}

// Each file as its name, a NUL, its length (4 bytes, little-endian) and its
// bytes; page.js reads it back the same way.
function dataPackage() {
  const parts = [];
  for (const name of fs.readdirSync(dataDir).sort()) {
    const body = fs.readFileSync(path.join(dataDir, name));
    const length = Buffer.alloc(4);
    length.writeUInt32LE(body.length);
    parts.push(Buffer.from(name + '\0', 'latin1'), length, body);
  }
  return gzip(Buffer.concat(parts));
}

const data = dataPackage();
fs.writeFileSync(path.join(pageDir, 'index.data'), data);

const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
const script = fs.readFileSync(path.join(pageDir, 'index.js'), 'utf8');
const wasm = gzip(fs.readFileSync(path.join(pageDir, 'index.wasm')));
const tag = /<script[^>]*src="index\.js"[^>]*><\/script>/g;
if ((html.match(tag) || []).length !== 1) fail('index.html does not load index.js exactly once');
if (/<\/script/i.test(script)) fail('index.js holds "</script", which would end it early inside the page');
const embedded = '<script>(window.Module = window.Module || {}).tarnwickEmbedded = {wasm: "' +
  wasm.toString('base64') + '", data: "' + data.toString('base64') + '"};</script>\n<script>' + script + '</script>';
fs.writeFileSync(path.join(pageDir, 'tarnwick2d.html'), html.replace(tag, () => embedded));
