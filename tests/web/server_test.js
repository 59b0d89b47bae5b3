// The page's server, run as scripts/web runs it, against requests a clumsy
// browser or a hostile one sends: each bad request gets its answer and the
// server goes on answering; it serves the page's own files and nothing else
// of the build folder, nothing outside it, and only to requests addressed
// to it; and it still answers after a burst with connections left
// half-sent.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');

const pageDir = process.env.TARNWICK_WEB_PAGE_DIR;
if (!pageDir) throw new Error('set TARNWICK_WEB_PAGE_DIR (ctest does)');
const serveScript = path.join(__dirname, '..', '..', 'web', 'serve.js');

// node web/serve.js DIR 0 until the test ends: its port, and whether it
// still runs.
async function startServer(t, dir) {
  const child = spawn(process.execPath, [serveScript, dir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  t.after(() => child.kill());
  const port = await new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
      if (match) resolve(Number(match[1]));
    });
    child.once('exit', (code, signal) => reject(new Error('the server ended (' + (code ?? signal) + '): ' + stderr)));
  });
  return {
    port,
    stderr: () => stderr,
    assertRunning() {
      assert.equal(child.exitCode, null, 'the server ended: ' + stderr);
      assert.equal(child.signalCode, null, 'the server was killed: ' + stderr);
    },
  };
}

// The answers in `bytes`, each { status, headers (names in lower case),
// body }, read by their Content-Length; a HEAD's has none.
function parseAnswers(bytes, heads) {
  const answers = [];
  let at = 0;
  while (at < bytes.length) {
    const end = bytes.indexOf('\r\n\r\n', at);
    if (end < 0) throw new Error('a cut-off answer: ' + JSON.stringify(bytes.subarray(at).toString('latin1')));
    const [statusLine, ...lines] = bytes.subarray(at, end).toString('latin1').split('\r\n');
    const headers = {};
    for (const line of lines) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const isHead = heads[answers.length];
    const length = isHead || headers['content-length'] === undefined ? 0 : Number(headers['content-length']);
    const body = bytes.subarray(end + 4, end + 4 + length);
    answers.push({ status: Number(statusLine.split(' ')[1]), statusLine, headers, body });
    at = end + 4 + length;
    if (headers['content-length'] === undefined && !isHead) {
      answers[answers.length - 1].body = bytes.subarray(end + 4);
      break;
    }
  }
  return answers;
}

// Sends `raw` on a connection of its own and reads everything until the
// server closes it.
function exchange(port, raw, heads = []) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.setTimeout(20000, () => socket.destroy(new Error('no end of the answer to ' + JSON.stringify(raw))));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('close', () => {
      try {
        resolve(parseAnswers(Buffer.concat(chunks), heads));
      } catch (error) {
        reject(error);
      }
    });
    // Not half-closed: node's server drops a request whose sender did.
    socket.write(raw);
  });
}

// One request as a browser would send it, unless told otherwise.
function requestText(port, { method = 'GET', target = '/index.html', version = 'HTTP/1.1', host, headers = [],
  body = '' }) {
  const hostLine = host === null ? [] : ['Host: ' + (host ?? '127.0.0.1:' + port)];
  return [method + ' ' + target + ' ' + version, ...hostLine, ...headers, 'Connection: close', '', body].join('\r\n');
}

async function ask(port, request) {
  const answers = await exchange(port, requestText(port, request), [request.method === 'HEAD']);
  assert.equal(answers.length, 1, 'one answer');
  return answers[0];
}

function pageFile(name) {
  return fs.readFileSync(path.join(pageDir, name));
}

// Every answer, error or not, says its length and forbids guessing its type.
function assertWellFormed(answer, what) {
  assert.equal(answer.headers['x-content-type-options'], 'nosniff', what + ': nosniff');
  assert.ok(answer.headers['content-length'] !== undefined, what + ': a Content-Length');
}

async function assertStillServes(server, after) {
  server.assertRunning();
  const answer = await ask(server.port, {});
  assert.equal(answer.status, 200, 'index.html after ' + after);
  assert.deepEqual(answer.body, pageFile('index.html'), 'index.html after ' + after);
}

const wasmSize = () => pageFile('index.wasm').length;

