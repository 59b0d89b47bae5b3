// The page as a visitor meets it: the first view, the bar's seek bar and
// speed, a link to a moment, a phone's touch and layout, the end held with
// Play again, and the page installed and played offline. Every frame the
// page shows is compared, by its CRC in the page's trace, with the native
// program's unbroken --fast trace at the same frame number.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./browser.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's trace since console line `from`, parsed, each with its index.
async function traceSince(page, from) {
  return (await web.consoleLines(page)).slice(from).map((l, i) => ({ wall: l.t, index: from + i, ...JSON.parse(l.text) }));
}

async function waitForEvent(page, from, wanted, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = (await traceSince(page, from)).find(wanted);
    if (found) return found;
    if (Date.now() > deadline) assert.fail('no ' + what + ' in the trace after line ' + from);
    await sleep(20);
  }
}

// Every frame the page traced since `from` against the native trace.
async function assertFramesAsNative(page, from, native, what) {
  const frames = (await traceSince(page, from)).filter((e) => e.event === 'frame');
  for (const frame of frames) {
    assert.equal(frame.crc, native.crcs.get(frame.frame), what + ': frame ' + frame.frame);
  }
  return frames;
}

function nativeShow() {
  const run = web.runNative(['--fast', '--start-time=12:00:00']);
  const crcs = new Map();
  const frames = [];
  const sections = new Map();
  for (const line of run.trace) {
    const event = JSON.parse(line);
    if (event.event === 'frame') {
      crcs.set(event.frame, event.crc);
      frames.push(event);
    }
    if (event.event === 'section') sections.set(event.name, event.frame);
  }
  return { run, crcs, frames, sections };
}

