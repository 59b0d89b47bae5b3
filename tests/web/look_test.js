// The picture on the page's screen, as a person sees it: sharp 4:3 as the
// program scales it, whichever way the page draws it, and with ?look=crt
// the scanlines of the native window's CRT look. Screenshots of the page are
// read back through the browser's own PNG decoder; the native window's
// through ImageMagick's import under an Xvfb of the test's own.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('child_process');
const web = require('./browser.js');

// From 3.4 s into the message its text holds still for 10 s: a still frame.
const kStill = '00:55.50';
// 4.8 screen rows a source row at 1280x960: the lines repeat every 24 rows.
const kPeriod = 24;

// Pauses the page on its still frame, with nothing of the player over the
// picture (the bar, the status line and the title hidden by the test).
async function stillPage(browser, url, query, viewport) {
  const page = await web.openPage(browser, url + '?t=' + kStill + query);
  if (viewport) await page.setViewport(viewport);
  await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 50 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.tarnwick.paused, { timeout: 10000, polling: 50 });
  await page.addStyleTag({ content: '#bar, #status, #intro, #toast { visibility: hidden !important; }' });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page;
}

// The page's screenshot as RGB bytes, row after row.
async function screenshotRgb(page) {
  return web.pngRgb(page, await page.screenshot({ type: 'png' }));
}

// The program's sharp (or CRT) picture of the held frame at the picture's
// size, as RGB bytes, and where it lies on the screen.
async function programPicture(page, crt) {
  const picture = await page.evaluate((crt) => {
    const p = window.tarnwick.picture;
    const rgba = window.tarnwick.sharpPicture(p.width, p.height, crt);
    return { ...p, bytes: window.testRgb({ data: rgba, width: p.width, height: p.height }).bytes };
  }, crt);
  return { ...picture, bytes: Buffer.from(picture.bytes, 'base64') };
}

// Mean brightness of the rows of each phase of `period`.
function rowPhaseMeans(image, period) {
  const sums = new Array(period).fill(0), counts = new Array(period).fill(0);
  const rowBytes = 3 * image.width;
  for (let y = 0; y < image.height; y++) {
    let sum = 0;
    for (let i = y * rowBytes; i < (y + 1) * rowBytes; i++) sum += image.bytes[i];
    sums[y % period] += sum / rowBytes;
    counts[y % period]++;
  }
  return sums.map((s, i) => s / counts[i]);
}

// The largest difference of a channel between the screenshot and the
// program's picture, over the picture, and how many pixels differ at all.
function compareWithPicture(shot, picture) {
  let largest = 0, different = 0;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const s = 3 * ((picture.y + y) * shot.width + picture.x + x), p = 3 * (y * picture.width + x);
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(shot.bytes[s + c] - picture.bytes[p + c]));
      largest = Math.max(largest, d);
      if (d > 0) different++;
    }
  }
  return { largest, different };
}

test('the sharp picture on the screen is the program\'s, however the page draws it', async (t) => {
  const { browser, url } = await web.browserAndPage(t);
  // A picture whose width (and height) is a whole multiple of the frame's is
  // enlarged that way by the browser from a smaller canvas; the rest by the
  // program. WebGL (here the browser's software one, asked for) scales it in
  // its shader with the same formulas.
  const cases = [
    { what: '1280x960, whole in width', query: '', viewport: null, canvas: [320, 960] },
    { what: '1600x1200, whole in both', query: '', viewport: { width: 1600, height: 1200 }, canvas: [320, 200] },
    { what: '1000x700, whole in neither', query: '', viewport: { width: 1000, height: 700 }, canvas: [933, 700] },
    { what: '1280x960 through WebGL', query: '&drawing=webgl', viewport: null, canvas: [1280, 960] },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const page = await stillPage(browser, url, c.query, c.viewport);
      const drawn = await page.evaluate(() => ({
        drawing: window.tarnwick.drawing, canvas: [document.getElementById('screen').width, document.getElementById('screen').height],
      }));
      assert.equal(drawn.drawing, c.query ? 'webgl' : 'canvas');
      assert.deepEqual(drawn.canvas, c.canvas);
      const seen = compareWithPicture(await screenshotRgb(page), await programPicture(page, false));
      console.log('# ' + c.what + ': ' + seen.different + ' pixels differ, by ' + seen.largest + ' at most');
      // The graphics processor mixes two pixels in floating point, the
      // program in 1/256ths: a level apart at most, and only where they mix.
      assert.ok(seen.largest <= (c.query ? 1 : 0), JSON.stringify(seen));
      await page.close();
    });
  }
});