// [what, request (a function of the port where it names it), status, a
// check of the answer].
const kCases = [
  ['the page', { target: '/' }, 200, (a) => {
    assert.match(a.headers['content-type'], /^text\/html/);
    assert.deepEqual(a.body, pageFile('index.html'));
  }],
  ['the page with its options', { target: '/index.html?fast&from=tunnel' }, 200],
  ['the program', { target: '/index.wasm' }, 200, (a) => {
    assert.equal(a.headers['content-type'], 'application/wasm');
    assert.deepEqual(a.body, pageFile('index.wasm'));
  }],
  ['the single file', { target: '/tarnwick2d.html' }, 200],

  ['a malformed escape', { target: '/%zz' }, 400],
  ['a lone percent sign', { target: '/%' }, 400],
  ['a cut-off UTF-8 escape', { target: '/%E0%A4%A' }, 400],
  ['an overlong UTF-8 escape', { target: '/%C0%AFindex.html' }, 400],
  ['a NUL inside the name', { target: '/index.html%00.png' }, 400],
  ['a NUL alone', { target: '/%00' }, 400],
  ['a target that is not a path', { target: 'index.html' }, 400],
  ['a malformed request line', { method: 'GARBAGE', target: '', version: '' }, 400],
  ['a method in lower case', { method: 'get' }, 400],
  ['a target longer than any header may be', { target: '/' + 'a'.repeat(20000) }, 431],
  ['HTTP/1.1 without a Host', { host: null }, 400],
  ['two Hosts, this one first', { headers: ['Host: rebound.example'] }, 400],
  ['two Hosts, this one second', (port) => ({ host: 'rebound.example', headers: ['Host: 127.0.0.1:' + port] }), 400],

  ['CMake\'s cache', { target: '/CMakeCache.txt' }, 404],
  ['the Makefile', { target: '/Makefile' }, 404],
  ['CMake\'s folder', { target: '/CMakeFiles/' }, 404],
  ['a file in CMake\'s folder', { target: '/CMakeFiles/Makefile.cmake' }, 404],
  ['the program before packing', { target: '/web/index.js' }, 404],
  ['the list of the page\'s files', { target: '/page-files.txt' }, 404],
  ['a library of the build', { target: '/libtarnwick_core.a' }, 404],
  ['a climb out of the folder', { target: '/../../../../etc/passwd' }, 404],
  ['an escaped climb', { target: '/%2e%2e/%2e%2e/%2e%2e/etc/passwd' }, 404],
  ['a climb back into the folder', { target: '/web/../index.html' }, 404],
  ['a page file as a folder', { target: '/index.html/' }, 404],
  ['a system file', { target: '/etc/passwd' }, 404],

  ['POST', { method: 'POST', headers: ['Content-Length: 3'], body: 'x=1' }, 405],
  ...['PUT', 'DELETE', 'OPTIONS', 'TRACE', 'PATCH'].map((method) => [method, { method }, 405]),
  ['OPTIONS *', { method: 'OPTIONS', target: '*' }, 405],
  ['CONNECT', (port) => ({ method: 'CONNECT', target: '127.0.0.1:' + port }), 405],
  ['HEAD', { method: 'HEAD', target: '/index.wasm' }, 200, (a) => {
    assert.equal(Number(a.headers['content-length']), wasmSize());
    assert.equal(a.body.length, 0);
  }],
  ['HEAD of a bad escape', { method: 'HEAD', target: '/%zz' }, 400, (a) => assert.equal(a.body.length, 0)],

  ['localhost', (port) => ({ host: 'localhost:' + port }), 200],
  ['localhost in capitals', (port) => ({ host: 'LocalHost:' + port }), 200],
  ['another site on this port', (port) => ({ host: 'rebound.example:' + port }), 421],
  ['another site', { host: 'rebound.example' }, 421],
  ['another port', (port) => ({ host: '127.0.0.1:' + (port + 1) }), 421],
  ['no port', { host: '127.0.0.1' }, 421],
  ['a name that starts like the right one', (port) => ({ host: '127.0.0.1:' + port + '.rebound.example' }), 421],
  ['HTTP/1.0 without a Host', { host: null, version: 'HTTP/1.0' }, 421],
  ['an absolute target', (port) => ({ target: 'http://127.0.0.1:' + port + '/index.html' }), 200],
  ['an absolute target at another site', { target: 'http://rebound.example/index.html' }, 421],
  ['a POST from another site', { method: 'POST', host: 'rebound.example', headers: ['Content-Length: 0'] }, 421],

  ['a range', { target: '/index.wasm', headers: ['Range: bytes=0-9'] }, 206, (a) => {
    assert.equal(a.headers['content-range'], 'bytes 0-9/' + wasmSize());
    assert.deepEqual(a.body, pageFile('index.wasm').subarray(0, 10));
  }],
  ['a range to the end', { target: '/index.wasm', headers: ['Range: bytes=100-'] }, 206, (a) => {
    assert.equal(a.headers['content-range'], 'bytes 100-' + (wasmSize() - 1) + '/' + wasmSize());
    assert.deepEqual(a.body, pageFile('index.wasm').subarray(100));
  }],
  ['the last bytes', { target: '/index.wasm', headers: ['Range: bytes=-5'] }, 206, (a) => {
    assert.deepEqual(a.body, pageFile('index.wasm').subarray(-5));
  }],
  ['a range past the end', { target: '/index.wasm', headers: ['Range: bytes=0-99999999999'] }, 206, (a) => {
    assert.equal(a.headers['content-range'], 'bytes 0-' + (wasmSize() - 1) + '/' + wasmSize());
    assert.equal(a.body.length, wasmSize());
  }],
  ['a range after the end', { target: '/index.wasm', headers: ['Range: bytes=99999999-'] }, 416, (a) => {
    assert.equal(a.headers['content-range'], 'bytes */' + wasmSize());
  }],
  ['no last bytes', { target: '/index.wasm', headers: ['Range: bytes=-0'] }, 416],
  ['a range backwards', { target: '/index.wasm', headers: ['Range: bytes=9-2'] }, 200,
    (a) => assert.equal(a.body.length, wasmSize())],
  ['two ranges', { target: '/index.wasm', headers: ['Range: bytes=0-1,4-5'] }, 200,
    (a) => assert.equal(a.body.length, wasmSize())],
  ['a range of another unit', { target: '/index.wasm', headers: ['Range: items=0-1'] }, 200],
  ['a range on a condition', { target: '/index.wasm', headers: ['Range: bytes=0-9', 'If-Range: "x"'] }, 200,
    (a) => assert.equal(a.body.length, wasmSize())],
  ['HEAD of a range', { method: 'HEAD', target: '/index.wasm', headers: ['Range: bytes=0-9'] }, 206, (a) => {
    assert.equal(a.headers['content-length'], '10');
    assert.equal(a.body.length, 0);
  }],
];

