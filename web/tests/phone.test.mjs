// The page on phones and small screens: the whole window fits every screen, scaled as one, and
// works by touch (taps, the on-screen keyboard's Enter, a long press for the transcript's menu).

import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';
import { after, before, test } from 'node:test';
import {
  cliSession, emulateScreen, openBrowser, openPage, transcript, waitForRows,
} from './browser.mjs';

let chromium;
before(async () => { chromium = await openBrowser(); });
after(async () => { await chromium?.close(); });

const kScreens = [
  { width: 320, height: 480, scale: 2, touch: true },
  { width: 360, height: 640, scale: 3, touch: true },
  { width: 390, height: 844, scale: 3, touch: true },
  { width: 844, height: 390, scale: 2, touch: true },
  { width: 1280, height: 800, scale: 1, touch: false },
];
const named = ({ width, height, scale }) => `${width} × ${height} at ${scale}×`;

// Where the window and each visible part of the named selectors lie, in the visual viewport's
// terms, and how far the document can be scrolled sideways.
function placement(page, selectors) {
  return page.evaluate((list) => {
    const view = window.visualViewport;
    const area = {
      left: view.offsetLeft, top: view.offsetTop,
      right: view.offsetLeft + view.width, bottom: view.offsetTop + view.height,
    };
    const parts = [];
    for (const selector of list) {
      for (const element of document.querySelectorAll(selector)) {
        const r = element.getBoundingClientRect();
        if (r.width > 0 && r.height > 0) {
          parts.push({ id: element.id || selector, left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        }
      }
    }
    const scroller = document.scrollingElement;
    window.scrollTo(500, 0);
    const scrolledSideways = window.scrollX;
    window.scrollTo(0, 0);
    const form = document.getElementById('Form1').getBoundingClientRect();
    return {
      area,
      parts,
      outside: parts.filter((p) => p.left < area.left - 0.5 || p.top < area.top - 0.5
        || p.right > area.right + 0.5 || p.bottom > area.bottom + 0.5).map((p) => p.id),
      sideways: Math.max(scroller.scrollWidth - scroller.clientWidth, scrolledSideways),
      form: { left: form.left, top: form.top, right: form.right, bottom: form.bottom, width: form.width, height: form.height },
      zoom: view.scale,
    };
  }, selectors);
}

// The window lies whole in view, scaled as one, as large as fits beside an 8-pixel margin,
// centred across, and never above 1×.
function assertFitted(where, screen, label) {
  const what = `${named(screen)}, ${label}`;
  assert.deepEqual(where.outside, [], `${what}: outside the visual viewport`);
  assert.equal(where.sideways, 0, `${what}: scrolls sideways`);
  const { form, area } = where;
  const scale = form.width / 568;
  assert.ok(Math.abs(form.height / 403 - scale) < 1e-3, `${what}: proportions ${form.width} × ${form.height}`);
  const margins = [form.left - area.left, area.right - form.right, form.top - area.top];
  assert.ok(Math.abs(margins[0] - margins[1]) <= 1, `${what}: not centred across (${margins})`);
  if (screen.width >= 568 + 16 && screen.height >= 403 + 16 + 8 + 13) { // the notice line below
    assert.equal(scale, 1, `${what}: the window fits at 1×`);
  } else {
    assert.ok(scale < 1, what);
    // One side is tight: across, or down (the notice line keeps its place under the window).
    const tight = Math.min(margins[0], margins[2]);
    assert.ok(tight >= 7.5 && tight <= 9, `${what}: scaled ${scale.toFixed(3)}, margins ${margins}`);
  }
}

const kWelcome = ['#Form1', '#entrada > :not([hidden])', '#notice'];
const kSession = ['#Form1', '#terapeuta > :not([hidden])', '#notice'];

async function centre(page, selector, dx = 0.5, dy = 0.5) {
  return page.$eval(selector, (e, fx, fy) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width * fx, y: r.top + r.height * fy };
  }, dx, dy);
}

async function tap(page, selector) {
  const { x, y } = await centre(page, selector);
  await page.touchscreen.tap(x, y);
}

// A finger held on the screen for that long, moving through the given points on the way.
async function press(page, { x, y }, { ms = 800, path = [] } = {}) {
  await page.touchscreen.touchStart(x, y);
  for (const point of path) {
    await page.touchscreen.touchMove(point.x, point.y);
  }
  await delay(ms);
  await page.touchscreen.touchEnd();
}

const menuOpen = (page) => page.$eval('#PopupMenu1', (m) => !m.hidden);

// What an on-screen keyboard does: the text arrives as input, not as key presses, then Enter.
async function typeOnScreen(page, text) {
  await page.keyboard.sendCharacter(text);
  await page.keyboard.press('Enter');
}

