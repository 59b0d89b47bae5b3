// Every viewer key in the page, end to end: the trace marks each pause,
// resume and seek, every frame shown is the unbroken show's frame of that
// number, and the status line is set over the picture while paused and for
// 2 s after a seek, never into the frame or the canvas.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./browser.js');

const kSkipFrames = 350;  // 5 s of refreshes
const kAfterSeekMs = 2000;

// The page's console since `from`: its trace, parsed.
async function traceSince(page, from) {
  return (await web.consoleLines(page)).slice(from).map((l) => ({ t: l.t, ...JSON.parse(l.text) }));
}

// Waits for the first event after console line `from` that `wanted` accepts,
// and gives it with its index among the console lines.
async function waitForEvent(page, from, wanted, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const events = await traceSince(page, from);
    const at = events.findIndex(wanted);
    if (at >= 0) return { ...events[at], index: from + at };
    if (Date.now() > deadline) assert.fail('no ' + what + ' in the trace; after line ' + from + ': ' +
      JSON.stringify(events.slice(-5)));
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// How many pixels of the screen canvas differ from the frame scaled sharp
// to its size, as the page draws it without the viewer's lines.
async function pixelsOverTheFrame(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const expected = window.tarnwick.sharpPicture();
    const actual = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    if (expected.length !== actual.length) return -1;
    let different = 0;
    for (let i = 0; i < actual.length; i += 4) {
      if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
        different++;
      }
    }
    return different;
  });
}

// The status line's box on the page, in CSS pixels, and the picture's.
async function statusPlace(page) {
  return page.evaluate(() => {
    const box = document.getElementById('status').getBoundingClientRect();
    const picture = document.getElementById('screen').getBoundingClientRect();
    const style = getComputedStyle(document.getElementById('status'));
    const bar = document.getElementById('bar');
    const barTop = bar.classList.contains('hidden') ? Infinity : bar.getBoundingClientRect().top;
    return { barTop: barTop, left: box.left, bottom: box.bottom, width: box.width, height: box.height, shown: style.display !== 'none',
      fontSize: parseFloat(style.fontSize), picture: { left: picture.left, bottom: picture.bottom, width: picture.width } };
  });
}

