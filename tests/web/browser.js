// What the page's tests share: headless Chromium through puppeteer-core, the
// page served on a free port, the native program to compare with, and the
// page's console and canvas read back.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../web/serve.js');

const pageDir = process.env.TARNWICK_WEB_PAGE_DIR;
const nativeBinary = process.env.TARNWICK_BINARY;
const sourceDir = process.env.TARNWICK_SOURCE_DIR;
if (!pageDir || !nativeBinary || !sourceDir) {
  throw new Error('set TARNWICK_WEB_PAGE_DIR, TARNWICK_BINARY and TARNWICK_SOURCE_DIR (ctest does)');
}

function findChromium() {
  const candidates = ['/usr/bin/chromium'];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (dir) candidates.push(path.join(dir, 'chromium'), path.join(dir, 'chromium-browser'));
  }
  for (const file of candidates) {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium found: run scripts/install-deps');
}

// A browser of its own with a fresh profile; close() removes both.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-chromium-'));
  // (WebGL without a GPU only when asked for: the page's shader is tested in
  // the browser's software one.)
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', '--window-size=1280,960', '--enable-unsafe-swiftshader'];
  // Chromium refuses to run as root with its sandbox (CI runs as root).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const launch = (more) => puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: profile, args: args.concat(more),
    defaultViewport: { width: 1280, height: 960 }, timeout: 60000, protocolTimeout: 120000,
  });
  let browser;
  try {
    browser = await launch([]);
  } catch (error) {
    // A container without user namespaces has no sandbox for an ordinary
    // user either. This browser opens only our own page from this machine,
    // so it goes without one rather than asking for a setuid helper.
    if (!/No usable sandbox/.test(String(error && error.message)) || args.includes('--no-sandbox')) throw error;
    browser = await launch(['--no-sandbox']);
  }
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function servePage() {
  return serve(pageDir, 0);
}

// A browser and the page's server for one test, both gone when it ends, with
// the native runs it compares against.
async function browserAndPage(t, natives = []) {
  const { browser, close } = await launchBrowser();
  const { server, url } = await servePage();
  t.after(async () => {
    await close();
    server.close();
    for (const native of natives) native.remove();
  });
  return { browser, url };
}

// Opens the page with its console lines recorded in the page, each with the
// time it was written. `setup` (a function run in the page before any of its
// scripts) may prepare the program's Module; `device` (puppeteer's emulate
// options) makes it, say, a phone.
async function openPage(browser, url, setup, device) {
  const page = await browser.newPage();
  if (device) await page.emulate(device);
  page.on('pageerror', (error) => console.error('page error: ' + error.message));
  await page.evaluateOnNewDocument(() => {
    // ImageData as RGB bytes, base64, to bring pixels out of the page.
    window.testRgb = (rgba) => {
      let text = '';
      for (let i = 0; i < rgba.data.length; i += 4) text += String.fromCharCode(rgba.data[i], rgba.data[i + 1], rgba.data[i + 2]);
      return { width: rgba.width, height: rgba.height, bytes: btoa(text) };
    };
    window.consoleLines = [];
    const log = console.log.bind(console);
    console.log = (...parts) => {
      window.consoleLines.push({ t: performance.now(), text: parts.map(String).join(' ') });
      log(...parts);
    };
  });
  if (setup) await page.evaluateOnNewDocument(setup);
  await page.goto(url, { waitUntil: 'load', timeout: 60000 });
  return page;
}

async function consoleLines(page) {
  return page.evaluate(() => window.consoleLines);
}

async function waitForEnd(page, timeout) {
  await page.waitForFunction(() => window.tarnwick && window.tarnwick.exitStatus !== null, { timeout, polling: 100 });
  return page.evaluate(() => window.tarnwick.exitStatus);
}

// The native program from the folder that holds dat/, with a scratch folder
// for its exports: { status, trace lines, frames folder }.
function runNative(args, options = {}) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-native-'));
  const tracePath = path.join(scratch, 'trace.jsonl');
  const extra = options.frames ? ['--frames=' + path.join(scratch, 'frames')] : [];
  const run = spawnSync(nativeBinary, ['--display=none', '--trace=' + tracePath, ...extra, ...args], {
    cwd: options.cwd || sourceDir, stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000,
  });
  const trace = fs.existsSync(tracePath) ? fs.readFileSync(tracePath, 'utf8').trimEnd().split('\n') : [];
  return {
    status: run.status, stderr: String(run.stderr), trace, framesDir: path.join(scratch, 'frames'),
    remove() { fs.rmSync(scratch, { recursive: true, force: true }); },
  };
}

// The native PNG showing frame `number`: the last one written at or before it
// (only changed frames are written).
function nativeFramePng(framesDir, number) {
  const names = fs.readdirSync(framesDir).filter((n) => /^\d{6}\.png$/.test(n)).sort();
  let best = null;
  for (const name of names) if (Number(name.slice(0, 6)) <= number) best = name;
  if (!best) throw new Error('no native frame at or before ' + number);
  return fs.readFileSync(path.join(framesDir, best));
}

// A PNG decoded by the browser itself, as RGB bytes row after row.
async function pngRgb(page, png) {
  const rgb = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return window.testRgb(context.getImageData(0, 0, image.width, image.height));
  }, Buffer.from(png).toString('base64'));
  return fromPageRgb(rgb);
}

function fromPageRgb(rgb) { return { width: rgb.width, height: rgb.height, bytes: Buffer.from(rgb.bytes, 'base64') }; }

// How many pixels of the page's unscaled frame differ from the PNG, decoded
// by the browser itself; -1 when the sizes differ.
async function pixelsDifferentFromPng(page, png) {
  const expected = await pngRgb(page, png);
  const actual = fromPageRgb(await page.evaluate(() => {
    const source = window.tarnwick.source;
    return window.testRgb(source.getContext('2d').getImageData(0, 0, source.width, source.height));
  }));
  if (expected.width !== actual.width || expected.height !== actual.height) return -1;
  let different = 0;
  for (let i = 0; i < expected.bytes.length; i += 3) {
    if (expected.bytes.compare(actual.bytes, i, i + 3, i, i + 3) !== 0) different++;
  }
  return different;
}

module.exports = {
  sourceDir, pageDir, launchBrowser, servePage, browserAndPage, openPage, consoleLines, waitForEnd, runNative, nativeFramePng,
  pixelsDifferentFromPng, pngRgb,
};
