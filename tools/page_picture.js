// The README's picture of the page, made from the program's own frames: the
// built page in headless Chromium, paused in the tunnel with its control
// bar and status line showing, as a PNG.
//   node tools/page_picture.js PAGE_DIR OUT.png
// (puppeteer-core from tests/web's npm modules, Debian's chromium.)
'use strict';
const path = require('path');
const puppeteer = require(path.join(__dirname, '..', 'tests', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(__dirname, '..', 'web', 'serve.js'));

async function main() {
  const [pageDir, out] = process.argv.slice(2);
  if (!pageDir || !out) throw new Error('usage: node tools/page_picture.js PAGE_DIR OUT.png');
  const { server, url } = await serve(pageDir, 0);
  const args = ['--disable-gpu', '--no-first-run', '--window-size=800,600'];
  // Root cannot have Chromium's sandbox; this opens only our own local page.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, args, defaultViewport: { width: 800, height: 600 },
  });
  try {
    const page = await browser.newPage();
    await page.goto(url + '?start-time=12:00:00&t=00:40.00', { waitUntil: 'load', timeout: 60000 });
    await page.waitForFunction(() => window.tarnwick.draws > 0 && !window.tarnwick.introShown,
      { timeout: 30000, polling: 50 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.tarnwick.paused && window.tarnwick.overlayText !== '',
      { timeout: 10000, polling: 20 });
    // The pointer over the seek bar's tunnel mark: its name shows.
    const mark = await page.evaluate(() => {
      const box = document.getElementById('seek').getBoundingClientRect();
      const tunnel = window.tarnwick.show.sections.find((s) => s[0] === 'tunnel')[1];
      return { x: box.left + box.width * tunnel / window.tarnwick.show.frames, y: box.top + box.height / 2 };
    });
    await page.mouse.move(mark.x, mark.y);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error('page_picture.js: ' + error.message);
  process.exit(1);
});