test('the viewer\'s keys in the page', async (t) => {
  const native = web.runNative(['--fast', '--start-time=12:00:00', '--to=00:07.00'], { frames: true });
  const unbroken = web.runNative(['--fast', '--start-time=12:00:00']);
  const { browser, url } = await web.browserAndPage(t, [native, unbroken]);
  assert.equal(native.status, 0, native.stderr);
  assert.equal(unbroken.status, 0, unbroken.stderr);
  const unbrokenFrames = new Map();
  const sectionStarts = [];
  for (const line of unbroken.trace) {
    const event = JSON.parse(line);
    if (event.event === 'frame') unbrokenFrames.set(event.frame, line);
    if (event.event === 'section') sectionStarts.push(event.frame);
  }
  const nextSection = (frame) => sectionStarts.find((s) => s > frame);
  const previousSection = (frame) => {
    const current = sectionStarts.filter((s) => s <= frame);
    return current.length >= 2 ? current[current.length - 2] : 0;
  };

  const page = await web.openPage(browser, url + '?start-time=12:00:00&trace');
  await page.waitForFunction(() => window.tarnwick.shownFrame >= 20, { timeout: 30000, polling: 50 });
  let line = 0;

  // The key, then the seek it makes: to `target` (a function of the frame
  // shown when it came), and the frame shown next is that one.
  async function seekWith(key, target, why) {
    await page.keyboard.press(key);
    const seek = await waitForEvent(page, line, (e) => e.event === 'seek', 'seek after ' + key);
    const before = (await traceSince(page, line)).slice(0, seek.index - line).filter((e) => e.event === 'frame');
    const from = before.length ? before[before.length - 1].frame : held.last;
    assert.equal(seek.frame, target(from), key + ' from frame ' + from + ': ' + why);
    const shown = await waitForEvent(page, seek.index + 1, (e) => e.event === 'frame', 'frame after the seek');
    assert.equal(shown.frame, seek.frame, key + ': the frame shown after the seek');
    held.last = shown.frame;
    line = shown.index + 1;
    return seek;
  }
  const held = { last: -1 };

  await t.test('Space pauses; the status line is over the picture, the frame under it clean', async () => {
    await page.keyboard.press('Space');
    const pause = await waitForEvent(page, line, (e) => e.event === 'pause', 'pause');
    const frames = (await traceSince(page, 0)).slice(0, pause.index).filter((e) => e.event === 'frame');
    held.frame = frames[frames.length - 1].frame;
    held.last = held.frame;
    line = pause.index + 1;
    assert.ok(held.frame < 400, 'paused in the opening picture, at ' + held.frame);
    await page.waitForFunction((n) => window.tarnwick.overlayText.includes('frame ' + n) &&
      window.tarnwick.shownFrame === n, { timeout: 10000, polling: 20 }, held.frame);
    const text = await page.evaluate(() => window.tarnwick.overlayText);
    assert.match(text, /^ paused {2}opening {2}00:00\.\d\d \/ 01:43\.\d\d {2}frame \d+ .*Space pause/);
    assert.equal(text.split('\n').length, 1);
    assert.equal(await page.evaluate(() => document.getElementById('status').textContent), text);
    // Along the bottom of the picture (above the bar, which shows while
    // paused), set in type of at least 12 px.
    const place = await statusPlace(page);
    assert.ok(place.shown && place.height > 0, JSON.stringify(place));
    assert.ok(Math.abs(place.left - place.picture.left) < 1, JSON.stringify(place));
    assert.ok(Math.abs(place.bottom - Math.min(place.picture.bottom, place.barTop)) < 1, JSON.stringify(place));
    assert.ok(place.width <= place.picture.width + 1, JSON.stringify(place));
    assert.ok(place.fontSize >= 12, JSON.stringify(place));
    // On one line: the type fits the line to the picture, or the line is
    // shortened to what fits (a second line would cover more of it).
    assert.ok(place.height < 2 * place.fontSize, 'one line high: ' + JSON.stringify(place));
    // Neither the canvas nor the frame itself, which the tests compare, has any of it.
    assert.equal(await pixelsOverTheFrame(page), 0);
    assert.equal(await web.pixelsDifferentFromPng(page, web.nativeFramePng(native.framesDir, held.frame)), 0);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const still = (await traceSince(page, line)).filter((e) => e.event === 'frame');
    assert.deepEqual(still, [], 'no frames while paused');
  });

  await t.test('while paused, . shows the next refresh and , the previous one', async () => {
    for (const step of [1, 2]) {
      await page.keyboard.press('.');
      const next = await waitForEvent(page, line, (e) => e.event === 'frame', 'frame after .');
      assert.equal(next.frame, held.frame + step);
      line = next.index + 1;
      held.last = next.frame;
    }
    await seekWith(',', (from) => from - 1, 'the previous refresh');
    assert.equal(held.last, held.frame + 1);
    // The status line follows the frame on the screen.
    await page.waitForFunction((n) => window.tarnwick.overlayText.includes('frame ' + n + ' '),
      { timeout: 10000, polling: 20 }, held.last);
  });

  await t.test('? and F1 show the keys over the picture, and take them away', async () => {
    for (const key of ['?', 'F1']) {
      await page.keyboard.press(key);
      await page.waitForFunction(() => window.tarnwick.overlayText.split('\n').length > 8,
        { timeout: 10000, polling: 20 });
      const text = await page.evaluate(() => window.tarnwick.overlayText);
      assert.match(text, /^ Space +pause and resume/, key);
      assert.match(text, /Page Down, n +the next section/, key);
      assert.match(text.split('\n').pop(), /^ paused /, key + ': the status line under them');
      await page.keyboard.press(key);
      await page.waitForFunction(() => window.tarnwick.overlayText.split('\n').length === 1,
        { timeout: 10000, polling: 20 });
    }
    const events = (await traceSince(page, line)).filter((e) => e.event !== 'frame');
    assert.deepEqual(events, [], 'the keys are no seek, pause or resume');
  });

  await t.test('Space resumes from the frame held; the status line goes', async () => {
    await page.keyboard.press('Space');
    const resume = await waitForEvent(page, line, (e) => e.event === 'resume', 'resume');
    const next = await waitForEvent(page, resume.index + 1, (e) => e.event === 'frame', 'frame after resuming');
    assert.equal(next.frame, held.last + 1);
    line = next.index + 1;
    await page.waitForFunction(() => window.tarnwick.overlayText === '', { timeout: 10000, polling: 20 });
    assert.equal((await statusPlace(page)).shown, false);
  });

  await t.test('Right and Left go 5 s on and back', async () => {
    await seekWith('ArrowRight', (from) => from + kSkipFrames, '5 s on');
    // Shown while the show plays on after a seek, not paused.
    await page.waitForFunction(() => / frame \d+ /.test(window.tarnwick.overlayText) &&
      !window.tarnwick.overlayText.includes('paused'), { timeout: 10000, polling: 20 });
    await seekWith('ArrowLeft', (from) => Math.max(0, from - kSkipFrames), '5 s back');
  });

  await t.test('n, Page Down, p and Page Up go to the sections\' first frames', async () => {
    await seekWith('n', nextSection, 'the next section');
    await seekWith('PageDown', nextSection, 'the next section');
    await seekWith('p', previousSection, 'the previous section');
    await seekWith('PageUp', previousSection, 'the previous section');
  });

  await t.test('Home goes to the start; the status line shows for 2 s, then the frame is clean', async () => {
    const seek = await seekWith('Home', () => 0, 'the start');
    await page.waitForFunction(() => window.tarnwick.overlayText !== '', { timeout: 10000, polling: 20 });
    await page.waitForFunction(() => window.tarnwick.overlayText === '', { timeout: 20000, polling: 20 });
    const gone = await page.evaluate(() => performance.now());
    assert.ok(gone - seek.t >= kAfterSeekMs - 50, 'gone ' + Math.round(gone - seek.t) + ' ms after the seek');
    assert.equal((await statusPlace(page)).shown, false);
    const playing = await waitForEvent(page, line, (e) => e.event === 'frame', 'frames after the status line went');
    assert.ok(playing.frame > 0);
  });

  await t.test('< and > change the speed, said in the status line; the frames stay the same', async () => {
    await page.keyboard.press('<');
    const slower = await waitForEvent(page, line, (e) => e.event === 'speed', 'speed after <');
    assert.equal(slower.speed, 0.5);
    await page.waitForFunction(() => / frame \d+ {2}1\/2x {3}Space/.test(window.tarnwick.overlayText),
      { timeout: 10000, polling: 20 });
    assert.equal(await page.evaluate(() => document.getElementById('speed').value), '2', 'the bar says 1/2x');
    await page.keyboard.press('>');
    const back = await waitForEvent(page, slower.index + 1, (e) => e.event === 'speed', 'speed after >');
    assert.equal(back.speed, 1);
    line = back.index + 1;
  });

  await t.test('every frame shown is the unbroken show\'s', async () => {
    const lines = (await web.consoleLines(page)).map((l) => l.text);
    const events = lines.map((text) => JSON.parse(text)).filter((e) => e.event !== 'frame' && e.event !== 'section');
    assert.deepEqual(events.map((e) => e.event),
      ['pause', 'seek', 'resume', 'seek', 'seek', 'seek', 'seek', 'seek', 'seek', 'seek', 'speed', 'speed']);
    let frames = 0;
    for (const text of lines) {
      const event = JSON.parse(text);
      if (event.event !== 'frame') continue;
      assert.equal(text, unbrokenFrames.get(event.frame), 'frame ' + event.frame);
      frames++;
    }
    assert.ok(frames > 100, frames + ' frames');
  });
});