test('?look=crt draws scanlines that keep the picture\'s colours', async (t) => {
  const { browser, url } = await web.browserAndPage(t);
  const sharpPage = await stillPage(browser, url, '');
  const sharp = await screenshotRgb(sharpPage);
  await sharpPage.close();
  const crtPage = await stillPage(browser, url, '&look=crt');
  const crt = await screenshotRgb(crtPage);

  await t.test('gap rows darker than beam rows', () => {
    const seen = rowPhaseMeans(crt, kPeriod);
    const flat = rowPhaseMeans(sharp, kPeriod);
    console.log('# brightness by row phase: ' + seen.map((v) => v.toFixed(1)).join(' '));
    assert.ok(Math.min(...seen) < 0.75 * Math.max(...seen), 'no scanlines: ' + seen.map((v) => v.toFixed(1)).join(' '));
    assert.ok(Math.min(...flat) > 0.9 * Math.max(...flat), 'lines in the sharp picture: ' + flat.join(' '));
  });

  await t.test('every band of whole lines keeps its mean colour', () => {
    // Bands of 24 screen rows (five source rows): the beam's brightness
    // moves light within a band, never out of it.
    let worst = 0;
    for (let top = 0; top + kPeriod <= crt.height; top += kPeriod) {
      for (let channel = 0; channel < 3; channel++) {
        let a = 0, b = 0;
        for (let i = top * 3 * crt.width + channel; i < (top + kPeriod) * 3 * crt.width; i += 3) {
          a += crt.bytes[i];
          b += sharp.bytes[i];
        }
        worst = Math.max(worst, Math.abs(a - b) / (kPeriod * crt.width));
      }
    }
    console.log('# the largest change of a band\'s mean: ' + worst.toFixed(2));
    assert.ok(worst < 2, 'a band\'s mean moved by ' + worst.toFixed(2));
  });

  await t.test('the screen shows the program\'s CRT picture', async () => {
    const seen = compareWithPicture(crt, await programPicture(crtPage, true));
    assert.equal(seen.largest, 0, JSON.stringify(seen));
  });

  await t.test('WebGL draws the same look', async () => {
    const glPage = await stillPage(browser, url, '&look=crt&drawing=webgl');
    assert.equal(await glPage.evaluate(() => window.tarnwick.drawing), 'webgl');
    const seen = compareWithPicture(await screenshotRgb(glPage), await programPicture(crtPage, true));
    console.log('# WebGL against the program: ' + seen.different + ' pixels differ, by ' + seen.largest + ' at most');
    // Floating point against the program's 16-bit lanes.
    assert.ok(seen.largest <= 2, JSON.stringify(seen));
    await glPage.close();
  });

  await t.test('the bar\'s button turns the look off and on', async () => {
    await crtPage.evaluate(() => document.getElementById('look').click());
    assert.equal(await crtPage.evaluate(() => window.tarnwick.look), 'sharp');
    assert.equal(await crtPage.$eval('#look', (b) => b.getAttribute('aria-pressed')), 'false');
    await crtPage.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(compareWithPicture(await screenshotRgb(crtPage), await programPicture(crtPage, false)).largest, 0);
    await crtPage.evaluate(() => document.getElementById('look').click());
    assert.equal(await crtPage.$eval('#look', (b) => b.getAttribute('aria-pressed')), 'true');
  });
  await crtPage.close();
});

