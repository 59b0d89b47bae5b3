// The page stays small enough to open at once: everything the build ships
// (the served page with all its files, and the single file) together at most
// 1 MB, and 300 KB with each file gzipped, as a web server sends it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const pageDir = process.env.TARNWICK_WEB_PAGE_DIR;
const kMaxBytes = 1024 * 1024;
const kMaxGzipped = 300 * 1024;
// What a page is made of; the rest of the folder is the build's own.
const kShippedKinds = ['.html', '.js', '.wasm', '.data'];

test('everything the page build ships is small', () => {
  const shipped = fs.readdirSync(pageDir, { withFileTypes: true })
    .filter((entry) => entry.isFile() && kShippedKinds.includes(path.extname(entry.name)))
    .map((entry) => entry.name).sort();
  for (const page of ['index.html', 'tarnwick2d.html']) assert.ok(shipped.includes(page), page + ' was built');
  let bytes = 0;
  let gzipped = 0;
  for (const file of shipped) {
    const body = fs.readFileSync(path.join(pageDir, file));
    const packed = zlib.gzipSync(body, { level: 9 }).length;
    console.log('# ' + file + ': ' + body.length + ' bytes, ' + packed + ' gzipped');
    bytes += body.length;
    gzipped += packed;
  }
  console.log('# together: ' + bytes + ' bytes, ' + gzipped + ' gzipped');
  assert.ok(bytes <= kMaxBytes, bytes + ' bytes');
  assert.ok(gzipped <= kMaxGzipped, gzipped + ' bytes gzipped');
});