test('each request gets its answer, and the server answers the next one', async (t) => {
  const server = await startServer(t, pageDir);
  for (const [what, request, status, check] of kCases) {
    await t.test(what, async () => {
      const asked = typeof request === 'function' ? request(server.port) : request;
      const answer = await ask(server.port, asked);
      assert.equal(answer.status, status, answer.statusLine);
      assertWellFormed(answer, what);
      if (check) check(answer);
      await assertStillServes(server, what);
    });
  }
  assert.equal(server.stderr(), '', 'nothing went wrong inside');
});

test('every file of the page is served as it was built', async (t) => {
  const server = await startServer(t, pageDir);
  const names = fs.readFileSync(path.join(pageDir, 'page-files.txt'), 'utf8').split('\n').filter(Boolean);
  for (const name of ['index.html', 'index.js', 'index.wasm', 'index.data', 'tarnwick2d.html']) {
    assert.ok(names.includes(name), name + ' is a file of the page');
  }
  for (const name of names) {
    const answer = await ask(server.port, { target: '/' + name });
    assert.equal(answer.status, 200, name);
    assert.deepEqual(answer.body, pageFile(name), name);
  }
});

test('one connection goes on after a bad request, as a browser keeps it', async (t) => {
  const server = await startServer(t, pageDir);
  const keepAlive = (target) => 'GET ' + target + ' HTTP/1.1\r\nHost: 127.0.0.1:' + server.port + '\r\n\r\n';
  const answers = await exchange(server.port, keepAlive('/%zz') + keepAlive('/CMakeCache.txt') +
    keepAlive('/index.html%00.png') + requestText(server.port, {}));
  assert.deepEqual(answers.map((a) => a.status), [400, 404, 400, 200]);
  assert.deepEqual(answers[3].body, pageFile('index.html'));
});

// A folder of its own with the links, a FIFO and a folder a build never
// makes, each named in its list of files.
function linkedPage(t) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-serve-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const page = path.join(scratch, 'page');
  fs.mkdirSync(path.join(page, 'folder'), { recursive: true });
  fs.mkdirSync(path.join(scratch, 'elsewhere'));
  fs.writeFileSync(path.join(scratch, 'secret.txt'), 'secret\n');
  fs.writeFileSync(path.join(scratch, 'elsewhere', 'secret.txt'), 'secret\n');
  fs.writeFileSync(path.join(page, 'index.html'), '<p>page</p>\n');
  fs.symlinkSync('index.html', path.join(page, 'inside-link.html'));
  fs.symlinkSync(path.join(scratch, 'secret.txt'), path.join(page, 'outside-link.txt'));
  fs.symlinkSync('../secret.txt', path.join(page, 'relative-link.txt'));
  fs.symlinkSync(path.join(scratch, 'elsewhere'), path.join(page, 'linked-folder'));
  fs.symlinkSync('/etc/passwd', path.join(page, 'passwd'));
  assert.equal(spawnSync('mkfifo', [path.join(page, 'fifo')]).status, 0, 'mkfifo');
  fs.writeFileSync(path.join(page, 'page-files.txt'), ['index.html', 'inside-link.html', 'outside-link.txt',
    'relative-link.txt', 'linked-folder/secret.txt', 'passwd', 'fifo', 'folder', 'missing.html', ''].join('\n'));
  return { scratch, page };
}