test('?look=crt changes neither the frames nor the trace', async (t) => {
  const native = web.runNative(['--fast', '--from=tunnel', '--to=message']);
  const { browser, url } = await web.browserAndPage(t, [native]);
  assert.equal(native.status, 0, native.stderr);
  const page = await web.openPage(browser, url + '?fast&look=crt&from=tunnel&to=message&trace');
  assert.equal(await web.waitForEnd(page, 120000), 0);
  assert.deepEqual((await web.consoleLines(page)).map((l) => l.text), native.trace);
  await page.close();
});

// The native window with --look=crt in an X server of the test's own.
async function nativeWindowShot(t, args, settleMs) {
  for (const tool of ['Xvfb', 'xdotool', 'xwininfo', 'import']) {
    assert.equal(spawnSync('sh', ['-c', 'command -v ' + tool]).status, 0, tool + ' is not installed: scripts/install-deps --test');
  }
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    server.stdout.on('data', (data) => {
      out += data;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(':' + out.trim());
      }
    });
  });
  const environment = { ...process.env, DISPLAY: display };
  delete environment.WAYLAND_DISPLAY;
  const program = spawn(process.env.TARNWICK_BINARY, args, { cwd: web.sourceDir, env: environment, stdio: 'ignore' });
  t.after(() => {
    program.kill('SIGTERM');
    server.kill('SIGTERM');
  });
  const x = (command) => spawnSync(command[0], command.slice(1), { env: environment, maxBuffer: 64 << 20 });
  let id = '';
  for (const deadline = Date.now() + 30000; !id && Date.now() < deadline;) {
    const found = String(x(['xdotool', 'search', '--all', '--pid', String(program.pid), '--name', '^Tarnwick 2D']).stdout)
      .split('\n')[0];
    if (found && String(x(['xwininfo', '-id', found]).stdout).includes('Map State: IsViewable')) id = found;
    else await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(id, 'no window');
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  const info = String(x(['xwininfo', '-id', id]).stdout);
  const width = Number(/Width: (\d+)/.exec(info)[1]), height = Number(/Height: (\d+)/.exec(info)[1]);
  return { width, height, bytes: x(['import', '-window', id, '-depth', '8', 'rgb:-']).stdout };
}

test('the page\'s CRT look is the native window\'s', async (t) => {
  const { browser, url } = await web.browserAndPage(t);
  // The window opens at 1280x960 on this screen and plays the message from
  // its start: 7 s on, its text holds still.
  const window = await nativeWindowShot(t, ['--look=crt', '--from=message'], 7000);
  assert.deepEqual([window.width, window.height], [1280, 960]);
  assert.equal(window.bytes.length, 1280 * 960 * 3);
  const page = await stillPage(browser, url, '&look=crt');
  const shot = await screenshotRgb(page);
  const seen = rowPhaseMeans(shot, kPeriod), expected = rowPhaseMeans(window, kPeriod);
  const high = Math.max(...expected);
  console.log('# row phases, page: ' + seen.map((v) => v.toFixed(1)).join(' '));
  console.log('# row phases, window: ' + expected.map((v) => v.toFixed(1)).join(' '));
  const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
  let together = 0, seenSpread = 0, expectedSpread = 0;
  for (let phase = 0; phase < kPeriod; phase++) {
    assert.ok(Math.abs(seen[phase] - expected[phase]) < 0.05 * high,
      'row phase ' + phase + ': page ' + seen[phase].toFixed(2) + ', window ' + expected[phase].toFixed(2));
    together += (seen[phase] - mean(seen)) * (expected[phase] - mean(expected));
    seenSpread += (seen[phase] - mean(seen)) ** 2;
    expectedSpread += (expected[phase] - mean(expected)) ** 2;
  }
  assert.ok(together / Math.sqrt(seenSpread * expectedSpread) > 0.98, 'not the same lines');
  assert.ok(Math.abs(mean(seen) - mean(expected)) < 1, mean(seen) + ' against ' + mean(expected));
});