test('at every screen size, both pages, the warning box and the menu lie whole in view', async () => {
  for (const screen of kScreens) {
    const { page } = await openPage(chromium, '?seed=4', { screen });
    assertFitted(await placement(page, kWelcome), screen, 'welcome page');
    await (screen.touch ? tap(page, '#Button1') : page.click('#Button1'));
    await page.waitForSelector('#MessageDlg[open]');
    assertFitted(await placement(page, [...kWelcome, '#MessageDlg', '#MessageDlg-ok']), screen, 'warning box');
    const ok = await page.$eval('#MessageDlg-ok', (b) => b.getBoundingClientRect().height);
    assert.equal(ok, screen.touch ? 40 : 23, `${named(screen)}: the OK button's height`);
    await (screen.touch ? tap(page, '#MessageDlg-ok') : page.click('#MessageDlg-ok'));

    await page.$eval('#nome', (box) => box.focus());
    await typeOnScreen(page, 'Ana');
    await waitForRows(page, 1);
    assertFitted(await placement(page, kSession), screen, 'session page');
    // The menu opened near each corner of the transcript stays whole on the screen.
    for (const [fx, fy] of [[0.02, 0.1], [0.98, 0.1], [0.02, 0.9], [0.98, 0.9]]) {
      const at = await centre(page, '#chat', fx, fy);
      if (screen.touch) {
        await press(page, at);
      } else {
        await page.mouse.click(at.x, at.y, { button: 'right' });
      }
      assert.ok(await menuOpen(page), `${named(screen)}: the menu opens`);
      assertFitted(await placement(page, [...kSession, '#PopupMenu1', '#Salvardilogo1']), screen, `menu at ${fx}, ${fy}`);
      await page.keyboard.press('Escape');
    }
    await page.close();
    // The notice of a bad seed, two lines on a narrow screen, keeps the window in view.
    const noticed = await openPage(chromium, '?seed=abc', { screen });
    assert.notEqual(await noticed.page.$eval('#notice', (p) => p.textContent), '');
    assertFitted(await placement(noticed.page, kWelcome), screen, 'with the notice');
    await noticed.page.close();
  }
});

test('turning the phone re-fits the window, and the conversation goes on', async () => {
  const portrait = kScreens[2];
  const landscape = kScreens[3];
  const { page } = await openPage(chromium, '?seed=6', { screen: portrait });
  await tap(page, '#nome');
  await typeOnScreen(page, 'Ana');
  await waitForRows(page, 1);
  await emulateScreen(page, landscape);
  await page.waitForFunction(() => document.getElementById('Form1').getBoundingClientRect().height < 390);
  assertFitted(await placement(page, kSession), landscape, 'turned');
  await tap(page, '#input');
  await typeOnScreen(page, 'Oi');
  await waitForRows(page, 3);
  await emulateScreen(page, portrait);
  await page.waitForFunction(() => document.getElementById('Form1').getBoundingClientRect().width < 390);
  assertFitted(await placement(page, kSession), portrait, 'turned back');
  assert.equal((await transcript(page)).length, 3);
});

test('while an on-screen keyboard covers part of the screen, the box being typed in stays in view', async () => {
  for (const [screen, keyboard] of [[kScreens[3], 210], [kScreens[2], 330], [kScreens[0], 260]]) {
    // The visual viewport as a phone reports it while its keyboard is up: the layout stays, the
    // visible part loses the keyboard's height at the bottom.
    const keyboardOf = (page) => page.evaluateOnNewDocument(() => {
      const real = window.visualViewport;
      const visible = new EventTarget();
      let covered = 0;
      for (const [name, value] of Object.entries({
        offsetLeft: () => real.offsetLeft, offsetTop: () => real.offsetTop, pageLeft: () => real.pageLeft,
        pageTop: () => real.pageTop, width: () => real.width, height: () => real.height - covered,
        scale: () => real.scale,
      })) {
        Object.defineProperty(visible, name, { get: value });
      }
      Object.defineProperty(window, 'visualViewport', { value: visible });
      window.showKeyboard = (height) => {
        covered = height;
        visible.dispatchEvent(new Event('resize'));
      };
    });
    const { page } = await openPage(chromium, '?seed=8', { screen, beforeLoad: keyboardOf });
    const inView = async (selector) => {
      await delay(50);
      const where = await placement(page, [selector]);
      return where.outside;
    };
    for (const [box, selectors] of [['#nome', ['#nome']], ['#input', ['#input', '#Dizer']]]) {
      if (box === '#input') {
        await page.keyboard.press('Enter');
        await waitForRows(page, 1);
      }
      await tap(page, box);
      await page.evaluate((height) => window.showKeyboard(height), keyboard);
      for (const selector of selectors) {
        assert.deepEqual(await inView(selector), [], `${named(screen)}, keyboard of ${keyboard} px: ${selector}`);
      }
      if (box === '#nome') {
        await page.keyboard.sendCharacter('Ana');
      }
      await page.evaluate(() => window.showKeyboard(0));
      await delay(50);
      assertFitted(await placement(page, box === '#nome' ? kWelcome : kSession), screen, 'keyboard closed');
    }
    await page.close();
  }
});

