// Five seconds of the show at its own pace in the page: the refresh rate of
// the emulated VGA, the same frames as the native program, and a picture that
// fills the window and is drawn at the browser's frame rate; Esc ends it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./browser.js');

const kRefreshHz = 70.086;
const kWatchMs = 5000;

test('five seconds in real time', async (t) => {
  const native = web.runNative(['--fast', '--start-time=12:00:00'], { frames: true });
  const { browser, url } = await web.browserAndPage(t, [native]);
  assert.equal(native.status, 0, native.stderr);
  const nativeFrames = new Map();
  for (const line of native.trace) {
    const event = JSON.parse(line);
    if (event.event === 'frame') nativeFrames.set(event.frame, line);
  }

  const page = await web.openPage(browser, url + '?start-time=12:00:00&trace');
  await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000 });
  const drawsAtStart = await page.evaluate(() => window.tarnwick.draws);
  await new Promise((resolve) => setTimeout(resolve, kWatchMs));
  const seen = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const pixels = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] | pixels[i + 1] | pixels[i + 2]) lit++;
    return { draws: window.tarnwick.draws, frame: window.tarnwick.shownFrame, lit: lit / (pixels.length / 4) };
  });
  const frameLines = (await web.consoleLines(page)).filter((l) => l.text.includes('"event":"frame"'));

  await t.test('refreshes at the VGA rate, within 1%', () => {
    const first = JSON.parse(frameLines[0].text).frame;
    const last = JSON.parse(frameLines[frameLines.length - 1].text).frame;
    const seconds = (frameLines[frameLines.length - 1].t - frameLines[0].t) / 1000;
    const hz = (last - first) / seconds;
    console.log('# refresh rate ' + hz.toFixed(3) + ' Hz');
    assert.ok(Math.abs(hz / kRefreshHz - 1) < 0.01, hz.toFixed(3) + ' Hz');
  });

  await t.test('every frame as the native program traced it', () => {
    assert.ok(frameLines.length > 300, frameLines.length + ' frames');
    for (const line of frameLines) {
      const number = JSON.parse(line.text).frame;
      assert.equal(line.text, nativeFrames.get(number), 'frame ' + number);
    }
  });

  await t.test('the picture fills the window and is drawn at the browser\'s rate', () => {
    assert.ok(seen.lit > 0.5, (100 * seen.lit).toFixed(1) + '% of the canvas lit');
    const perSecond = (seen.draws - drawsAtStart) / (kWatchMs / 1000);
    console.log('# ' + (100 * seen.lit).toFixed(1) + '% lit, ' + perSecond.toFixed(1) + ' draws a second');
    assert.ok(perSecond >= 50, perSecond.toFixed(1) + ' draws a second');
  });

  await t.test('Esc ends the show with status 0', async () => {
    await page.keyboard.press('Escape');
    assert.equal(await web.waitForEnd(page, 10000), 0);
    const lines = (await web.consoleLines(page)).map((l) => l.text);
    assert.match(lines[lines.length - 1], /^\{"event":"exit","status":0,/);
  });

  await t.test('the unscaled frame left on the page equals the native PNG', async () => {
    const lines = (await web.consoleLines(page)).filter((l) => l.text.includes('"event":"frame"'));
    const last = JSON.parse(lines[lines.length - 1].text);
    assert.equal(last.mode, 'graphics');
    await page.waitForFunction((n) => window.tarnwick.shownFrame === n, { timeout: 10000 }, last.frame);
    assert.equal(await web.pixelsDifferentFromPng(page, web.nativeFramePng(native.framesDir, last.frame)), 0);
  });
});
