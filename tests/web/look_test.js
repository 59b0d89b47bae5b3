// The picture on the page's screen, as a person sees it: sharp 4:3 as the
// program scales it, whichever way the page draws it. Screenshots of the
// page are read back through the browser's own PNG decoder.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./browser.js');

// From 3.4 s into the message its text holds still for 10 s: a still frame.
const kStill = '00:55.50';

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
  const png = Buffer.from(await page.screenshot({ type: 'png' })).toString('base64');
  const rgb = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { width: image.width, height: image.height, bytes: btoa(text) };
  }, png);
  return { width: rgb.width, height: rgb.height, bytes: Buffer.from(rgb.bytes, 'base64') };
}

// The program's sharp picture of the held frame at the picture's
// size, as RGB bytes, and where it lies on the screen.
async function programPicture(page) {
  const picture = await page.evaluate(() => {
    const p = window.tarnwick.picture;
    const rgba = window.tarnwick.sharpPicture(p.width, p.height);
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { ...p, bytes: btoa(text) };
  });
  return { ...picture, bytes: Buffer.from(picture.bytes, 'base64') };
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
      const seen = compareWithPicture(await screenshotRgb(page), await programPicture(page));
      console.log('# ' + c.what + ': ' + seen.different + ' pixels differ, by ' + seen.largest + ' at most');
      // The graphics processor mixes two pixels in floating point, the
      // program in 1/256ths: a level apart at most, and only where they mix.
      assert.ok(seen.largest <= (c.query ? 1 : 0), JSON.stringify(seen));
      await page.close();
    });
  }
});