test('a conversation by touch: taps, the on-screen keyboard\'s Enter, a long press and a tap to save, as divanel-cli', async () => {
  const screen = kScreens[0];
  const { page } = await openPage(chromium, '?seed=2718', { screen });
  assert.deepEqual(await page.$$eval('input', (boxes) => boxes.map((b) => [b.id, b.enterKeyHint])),
    [['nome', 'go'], ['input', 'send']]);

  await page.$eval('#nome', (box) => box.blur());
  await tap(page, '#nome');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nome');
  await page.keyboard.sendCharacter('Lúcia');
  await tap(page, '#Button1'); // starts the session as Enter does
  await waitForRows(page, 1);
  const lines = ['Oi, doutora.', 'Tenho medo do meu pai.', 'Não sei o que fazer', 'Acho que é o trabalho?'];
  for (const [i, line] of lines.entries()) {
    await tap(page, '#input');
    // The box takes the focus and the page neither zooms nor moves sideways.
    const state = await page.evaluate(() => ({
      focus: document.activeElement.id, zoom: visualViewport.scale, x: visualViewport.offsetLeft,
    }));
    assert.deepEqual(state, { focus: 'input', zoom: 1, x: 0 });
    if (i % 2 === 0) {
      await typeOnScreen(page, line);
    } else {
      await page.keyboard.sendCharacter(line);
      await page.waitForFunction(() => !document.getElementById('Dizer').disabled);
      await tap(page, '#Dizer');
    }
    await waitForRows(page, 3 + 2 * i);
  }
  const cli = await cliSession({ name: 'Lúcia', seed: '2718', lines });
  assert.deepEqual(await transcript(page), cli.lines);

  // A long press on the transcript opens the menu, its one item large enough for a finger,
  // away from the finger; a tap on it saves.
  await press(page, await centre(page, '#chat', 0.3, 0.5));
  assert.ok(await menuOpen(page));
  const item = await page.$eval('#Salvardilogo1', (e) => {
    const r = e.getBoundingClientRect();
    return { text: e.textContent, width: r.width, height: r.height };
  });
  assert.equal(item.text, 'Salvar diálogo');
  assert.ok(item.height >= 44 && item.width >= 44, `the item is ${item.width} × ${item.height}`);
  const download = chromium.nextDownload();
  await tap(page, '#Salvardilogo1');
  const saved = await download;
  assert.equal(saved.suggested, 'Lúcia.txt');
  assert.ok(saved.bytes.equals(cli.file), 'the download differs from divanel-cli --save');
  // No box has the focus, so no on-screen keyboard opens after saving.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chat');
  assert.equal(await menuOpen(page), false);
});

test('only a long press without moving opens the menu; a tap chooses a line; a tap elsewhere closes it', async () => {
  const { page } = await openPage(chromium, '?seed=31', { screen: kScreens[1] });
  await tap(page, '#nome');
  await typeOnScreen(page, 'Ana');
  await waitForRows(page, 1);
  for (let i = 0; i < 4; ++i) {
    await tap(page, '#input');
    await typeOnScreen(page, `linha ${i}`);
    await waitForRows(page, 3 + 2 * i);
  }
  const at = await centre(page, '#chat', 0.4, 0.3);

  const chosen = () => page.$$eval('#chat-rows > div', (rows) => rows.findIndex((r) => r.classList.contains('current')));
  await press(page, at, { ms: 200 }); // too short: a tap, which chooses the line under it
  assert.equal(await menuOpen(page), false);
  const tapped = await chosen();
  assert.ok(tapped >= 0);
  await press(page, at, { path: [1, 2, 3, 4].map((i) => ({ x: at.x, y: at.y + 12 * i })) }); // a scroll
  assert.equal(await menuOpen(page), false, 'a long press with movement opened the menu');
  await page.$eval('#chat', (chat) => { chat.scrollTop = chat.scrollHeight; });
  const steady = await centre(page, '#chat-rows > div:nth-last-child(2)');
  await press(page, steady, { path: [{ x: steady.x + 4, y: steady.y + 3 }] }); // a finger's tremble
  assert.ok(await menuOpen(page), 'a steady long press opened nothing');
  assert.equal(await chosen(), tapped, 'the long press or its lifting chose a line');
  await page.touchscreen.tap(4, 4); // outside the menu and the window
  assert.equal(await menuOpen(page), false);

  // Chromium's own long-press gesture, its timing and its lifting, opens the menu once.
  const client = await page.createCDPSession();
  await client.send('Input.synthesizeTapGesture', { x: at.x, y: at.y, duration: 900, tapCount: 1, gestureSourceType: 'touch' });
  assert.ok(await menuOpen(page));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'Salvardilogo1');
  await page.touchscreen.tap(4, 4);

  // A tap on a line makes it the current line.
  const row = await centre(page, '#chat-rows > div:last-child');
  await page.touchscreen.tap(row.x, row.y);
  assert.deepEqual(await page.$$eval('#chat-rows > div.current', (rows) => rows.map((r) => r.textContent)),
    [(await transcript(page)).at(-1)]);
  assert.equal(await menuOpen(page), false);
});