test('nothing whose real path leaves the folder is served, nor what is not a file', async (t) => {
  const { page } = linkedPage(t);
  const server = await startServer(t, page);
  const kLinked = [
    ['/inside-link.html', 200], ['/outside-link.txt', 404], ['/relative-link.txt', 404],
    ['/linked-folder/secret.txt', 404], ['/passwd', 404], ['/folder', 404], ['/missing.html', 404],
    // More than node's threads for file calls: a FIFO that blocked its open
    // would hold them all.
    ...Array(8).fill(['/fifo', 404]),
  ];
  for (const [target, status] of kLinked) {
    const answer = await ask(server.port, { target });
    assert.equal(answer.status, status, target);
    assertWellFormed(answer, target);
    assert.ok(!answer.body.includes('secret') && !answer.body.includes('root:'), target + ' shows nothing outside');
    server.assertRunning();
    assert.equal((await ask(server.port, {})).status, 200, 'index.html after ' + target);
  }
});

test('a folder without a sound list of files is refused at start', async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-serve-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const kLists = [['no list', null], ['a climb out', '../secret.txt\n'], ['an absolute path', '/etc/passwd\n'],
    ['a path to tidy', 'web/../index.html\n'], ['the parent', '..\n']];
  for (const [what, list] of kLists) {
    const dir = fs.mkdtempSync(path.join(scratch, 'page-'));
    if (list !== null) fs.writeFileSync(path.join(dir, 'page-files.txt'), list);
    const run = spawnSync(process.execPath, [serveScript, dir, '0'], { encoding: 'utf8', timeout: 20000 });
    assert.equal(run.status, 1, what + ': ' + run.stdout + run.stderr);
    assert.match(run.stderr, /^serve: cannot serve .*page-files\.txt/, what);
  }
});

// Runs `count` jobs, `parallel` at a time.
async function inParallel(count, parallel, job) {
  let next = 0;
  const workers = Array.from({ length: parallel }, async () => {
    while (next < count) await job(next++);
  });
  await Promise.all(workers);
}

// A request whose headers come a line at a time for `ms`, then end.
function slowRequest(port, ms) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let line = 0;
    socket.on('error', reject);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => resolve(parseAnswers(Buffer.concat(chunks), [])));
    socket.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:' + port + '\r\n');
    const timer = setInterval(() => socket.write('X-Slow-' + line++ + ': a\r\n'), 250);
    setTimeout(() => {
      clearInterval(timer);
      socket.write('Connection: close\r\n\r\n');
    }, ms);
  });
}

// A request given up half-sent, or a reader gone in the middle of the program.
function abandoned(port, i) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.on('close', resolve);
    if (i % 2 === 0) {
      socket.write('GET /index.wasm HTTP/1.1\r\nHost: 127.0.0', () => socket.destroy());
    } else {
      socket.once('data', () => socket.destroy());
      socket.write(requestText(port, { target: '/index.wasm' }));
    }
  });
}

test('after a burst of requests, with slow and abandoned ones among them, it still answers', async (t) => {
  const server = await startServer(t, pageDir);
  const kRequests = 600;
  const kParallel = 48;
  const kSlow = 40;
  const kSlowMs = 3000;
  const mix = kCases.filter(([, request]) => typeof request !== 'function');

  const slow = Promise.all(Array.from({ length: kSlow }, () => slowRequest(server.port, kSlowMs)));
  await inParallel(kRequests, kParallel, async (i) => {
    if (i % 10 === 9) {
      await abandoned(server.port, i);
      return;
    }
    const [what, request, status] = mix[i % mix.length];
    const answer = await ask(server.port, request);
    assert.equal(answer.status, status, what + ' in the burst');
  });
  await assertStillServes(server, 'the burst, with slow requests still open');
  for (const answers of await slow) assert.deepEqual(answers.map((a) => a.status), [200], 'a slow request');
  await assertStillServes(server, 'the burst');
  assert.equal(server.stderr(), '', 'nothing went wrong inside');
});
