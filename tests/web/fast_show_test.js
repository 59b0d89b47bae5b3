// A whole unpaced show in the page gives the native program's trace, line for
// line, and ends on the native program's last frame; the single file does the
// same when opened from disk.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { pathToFileURL } = require('url');
const web = require('./browser.js');

const kShowTimeout = 120000;

test('the page plays the whole show as the native program does', async (t) => {
  const native = web.runNative(['--fast'], { frames: true });
  const { browser, url } = await web.browserAndPage(t, [native]);
  assert.equal(native.status, 0, native.stderr);

  await t.test('served, ?fast&trace: every line of the trace and the exit status', async () => {
    const page = await web.openPage(browser, url + '?fast&trace');
    assert.equal(await web.waitForEnd(page, kShowTimeout), 0);
    const lines = (await web.consoleLines(page)).map((l) => l.text);
    assert.equal(lines.length, native.trace.length);
    for (let i = 0; i < lines.length; i++) assert.equal(lines[i], native.trace[i], 'trace line ' + (i + 1));

    // The farewell stays on the page: the last frame, unscaled, as the native PNG.
    const last = JSON.parse(native.trace[native.trace.length - 2]);
    assert.equal(last.mode, 'text');
    await page.waitForFunction((n) => window.tarnwick.shownFrame === n, { timeout: 10000 }, last.frame);
    assert.equal(await web.pixelsDifferentFromPng(page, web.nativeFramePng(native.framesDir, last.frame)), 0);
    await page.close();
  });

  await t.test('?from=SECTION plays from there, and ?to ends a clip, as --from and --to do', async () => {
    for (const args of [['--from=tunnel'], ['--from=tunnel', '--to=message'], ['--to=00:30']]) {
      const from = web.runNative(['--fast', ...args]);
      assert.equal(from.status, 0, from.stderr);
      t.after(() => from.remove());
      const query = args.map((a) => a.slice(2)).join('&');
      const page = await web.openPage(browser, url + '?fast&' + query + '&trace');
      assert.equal(await web.waitForEnd(page, kShowTimeout), 0, query);
      const lines = (await web.consoleLines(page)).map((l) => l.text);
      assert.deepEqual(lines, from.trace, query);
      await page.close();
    }
  });

  await t.test('?to at or before where ?from begins, or past the end, is refused as --to is', async () => {
    for (const args of [['--from=tunnel', '--to=00:10'], ['--to=99:00']]) {
      const native = web.runNative(['--fast', ...args]);
      t.after(() => native.remove());
      assert.equal(native.status, 2, native.stderr);
      const query = args.map((a) => a.slice(2)).join('&');
      const page = await web.openPage(browser, url + '?fast&' + query);
      assert.equal(await web.waitForEnd(page, kShowTimeout), 2, query);
      const said = await page.evaluate(() => document.getElementById('message').textContent);
      assert.equal(said.split('\n')[0], native.stderr.split('\n')[0], query);
      await page.close();
    }
  });

  await t.test('the picture fills the window 4:3, or 8:5 with ?square-pixels', async () => {
    // The browser's window is 1280x960.
    const cases = [['?from=farewell&fast', { x: 0, y: 0, width: 1280, height: 960 }],
      ['?from=tunnel&fast&square-pixels', { x: 0, y: 80, width: 1280, height: 800 }]];
    for (const [query, picture] of cases) {
      const page = await web.openPage(browser, url + query);
      await page.waitForFunction(() => window.tarnwick.picture !== null, { timeout: 30000, polling: 50 });
      assert.deepEqual(await page.evaluate(() => window.tarnwick.picture), picture, query);
      await page.close();
    }
  });

  await t.test('tarnwick2d.html from file:// plays to its end', async () => {
    const file = pathToFileURL(path.join(web.pageDir, 'tarnwick2d.html')).href;
    const page = await web.openPage(browser, file + '?fast&trace');
    assert.equal(await web.waitForEnd(page, kShowTimeout), 0);
    const lines = (await web.consoleLines(page)).map((l) => l.text);
    assert.deepEqual(lines.slice(-3), native.trace.slice(-3));
    assert.equal(lines.length, native.trace.length);
    await page.close();
  });
});
