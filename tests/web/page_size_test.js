// The page stays small enough to open at once: everything the build ships
// (the served page with all its files, the manifest, the service worker and
// the icons, and the single file) together at most 1 MB, and 300 KB with
// each file gzipped, as a web server sends it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const pageDir = process.env.TARNWICK_WEB_PAGE_DIR;
const kMaxBytes = 1024 * 1024;
const kMaxGzipped = 300 * 1024;
test('everything the page build ships is small', () => {
  // What the page is made of, as its server serves it; the rest of the
  // folder is the build's own.
  const shipped = fs.readFileSync(path.join(pageDir, 'page-files.txt'), 'utf8').split('\n').filter(Boolean).sort();
  for (const page of ['index.html', 'tarnwick2d.html', 'sw.js', 'manifest.webmanifest']) {
    assert.ok(shipped.includes(page), page + ' is shipped');
  }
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
