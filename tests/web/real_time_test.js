// Five seconds of the show at its own pace in the page: the refresh rate of
// the emulated VGA, the same frames as the native program, and a picture that
// fills the window and is drawn once for each changed picture; Esc does not
// end it.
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
  const drawsSince = await page.evaluate(() => performance.now());
  await new Promise((resolve) => setTimeout(resolve, kWatchMs));
  const seen = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const pixels = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] | pixels[i + 1] | pixels[i + 2]) lit++;
    return { draws: window.tarnwick.draws, frame: window.tarnwick.shownFrame, lit: lit / (pixels.length / 4) };
  });
  seen.drawsSince = drawsSince;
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

  await t.test('the picture fills the window and is drawn once for each new picture, no more', () => {
    assert.ok(seen.lit > 0.5, (100 * seen.lit).toFixed(1) + '% of the canvas lit');
    // The pictures that changed while it was watched (each frame's CRC against the one before).
    let changed = 0;
    for (let i = 1; i < frameLines.length; i++) {
      if (frameLines[i].t < seen.drawsSince) continue;
      if (JSON.parse(frameLines[i].text).crc !== JSON.parse(frameLines[i - 1].text).crc) changed++;
    }
    const draws = seen.draws - drawsAtStart;
    console.log('# ' + (100 * seen.lit).toFixed(1) + '% lit, ' + draws + ' draws for ' + changed + ' new pictures');
    assert.ok(draws <= changed + 2, draws + ' draws for ' + changed + ' new pictures');
    // At most one a browser's frame: a picture that came and went between two is not drawn.
    assert.ok(draws >= Math.min(changed, kWatchMs / 1000 * 30) * 0.5, draws + ' draws for ' + changed + ' new pictures');
  });

  await t.test('Esc does not end the show: the frames keep coming', async () => {
    await page.keyboard.press('Escape');
    const before = (await web.consoleLines(page)).length;
    await page.waitForFunction((n) => window.consoleLines.length > n + 30, { timeout: 10000, polling: 50 }, before);
    assert.equal(await page.evaluate(() => window.tarnwick.exitStatus), null);
    assert.ok(!(await web.consoleLines(page)).some((l) => l.text.includes('"event":"exit"')));
  });

  await t.test('the unscaled frame on the page equals the native PNG', async () => {
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.tarnwick.paused, { timeout: 10000, polling: 20 });
    const lines = (await web.consoleLines(page)).filter((l) => l.text.includes('"event":"frame"'));
    const last = JSON.parse(lines[lines.length - 1].text);
    assert.equal(last.mode, 'graphics');
    await page.waitForFunction((n) => window.tarnwick.shownFrame === n, { timeout: 10000 }, last.frame);
    assert.equal(await web.pixelsDifferentFromPng(page, web.nativeFramePng(native.framesDir, last.frame)), 0);
  });
});