test('the page as a player', async (t) => {
  const native = nativeShow();
  const { browser, url } = await web.browserAndPage(t, [native.run]);
  assert.equal(native.run.status, 0, native.run.stderr);

  await t.test('the first view says what this is and how to play it, then uncovers the picture', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00');
    const first = await page.evaluate(() => ({
      title: document.querySelector('#intro h1').textContent, by: document.querySelector('#intro .by').textContent,
      play: document.getElementById('start').getAttribute('aria-label'), hint: document.querySelector('#intro .hint').textContent,
    }));
    assert.equal(first.title, 'Tarnwick 2D');
    assert.equal(first.by, 'a demo by Morvex');
    assert.match(first.play, /^Play/);
    assert.match(first.hint, /Space pause/);
    await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 20 });
    const started = Date.now();
    await page.waitForFunction(() => getComputedStyle(document.getElementById('intro')).opacity === '0',
      { timeout: 5000, polling: 50 });
    assert.ok(Date.now() - started <= 3000, 'uncovered ' + (Date.now() - started) + ' ms after the first picture');
    // Nothing over the picture's middle takes the pointer any more.
    assert.equal(await page.evaluate(() => document.elementFromPoint(640, 480).id), 'screen');
    // Every control of the bar is named for a screen reader.
    const unnamed = await page.evaluate(() => Array.from(document.querySelectorAll('#bar button, #bar select, #seek'))
      .filter((e) => !e.getAttribute('aria-label')).map((e) => e.id));
    assert.deepEqual(unnamed, []);
    await page.close();
  });

  await t.test('a click on the seek bar at a section\'s mark shows that section\'s first frame', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace');
    await page.waitForFunction(() => window.tarnwick.shownFrame >= 10, { timeout: 30000, polling: 20 });
    let line = 0;
    // Forward to one not reached yet, back to an earlier one, forward again.
    for (const name of ['tunnel', 'logo', 'end-credits']) {
      const frame = native.sections.get(name);
      await page.mouse.move(600, 500);
      await page.mouse.move(620, 510);
      const at = await page.evaluate((f) => {
        const box = document.getElementById('seek').getBoundingClientRect();
        return { x: box.left + box.width * f / window.tarnwick.show.frames, y: box.top + box.height / 2 };
      }, frame);
      // Within a few pixels of the mark is on it.
      await page.mouse.click(Math.round(at.x) + 3, Math.round(at.y));
      const seek = await waitForEvent(page, line, (e) => e.event === 'seek', 'seek to ' + name);
      assert.equal(seek.frame, frame, name);
      const shown = await waitForEvent(page, seek.index + 1, (e) => e.event === 'frame', 'frame after the seek');
      assert.equal(shown.frame, frame, name + ': the frame shown');
      assert.equal(shown.crc, native.crcs.get(frame), name + ': its CRC');
      line = shown.index + 1;
    }
    await assertFramesAsNative(page, 0, native, 'after the seeks');
    await page.close();
  });

  await t.test('?t=00:40.00 and #t= start at the frame the trace has at that time', async () => {
    const expected = native.frames.filter((f) => f.t <= 40.0).pop();
    for (const address of ['?start-time=12:00:00&trace&t=00:40.00', '?start-time=12:00:00&trace#t=00:40.00']) {
      const page = await web.openPage(browser, url + address);
      const first = await waitForEvent(page, 0, (e) => e.event === 'frame', 'a frame');
      assert.equal(first.frame, expected.frame, address);
      assert.equal(first.crc, expected.crc, address);
      await page.close();
    }
  });

  await t.test('the link at this moment opens at the same frame', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&t=00:50.00');
    await page.waitForFunction(() => window.tarnwick.shownFrame > 0, { timeout: 30000, polling: 20 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.tarnwick.paused, { timeout: 10000, polling: 20 });
    await page.mouse.move(600, 500);
    await page.click('#link');
    const link = await page.evaluate(() => window.tarnwick.lastLink);
    const held = await page.evaluate(() => window.tarnwick.shownFrame);
    assert.match(link, /[?&]t=00:5\d\.\d\d$/, link);
    assert.match(link, /start-time=12:00:00/, 'the page\'s other options kept: ' + link);
    const again = await web.openPage(browser, link + '&trace');
    const first = await waitForEvent(again, 0, (e) => e.event === 'frame', 'a frame');
    assert.equal(first.frame, held, link);
    await page.close();
    await again.close();
  });

  await t.test('s and the bar\'s button save the sharp 4:3 picture as a PNG', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&t=00:40.00');
    await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 20 });
    await page.evaluate(() => {
      window.saved = [];
      // The download's link, caught instead of followed.
      HTMLAnchorElement.prototype.click = function () { window.saved.push({ href: this.href, name: this.download }); };
    });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.tarnwick.paused, { timeout: 10000, polling: 20 });
    await page.keyboard.press('s');
    await page.mouse.move(600, 500);
    await page.click('#shot');
    await page.waitForFunction(() => window.saved.length === 2, { timeout: 10000, polling: 20 });
    const shots = await page.evaluate(async () => Promise.all(window.saved.map(async (s) => {
      const bytes = new Uint8Array(await (await fetch(s.href)).arrayBuffer());
      const image = new Image();
      image.src = s.href;
      await image.decode();
      return { name: s.name, png: bytes[1] === 0x50 && bytes[2] === 0x4E && bytes[3] === 0x47, width: image.width,
        height: image.height };
    })));
    for (const shot of shots) {
      assert.match(shot.name, /^tarnwick2d-shot-00-4\d-\d\d\.png$/);
      assert.deepEqual([shot.png, shot.width, shot.height], [true, 1280, 960], shot.name);
    }
    await page.close();
  });

  await t.test('a hidden tab pauses the show, and it resumes where it was when shown again', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace');
    await page.waitForFunction(() => window.tarnwick.shownFrame >= 10, { timeout: 30000, polling: 20 });
    // As the browser tells a page its tab went to the background, and back.
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const pause = await waitForEvent(page, 0, (e) => e.event === 'pause', 'the pause when hidden');
    await sleep(300);
    await setHidden(false);
    const resume = await waitForEvent(page, pause.index + 1, (e) => e.event === 'resume', 'the resume when shown');
    const held = (await traceSince(page, 0)).filter((e) => e.event === 'frame' && e.index < pause.index).pop();
    const next = await waitForEvent(page, resume.index + 1, (e) => e.event === 'frame', 'a frame after it');
    assert.equal(next.frame, held.frame + 1, 'on from the frame held');
    await page.close();
  });

  await t.test('at 1/2x, 4 s of wall time show 2 s of the show, each frame the trace\'s', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace&t=00:36.00');
    await waitForEvent(page, 0, (e) => e.event === 'frame', 'a frame');
    await page.mouse.move(600, 500);
    await page.select('#speed', '2');
    const speed = await waitForEvent(page, 0, (e) => e.event === 'speed', 'the speed');
    assert.equal(speed.speed, 0.5);
    await sleep(4000);
    const frames = (await traceSince(page, speed.index + 1)).filter((e) => e.event === 'frame');
    const wall = (frames[frames.length - 1].wall - frames[0].wall) / 1000;
    const show = frames[frames.length - 1].t - frames[0].t;
    console.log('# ' + show.toFixed(2) + ' s of the show in ' + wall.toFixed(2) + ' s');
    assert.ok(wall > 3.5, wall + ' s watched');
    assert.ok(Math.abs(show / wall - 0.5) < 0.05, show.toFixed(3) + ' s of the show in ' + wall.toFixed(3) + ' s');
    await assertFramesAsNative(page, 0, native, 'at 1/2x');
    await page.close();
  });

  await t.test('the end holds the farewell with Play again, which plays from the start', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace&t=01:42.50');
    await page.waitForFunction(() => window.tarnwick.ended, { timeout: 30000, polling: 50 });
    assert.equal(await page.evaluate(() => window.tarnwick.exitStatus), null, 'the page\'s show never exits');
    assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), false);
    const line = (await web.consoleLines(page)).length;
    await page.click('#again');
    const seek = await waitForEvent(page, line, (e) => e.event === 'seek', 'the seek to the start');
    assert.equal(seek.frame, 0);
    const frames = await assertFramesAsNative(page, 0, native, 'played again');
    assert.equal(frames[frames.length - 1].frame < 7000, true);
    // Home after the end as well.
    await page.waitForFunction(() => !window.tarnwick.ended, { timeout: 10000, polling: 20 });
    await page.close();
  });

  await t.test('a phone upright: the picture across the top, a tap pauses, double taps seek, text >= 12 px', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace&t=00:10.00', null, {
      viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile',
    });
    await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 20 });
    const layout = await page.evaluate(() => {
      const picture = document.getElementById('screen').getBoundingClientRect();
      const bar = document.getElementById('bar').getBoundingClientRect();
      return { picture: { x: picture.x, y: picture.y, width: picture.width, height: picture.height }, barTop: bar.top };
    });
    assert.equal(layout.picture.x, 0);
    assert.equal(layout.picture.y, 0);
    assert.equal(layout.picture.width, 390, 'the picture spans the width');
    assert.ok(Math.abs(layout.picture.height - 292.5) < 1, JSON.stringify(layout));
    assert.ok(layout.barTop >= layout.picture.height - 1, 'the controls under the picture: ' + JSON.stringify(layout));

    // (Below the big button, which plays fullscreen while the title shows.)
    await page.touchscreen.tap(195, 260);
    const pause = await waitForEvent(page, 0, (e) => e.event === 'pause', 'the pause after a tap');
    const status = await page.evaluate(() => {
      const s = document.getElementById('status');
      return { size: parseFloat(getComputedStyle(s).fontSize), height: s.getBoundingClientRect().height, text: s.textContent };
    });
    assert.match(status.text, /paused/);
    assert.ok(status.size >= 12 && status.height >= 12, JSON.stringify(status));
    // Too narrow for the whole line even in 12 px type: shortened to fit on
    // one, the keys it names left out first.
    assert.ok(status.height < 2 * status.size, 'one line: ' + JSON.stringify(status));
    assert.match(status.text, /^ paused {2}\w+ {2}00:1\d\.\d\d \/ 01:43\.\d\d/);

    // Two quick taps on the right third: 5 s on, without a pause or resume.
    await page.touchscreen.tap(350, 140);
    await sleep(80);
    await page.touchscreen.tap(350, 140);
    const seek = await waitForEvent(page, pause.index + 1, (e) => e.event === 'seek', 'the seek after a double tap');
    const before = (await traceSince(page, 0)).filter((e) => e.event === 'frame' && e.index < seek.index).pop();
    assert.equal(seek.frame, before.frame + 350);
    assert.deepEqual((await traceSince(page, pause.index + 1)).filter((e) => e.event === 'pause' || e.event === 'resume'),
      [], 'a double tap is no pause');
    await assertFramesAsNative(page, 0, native, 'on the phone');
    await page.screenshot({ path: require('path').join(require('os').tmpdir(), 'tarnwick-phone.png') });
    await page.close();
  });

  await t.test('served: the manifest parses, the service worker registers, and the page plays offline', async () => {
    const { server, url: ownUrl } = await web.servePage();
    const page = await web.openPage(browser, ownUrl + '?start-time=12:00:00');
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const body = await (await fetch(link.href)).json();
      const icons = await Promise.all(body.icons.map(async (icon) => {
        const image = new Image();
        image.src = new URL(icon.src, link.href).href;
        await image.decode();
        return image.width + 'x' + image.height === icon.sizes;
      }));
      return { name: body.name, display: body.display, orientation: body.orientation, icons };
    });
    assert.deepEqual(manifest, { name: 'Tarnwick 2D', display: 'fullscreen', orientation: 'landscape', icons: [true, true] });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000, polling: 50 });
    // Stopped: nothing answers at its address any more.
    server.close();
    server.closeAllConnections();
    await sleep(200);
    await page.reload({ waitUntil: 'load', timeout: 60000 });
    await page.waitForFunction(() => window.tarnwick.shownFrame > 30, { timeout: 30000, polling: 50 });
    assert.equal(await page.evaluate(() => window.tarnwick.exitStatus), null);
    await page.close();
  });
});
