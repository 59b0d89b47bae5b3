// A small static web server for the page: node web/serve.js DIR [PORT].
// Port 0 takes any free one. Also used by the page's tests.
//
// DIR is a build folder, so beside the page it holds CMake's files and the
// program before packing; only the files named in DIR/page-files.txt, which
// the build writes, are served. It listens on 127.0.0.1 only, and answers
// only requests addressed to 127.0.0.1:PORT or localhost:PORT: a site whose
// name its owner points at 127.0.0.1 once its page is open in a browser
// (DNS rebinding) could otherwise read from this server as its own.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { pipeline } = require('stream');

const kListName = 'page-files.txt';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// On every answer: no browser may guess a file's type from its bytes.
const kCommonHeaders = { 'X-Content-Type-Options': 'nosniff' };

// The page's files as paths below DIR, from the list the build writes.
function pageFiles(root) {
  const listPath = path.join(root, kListName);
  let text;
  try {
    text = fs.readFileSync(listPath, 'utf8');
  } catch (error) {
    throw new Error('no list of the page\'s files in ' + listPath + ' (build the page with scripts/web build): ' +
      error.message);
  }
  const names = new Set();
  for (const line of text.split('\n')) {
    const name = line.trim();
    if (!name) continue;
    if (path.posix.isAbsolute(name) || path.posix.normalize(name) !== name || name.split('/').includes('..')) {
      throw new Error(listPath + ' names "' + name + '", which is not a path inside the folder');
    }
    names.add(name);
  }
  return names;
}

// A plain answer with a short text, for everything but a file.
function answer(response, status, text, headers = {}) {
  const body = Buffer.from(text + '\n');
  response.writeHead(status, {
    ...kCommonHeaders, 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': body.length, ...headers,
  });
  response.end(body);  // Node sends no body to HEAD.
}

// A whole answer for a connection that has no response object.
function rawAnswer(status, reason, extraHeaders = '') {
  const body = reason.toLowerCase() + '\n';
  return 'HTTP/1.1 ' + status + ' ' + reason + '\r\nX-Content-Type-Options: nosniff\r\n' +
    'Content-Type: text/plain; charset=utf-8\r\nContent-Length: ' + body.length + '\r\n' + extraHeaders +
    'Connection: close\r\n\r\n' + body;
}

// The page's file a request's target names, or null when the target is
// malformed: not a path, an escape that is not UTF-8, a NUL (which no file
// name holds, and which the file system calls refuse with an exception).
function requestedName(target) {
  if (!target.startsWith('/')) return null;
  const end = target.search(/[?#]/);
  let name;
  try {
    name = decodeURIComponent(end < 0 ? target : target.slice(0, end));
  } catch (error) {
    return null;
  }
  if (/[\x00-\x1f\x7f]/.test(name)) return null;
  name = name.slice(1);
  return name === '' || name.endsWith('/') ? name + 'index.html' : name;
}

// A single byte range of a file `size` bytes long: { start, end } (end
// included), 'unsatisfiable', or null to send the whole file: no Range, one
// that is malformed, or several (which the page never asks for).
function byteRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/i.exec(header);
  if (!match || (match[1] === '' && match[2] === '')) return null;
  if (match[1] === '') {
    const length = Number(match[2]);
    if (length === 0 || size === 0) return 'unsatisfiable';
    return { start: Math.max(0, size - length), end: size - 1 };
  }
  const start = Number(match[1]);
  if (match[2] !== '' && Number(match[2]) < start) return null;
  if (start >= size) return 'unsatisfiable';
  return { start, end: match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1) };
}

// Opens the file below `root` (already made real), or returns null when
// it is missing, not a plain file, or its real path leaves the folder (a link
// out of it).
async function openInside(root, name) {
  let real;
  try {
    real = await fs.promises.realpath(path.join(root, name));
  } catch (error) {
    return null;
  }
  if (!real.startsWith(root + path.sep)) return null;
  let handle;
  try {
    // No waiting for a writer should the file be a FIFO; no link swapped in
    // since the path was made real.
    handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    const stat = await handle.stat();
    if (stat.isFile()) return { handle, size: stat.size };
  } catch (error) { /* not served */ }
  if (handle) await handle.close().catch(() => {});
  return null;
}

// The host a request is addressed to and the path it asks for. A target in
// absolute form (http://HOST/PATH) names its host itself, in place of Host.
function addressOf(request) {
  const target = request.url;
  if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(target)) return { host: request.headers.host || '', target };
  try {
    const url = new URL(target);
    return { host: url.host, target: url.pathname + url.search };
  } catch (error) {
    return { host: '', target: '' };
  }
}

