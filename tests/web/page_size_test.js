// The page stays small enough to open at once: the served page with all its
// files, and the single file, each at most 1 MB, and 300 KB gzipped.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const pageDir = process.env.TARNWICK_WEB_PAGE_DIR;
const kMaxBytes = 1024 * 1024;
const kMaxGzipped = 300 * 1024;

const pages = [
  ['index.html with its files', ['index.html', 'index.js', 'index.wasm', 'index.data']],
  ['tarnwick2d.html', ['tarnwick2d.html']],
];
for (const [name, files] of pages) {
  test(name + ' is small', () => {
    let bytes = 0;
    let gzipped = 0;
    for (const file of files) {
      const body = fs.readFileSync(path.join(pageDir, file));
      bytes += body.length;
      gzipped += zlib.gzipSync(body, { level: 9 }).length;
    }
    console.log('# ' + name + ': ' + bytes + ' bytes, ' + gzipped + ' gzipped');
    assert.ok(bytes <= kMaxBytes, bytes + ' bytes');
    assert.ok(gzipped <= kMaxGzipped, gzipped + ' bytes gzipped');
  });
}
