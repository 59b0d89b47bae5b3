// The page's drawing cost against its floor: headless Chromium at 1280x960
// plays each page in real time for a fixed span, and the CPU of all the
// browser's processes is read from /proc before and after. The floor is a
// bare page that puts a changing 320x200 picture on a canvas each animation
// frame and lets the browser enlarge it (image-rendering: pixelated). The
// pages are run alternately (bare, then each page, again and again), so that
// all see the same machine; it prints the medians, as a share of one core,
// and each page's ratio to the bare canvas.
//
//   node bench/page_bench.js [--runs=N] [--seconds=S] [--query=?ADDRESS] [--size=WxH] LABEL=PAGE_DIR...
//
// The pages are opened with the query (default ?from=fire, the show's
// busiest part, a new picture at every refresh), in a window of that size
// (default 1280x960, where the picture is a whole 4 frames wide; 1000x750
// is a whole multiple of the frame in neither direction).
//
// Run by scripts/bench-show's page row. Needs puppeteer-core (tests/web's
// npm modules) and Debian's chromium.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const puppeteer = require(path.join(__dirname, '..', 'tests', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(__dirname, '..', 'web', 'serve.js'));

let runs = 5;
let seconds = 10;
let query = '?from=fire';
let size = [1280, 960];
const pages = [];
for (const arg of process.argv.slice(2)) {
  if (arg.startsWith('--runs=')) runs = Number(arg.slice(7));
  else if (arg.startsWith('--seconds=')) seconds = Number(arg.slice(10));
  else if (arg.startsWith('--query=')) query = arg.slice(8);
  else if (/^--size=\d+x\d+$/.test(arg)) size = arg.slice(7).split('x').map(Number);
  else if (arg.includes('=')) pages.push({ label: arg.slice(0, arg.indexOf('=')), dir: arg.slice(arg.indexOf('=') + 1) });
  else {
    console.error('usage: node bench/page_bench.js [--runs=N] [--seconds=S] [--query=?ADDRESS] [--size=WxH] LABEL=PAGE_DIR...');
    process.exit(2);
  }
}

// Eight different pictures, one after the other: every animation frame a
// changed 320x200 picture, as the show's busiest scenes make.
const barePage = () => `<!doctype html><html><head><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; left: 0; top: 0; width: ${size[0]}px; height: ${size[1]}px; image-rendering: pixelated; }
</style></head><body><canvas width="320" height="200"></canvas><script>
const canvas = document.querySelector('canvas');
const c = canvas.getContext('2d');
const pictures = [];
for (let k = 0; k < 8; k++) {
  const image = new ImageData(320, 200);
  for (let i = 0; i < 320 * 200; i++) {
    const x = i % 320, y = (i / 320) | 0;
    image.data[4 * i] = (x * 3 + k * 32) & 255;
    image.data[4 * i + 1] = (y * 5 + k * 16) & 255;
    image.data[4 * i + 2] = ((x ^ y) + k * 8) & 255;
    image.data[4 * i + 3] = 255;
  }
  pictures.push(image);
}
let n = 0;
window.tarnwick = { draws: 0 };
function draw() {
  requestAnimationFrame(draw);
  c.putImageData(pictures[n++ % 8], 0, 0);
  window.tarnwick.draws++;
}
requestAnimationFrame(draw);
</script></body></html>`;

const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;

// utime + stime of every process below `root` (the browser and all it started).
function treeTicks(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'utf8');
    } catch (e) {
      continue;
    }
    // The command may hold spaces: the fields after it follow the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  const own = new Map();
  for (const [pid, t] of ticks) if (inTree(pid)) own.set(pid, t);
  return own;
}

// CPU of the processes alive at both ends of the span, as a share of one core.
function cpuBetween(before, after, wallSeconds) {
  let used = 0;
  for (const [pid, t] of after) if (before.has(pid)) used += t - before.get(pid);
  return used / ticksPerSecond / wallSeconds;
}

async function measure(address, waitFor) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-bench-chromium-'));
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--window-size=' + size.join(',')];
  // (Root cannot have Chromium's sandbox; this opens only our own local pages.)
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile, args,
    defaultViewport: { width: size[0], height: size[1] }, timeout: 60000,
  });
  try {
    const page = await browser.newPage();
    await page.goto(address, { waitUntil: 'load', timeout: 60000 });
    await page.waitForFunction(waitFor, { timeout: 60000, polling: 100 });
    // Past the start's own work (the program's first frames, the title).
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const pid = browser.process().pid;
    const before = treeTicks(pid);
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = treeTicks(pid);
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    return cpuBetween(before, after, wall);
  } finally {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

async function main() {
  const bareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-bare-'));
  fs.writeFileSync(path.join(bareDir, 'index.html'), barePage());
  fs.writeFileSync(path.join(bareDir, 'page-files.txt'), 'index.html\n');
  const servers = [];
  const entries = [{ label: 'bare canvas', dir: bareDir }, ...pages];
  for (const entry of entries) {
    const { server, url } = await serve(entry.dir, 0);
    servers.push(server);
    entry.address = entry.dir === bareDir ? url : url + query;
    entry.cpu = [];
  }
  try {
    for (let i = 0; i < runs; i++) {
      for (const entry of entries) entry.cpu.push(await measure(entry.address, () => window.tarnwick && window.tarnwick.draws > 0));
    }
  } finally {
    for (const server of servers) server.close();
    fs.rmSync(bareDir, { recursive: true, force: true });
  }
  const floor = median(entries[0].cpu);
  console.log('browser CPU at ' + size.join('x') + ', headless, no GPU, pages at ' + query + '; medians of ' + runs +
    ' alternated runs of ' + seconds + ' s');
  for (const entry of entries) {
    const m = median(entry.cpu);
    console.log((entry.label + ':').padEnd(14) + (100 * m).toFixed(1).padStart(6) + '% of a core  ' +
      (m / floor).toFixed(2) + 'x the bare canvas  (runs: ' + entry.cpu.map((c) => (100 * c).toFixed(1)).join(' ') + ')');
  }
}

main().catch((error) => {
  console.error('page_bench.js: ' + (error.stack || error));
  process.exit(1);
});
