// The page's answers to a person: the error report of a missing picture that
// a key ends, the viewer's keys, and the options a page cannot have.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const web = require('./browser.js');

test('the page and its visitor', async (t) => {
  const { browser, url } = await web.browserAndPage(t);

  await t.test('a missing picture: the report on the page, a key ends it with status 1', async () => {
    // The native program's report for the same fault, from a copy of dat/ without it.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-missing-'));
    fs.cpSync(path.join(web.sourceDir, 'dat'), path.join(folder, 'dat'), { recursive: true });
    fs.rmSync(path.join(folder, 'dat', 'logo.bsv'));
    const native = web.runNative(['--fast'], { cwd: folder });
    native.remove();
    fs.rmSync(folder, { recursive: true, force: true });
    const report = native.trace.find((line) => line.includes('"event":"error"'));
    assert.ok(report, 'the native program reported the missing picture');

    const page = await web.openPage(browser, url + '?fast&trace', () => {
      window.Module = { onRuntimeInitialized() { window.Module.FS_unlink('/dat/logo.bsv'); } };
    });
    await page.waitForFunction(() => window.consoleLines.some((l) => l.text.includes('"event":"error"')),
      { timeout: 60000, polling: 100 });
    const lines = (await web.consoleLines(page)).map((l) => l.text);
    assert.equal(lines.find((line) => line.includes('"event":"error"')), report);

    // Waiting for the key: the report is on the page, the show has not ended.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const shown = await page.evaluate(() => ({
      message: document.getElementById('message').textContent, status: window.tarnwick.exitStatus,
    }));
    assert.equal(shown.status, null);
    const reportLine = 'tarnwick2d: dat/logo.bsv: ' + JSON.parse(report).message;
    assert.equal(shown.message, reportLine + '\nPress a key.');

    await page.keyboard.press('x');
    assert.equal(await web.waitForEnd(page, 10000), 1);
    const after = (await web.consoleLines(page)).map((l) => l.text);
    assert.match(after[after.length - 1], /^\{"event":"exit","status":1,/);
    assert.equal(await page.evaluate(() => document.getElementById('message').textContent), reportLine);
    await page.close();
  });

  await t.test('Space pauses and resumes the show; Esc neither ends nor stops it', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00&trace');
    const frames = async () => (await web.consoleLines(page)).filter((l) => l.text.includes('"event":"frame"')).length;
    await page.waitForFunction(() => window.tarnwick.shownFrame >= 20, { timeout: 30000, polling: 50 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.consoleLines.some((l) => l.text === '{"event":"pause"}'),
      { timeout: 10000, polling: 50 });
    const held = await frames();
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await frames(), held, 'no frames while paused');
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => window.consoleLines.filter((l) => l.text.includes('"event":"frame"')).length > n + 10,
      { timeout: 10000, polling: 50 }, held);
    // Esc is the key to leave fullscreen: in a page the show plays on.
    await page.keyboard.press('Escape');
    const after = await frames();
    await page.waitForFunction((n) => window.consoleLines.filter((l) => l.text.includes('"event":"frame"')).length > n + 50,
      { timeout: 10000, polling: 50 }, after);
    assert.equal(await page.evaluate(() => window.tarnwick.exitStatus), null, 'not ended');
    assert.ok(!(await web.consoleLines(page)).some((l) => l.text.includes('"event":"exit"')), 'no exit traced');
    await page.close();
  });

  await t.test('only the show\'s keys are taken from the browser', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00');
    await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 50 });
    await page.evaluate(() => {
      window.keysTaken = [];
      // Seen after the page's own listener, on the way back up.
      window.addEventListener('keydown', (event) => window.keysTaken.push([event.key, event.defaultPrevented]));
    });
    const cases = [
      // The browser's: reload, the address bar, the developer tools, focus, forms.
      ['F5', [], false], ['r', ['Control'], false], ['l', ['Control'], false], ['F12', [], false],
      ['Tab', [], false], ['Enter', [], false], ['Backspace', [], false], ['F5', ['Control'], false],
      // The show's and the viewer's.
      [' ', [], true], ['ArrowLeft', [], true], ['ArrowRight', [], true], ['PageDown', [], true],
      ['PageUp', [], true], ['Home', [], true], ['n', [], true], ['p', [], true], ['.', [], true],
      [',', [], true], ['<', [], true], ['>', [], true], ['?', [], true], ['F1', [], true], ['s', [], true],
    ];
    for (const [key, modifiers] of cases) {
      // Dispatched as the browser would deliver them, without the browser acting on them.
      await page.evaluate((k, m) => window.dispatchEvent(new KeyboardEvent('keydown', {
        key: k, ctrlKey: m.includes('Control'), bubbles: true, cancelable: true,
      })), key, modifiers);
    }
    const taken = await page.evaluate(() => window.keysTaken);
    assert.equal(taken.length, cases.length);
    cases.forEach(([key, modifiers, ours], i) => {
      assert.equal(taken[i][1], ours, (modifiers.length ? modifiers.join('+') + '+' : '') + key +
        (ours ? ' is the show\'s' : ' is the browser\'s'));
    });
    await page.close();
  });

  await t.test('a double-click, F11 and Alt+Enter each toggle fullscreen', async () => {
    const page = await web.openPage(browser, url + '?start-time=12:00:00');
    await page.waitForFunction(() => window.tarnwick.draws > 0, { timeout: 30000, polling: 50 });
    const toggles = [
      ['double-click', () => page.mouse.click(640, 480, { clickCount: 2 })],
      ['F11', () => page.keyboard.press('F11')],
      ['Alt+Enter', async () => {
        await page.keyboard.down('Alt');
        await page.keyboard.press('Enter');
        await page.keyboard.up('Alt');
      }],
    ];
    let full = false;
    for (const [name, toggle] of toggles) {
      await toggle();
      full = !full;
      await page.waitForFunction((want) => !!document.fullscreenElement === want, { timeout: 5000, polling: 50 }, full)
        .catch(() => assert.fail(name + ' did not turn fullscreen ' + (full ? 'on' : 'off')));
    }
    await page.close();
  });

  const refusals = [
    ['?record=show.mkv', '--record'],
    ['?frames=out', '--frames'],
    ['?display=window', '--display'],
    ['?fullscreen', '--fullscreen'],
    ['?colours=16', '--colours'],
    ['?terminal-graphics=sixel', '--terminal-graphics'],
    ['?record-rate=30', '--record-rate'],
    ['?fast&real-time', '--real-time'],
    ['?from=nowhere', "unknown section 'nowhere'"],
  ];
  for (const [query, named] of refusals) {
    await t.test('refuses ' + query, async () => {
      const page = await web.openPage(browser, url + query);
      assert.equal(await web.waitForEnd(page, 30000), 2);
      const message = await page.evaluate(() => document.getElementById('message').textContent);
      assert.ok(message.startsWith('tarnwick2d: ') && message.includes(named), message);
      assert.ok(message.endsWith("Try 'tarnwick2d --help'."), message);
      await page.close();
    });
  }
});