// HTTP/1.1 requires one Host, and no request may have two (node keeps only
// the first of them).
function hostCountIsBad(request) {
  let count = 0;
  for (let i = 0; i < request.rawHeaders.length; i += 2) if (request.rawHeaders[i].toLowerCase() === 'host') count++;
  return count > 1 || (count === 0 && request.httpVersion !== '1.0');
}

async function handle(request, response, root, names, hosts) {
  if (hostCountIsBad(request)) {
    answer(response, 400, 'bad request: one Host header is needed');
    return;
  }
  const { host, target } = addressOf(request);
  if (!hosts.has(host.toLowerCase())) {
    answer(response, 421, 'misdirected request: this server answers only to ' + [...hosts][0]);
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'method not allowed', { Allow: 'GET, HEAD' });
    return;
  }
  const name = requestedName(target);
  if (name === null) {
    answer(response, 400, 'bad request');
    return;
  }
  const file = names.has(name) ? await openInside(root, name) : null;
  if (!file) {
    answer(response, 404, 'not found');
    return;
  }
  const { size } = file;
  // Without validators to compare an If-Range with, a conditional range
  // gets the whole file, which is always right.
  const range = request.headers.range && !request.headers['if-range'] ? byteRange(request.headers.range, size) : null;
  if (range === 'unsatisfiable') {
    await file.handle.close();
    answer(response, 416, 'range not satisfiable', { 'Content-Range': 'bytes */' + size });
    return;
  }
  const { start, end } = range || { start: 0, end: size - 1 };
  const headers = {
    ...kCommonHeaders,
    'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream',
    'Content-Length': end - start + 1,
    'Accept-Ranges': 'bytes',
    'Cache-Control': 'no-cache',
  };
  if (range) headers['Content-Range'] = 'bytes ' + start + '-' + end + '/' + size;
  response.writeHead(range ? 206 : 200, headers);
  if (request.method === 'HEAD' || size === 0) {
    await file.handle.close();
    response.end();
    return;
  }
  // A reader that goes away ends the stream, which closes the file.
  pipeline(file.handle.createReadStream({ start, end }), response, () => {});
}

function serve(folder, port) {
  let root;
  let names;
  try {
    root = fs.realpathSync(path.resolve(folder));
    names = pageFiles(root);
  } catch (error) {
    return Promise.reject(error);
  }
  // The headers of a request must arrive within 10 s and the whole request
  // within 30 s, so connections left open half-sent do not pile up.
  // A missing Host is answered below, with this server's headers.
  const server = http.createServer({
    headersTimeout: 10000, requestTimeout: 30000, connectionsCheckingInterval: 1000, requireHostHeader: false,
  });
  let hosts = new Set();
  server.on('request', (request, response) => {
    handle(request, response, root, names, hosts).catch((error) => {
      console.error('serve: ' + request.method + ' ' + request.url + ': ' + error.message);
      if (response.headersSent) response.destroy();
      else answer(response, 500, 'internal server error');
    });
  });
  // What the HTTP parser refuses, answered as Node would, with this
  // server's headers; an answer already begun is cut off instead.
  server.on('clientError', (error, socket) => {
    const inFlight = socket._httpMessage;
    if (error.code !== 'ECONNRESET' && socket.writable && !(inFlight && inFlight.headersSent)) {
      const [status, reason] = {
        HPE_HEADER_OVERFLOW: [431, 'Request Header Fields Too Large'],
        ERR_HTTP_REQUEST_TIMEOUT: [408, 'Request Timeout'],
      }[error.code] || [400, 'Bad Request'];
      socket.write(rawAnswer(status, reason));
    }
    socket.destroy();
  });
  // A tunnel is no method for a page either.
  server.on('connect', (request, socket) => {
    socket.on('error', () => {});
    socket.end(rawAnswer(405, 'Method Not Allowed', 'Allow: GET, HEAD\r\n'), () => socket.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      const actual = server.address().port;
      hosts = new Set(['127.0.0.1:' + actual, 'localhost:' + actual]);
      if (actual === 80) ['127.0.0.1', 'localhost'].forEach((host) => hosts.add(host));
      resolve({ server, url: 'http://127.0.0.1:' + actual + '/' });
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const folder = process.argv[2];
  const port = Number(process.argv[3] || 8070);
  if (!folder) {
    console.error('usage: node serve.js DIR [PORT]');
    process.exit(2);
  }
  serve(folder, port).then(({ url }) => {
    console.log('Serving the show at ' + url + ' (Ctrl+C to stop)');
  }, (error) => {
    console.error('serve: cannot serve ' + folder + ' on 127.0.0.1:' + port + ': ' + error.message);
    process.exit(1);
  });
}
