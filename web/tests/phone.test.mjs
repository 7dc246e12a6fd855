// The page on phones, tablets, and desktops zoomed in or with large fonts. Each screen gets its
// layout: the window exactly where it fits at 1× under a mouse, scaled up on a tablet, the phone
// layout elsewhere. On every one, both pages, the warning box and the menu are read at a size
// people can read, are large enough for a finger, lie whole in view, never overlap their rows
// and never scroll sideways. Then: a conversation by touch, turning the phone, the on-screen
// keyboard, the long press, and the window's own pictures at 1× unchanged.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { after, before, test } from 'node:test';
import {
  cliSession, emulateScreen, openBrowser, openPage, rowCount, transcript, transcriptRows, waitForRows,
  wcagFaults,
} from './browser.mjs';
import { referenceDir, windowPictures } from './window-picture.mjs';

let chromium;
let largeFonts; // a browser whose user asked for fonts of at least 24 px
before(async () => {
  chromium = await openBrowser();
  largeFonts = await openBrowser({ minimumFontSize: 24 });
});
after(async () => {
  await chromium?.close();
  await largeFonts?.close();
});

const phone = (width, height, scale) => ({ width, height, scale, touch: true });
// Browser zoom at 1280 × 800: the page sees a screen that many times smaller in CSS pixels, each
// of them that many device pixels.
const zoomed = (zoom) => ({ width: Math.round(1280 / zoom), height: Math.round(800 / zoom), scale: zoom, touch: false });
const kZooms = [1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4];

// layout: the one the page takes; text: the least size any text is read at on the screen, in CSS
// pixels times the zoom; target: the least width and height of every control a finger taps.
const kProfiles = [
  { name: '280 × 653 at 3×', screen: phone(280, 653, 3), layout: 'phone', text: 16, target: 48 },
  { name: '375 × 667 at 2×', screen: phone(375, 667, 2), layout: 'phone', text: 16, target: 48 },
  { name: '412 × 915 at 2.625×', screen: phone(412, 915, 2.625), layout: 'phone', text: 16, target: 48 },
  { name: '430 × 932 at 3×', screen: phone(430, 932, 3), layout: 'phone', text: 16, target: 48 },
  { name: '844 × 390 at 3×, turned', screen: phone(844, 390, 3), layout: 'phone', text: 16, target: 48 },
  // Scaled as one, the window's text is read at 14 px or more, its controls at least the 24 px
  // that WCAG 2.2 asks of a target.
  { name: 'tablet 768 × 1024 at 2×', screen: phone(768, 1024, 2), layout: 'window', text: 14, target: 24 },
  { name: 'tablet 1024 × 768 at 2×', screen: phone(1024, 768, 2), layout: 'window', text: 14, target: 24 },
  ...kZooms.map((zoom) => ({
    name: `1280 × 800 at ${zoom * 100} % zoom`, screen: zoomed(zoom), zoom,
    // The window while it fits at 1× with its margin, its text 11 px times the zoom.
    ...(800 / zoom >= 403 + 16 + 8 + 15
      ? { layout: 'window', text: 11 * zoom, exact: true, target: 0 }
      : { layout: 'phone', text: 16 * zoom, target: 48 }),
  })),
  { name: '1280 × 800, fonts of at least 24 px', screen: zoomed(1), fonts: 24, layout: 'phone', text: 24, target: 48 },
];

// What a person sees of the visible page (and of the menu or the message box when open): the
// text sizes on the screen, the controls' sizes, what lies outside the visible part of the screen
// even when scrolled to, what needed scrolling to, rows that overlap or are cut, text cut short,
// and how far anything scrolls sideways.
function survey(page, zoom = 1) {
  return page.evaluate((zoomFactor) => {
    const view = window.visualViewport;
    const area = {
      left: view.offsetLeft, top: view.offsetTop,
      right: view.offsetLeft + view.width, bottom: view.offsetTop + view.height,
    };
    const form = document.getElementById('Form1');
    const scale = form.getBoundingClientRect().width / form.offsetWidth;
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    const name = (e) => e.id || `${e.parentElement.id} > ${e.tagName.toLowerCase()}`;
    const inside = (r) => r.left >= area.left - 0.5 && r.top >= area.top - 0.5
      && r.right <= area.right + 0.5 && r.bottom <= area.bottom + 0.5;
    const dialog = document.getElementById('MessageDlg');
    const menu = document.getElementById('PopupMenu1');
    const chat = document.getElementById('chat');
    const pageShown = [...document.querySelectorAll('.page')].find((p) => !p.hidden);
    const welcome = pageShown.id === 'entrada';

    let boxes;
    let texts;
    let targets;
    if (dialog.open) {
      boxes = [dialog, ...dialog.querySelectorAll('.caption, #MessageDlg-text, button')];
      texts = [...dialog.querySelectorAll('.caption, #MessageDlg-text, button')];
      targets = [...dialog.querySelectorAll('button')];
    } else if (!menu.hidden) {
      boxes = [menu, ...menu.children];
      texts = [...menu.children];
      targets = [...menu.children];
    } else {
      const parts = [...pageShown.children].filter((e) => shown(e) && e.id !== 'Shape1');
      const notice = document.getElementById('notice');
      boxes = [...parts, ...(notice.textContent ? [notice] : [])];
      const box = chat.getBoundingClientRect();
      const rowsInView = [...chat.querySelectorAll('[role="option"]')].filter((row) => {
        const r = row.getBoundingClientRect();
        return r.bottom > box.top + 1 && r.top < box.bottom - 1;
      });
      texts = welcome ? [...pageShown.querySelectorAll('.label, button, input')] : [...rowsInView, ...parts.filter((e) => e.matches('button, input'))];
      texts = [...texts, ...(notice.textContent ? [notice] : [])].filter(shown);
      targets = welcome ? [...pageShown.querySelectorAll('button, input')]
        : [...pageShown.querySelectorAll('button, input'), ...(document.documentElement.dataset.layout === 'phone' ? rowsInView : [])];
    }

    const outside = [];
    const scrolledTo = [];
    for (const box of boxes) {
      if (!inside(box.getBoundingClientRect())) {
        box.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        (inside(box.getBoundingClientRect()) ? scrolledTo : outside).push(name(box));
      }
    }
    form.scrollTop = 0;

    const rows = [...chat.querySelectorAll('[role="option"]')].map((row) => row.getBoundingClientRect());
    const overlaps = [];
    for (let i = 1; i < rows.length; ++i) {
      if (rows[i].top < rows[i - 1].bottom - 0.5) {
        overlaps.push(i);
      }
    }
    const cut = [...document.querySelectorAll('.label, [role="option"]')].filter(shown).filter((e) => {
      const wrapped = getComputedStyle(e).whiteSpace !== 'pre'; // the window's rows are cut by design
      return e.scrollHeight > e.clientHeight + 1 || (wrapped && e.scrollWidth > e.clientWidth + 1);
    }).map((e) => `${name(e)}: ${e.textContent.slice(0, 40)}`);

    // Lines set closer than the text is tall are drawn over each other.
    const crowded = texts.filter((e) => {
      const style = getComputedStyle(e);
      return style.lineHeight !== 'normal' && Number.parseFloat(style.lineHeight) < Number.parseFloat(style.fontSize);
    }).map(name);

    const scroller = document.scrollingElement;
    window.scrollTo(500, 0);
    const sideways = Math.max(scroller.scrollWidth - scroller.clientWidth, window.scrollX,
      form.scrollWidth - form.clientWidth, chat.scrollWidth - chat.clientWidth);
    window.scrollTo(0, 0);

    // The newest line from its start, and whole unless it is taller than the list.
    const newest = chat.querySelector('[role="option"]:last-child')?.getBoundingClientRect();
    const list = chat.getBoundingClientRect();
    const shownWhole = (r) => r.bottom <= list.bottom + 0.5 || r.height > chat.clientHeight;
    return {
      layout: document.documentElement.dataset.layout,
      scale,
      texts: texts.map((e) => ({ id: name(e), size: Number.parseFloat(getComputedStyle(e).fontSize) * scale * zoomFactor })),
      targets: targets.map((e) => {
        const r = e.getBoundingClientRect();
        return { id: name(e), width: r.width, height: r.height };
      }),
      outside,
      scrolledTo,
      overlaps,
      cut,
      crowded,
      sideways,
      newestInView: welcome || !newest || (newest.top >= list.top - 0.5 && newest.top < list.bottom && shownWhole(newest)),
    };
  }, zoom);
}

function assertReadable(seen, profile, what) {
  const label = `${profile.name}, ${what}`;
  assert.equal(seen.layout, profile.layout, `${label}: the layout`);
  assert.ok(seen.texts.length > 0, `${label}: no text found`);
  const small = seen.texts.filter((t) => t.size < profile.text - 0.01);
  assert.deepEqual(small, [], `${label}: text under ${profile.text} px`);
  if (profile.exact) {
    assert.equal(seen.scale, 1, `${label}: the window at 1×`);
  }
  const tiny = seen.targets.filter((t) => t.width < profile.target - 0.01 || t.height < profile.target - 0.01);
  assert.deepEqual(tiny, [], `${label}: targets under ${profile.target} × ${profile.target}`);
  assert.deepEqual(seen.outside, [], `${label}: outside the visible part of the screen`);
  assert.deepEqual(seen.overlaps, [], `${label}: transcript rows overlap`);
  assert.deepEqual(seen.cut, [], `${label}: text cut short`);
  assert.deepEqual(seen.crowded, [], `${label}: lines closer than their text is tall`);
  assert.equal(seen.sideways, 0, `${label}: scrolls sideways`);
  assert.ok(seen.newestInView, `${label}: the newest line is out of view`);
}

// After a new layout the list scrolls to its newest line in a frame of its own, which a loaded
// machine may not have drawn yet: the survey is taken again until that line is in view, for up
// to five seconds, and the last one is what the assertions see.
async function surveyOnceScrolled(page) {
  const until = Date.now() + 5000;
  let seen = await survey(page);
  while (!seen.newestInView && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    seen = await survey(page);
  }
  return seen;
}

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

const kLongLine = `${'palavra '.repeat(30)}${'x'.repeat(300)} fim`;

test('every screen gets its layout, and both pages, the warning and the menu are readable, in reach and in view', async () => {
  const smallest = new Map(); // the least text on the screen at each zoom
  for (const profile of kProfiles) {
    const browser = profile.fonts ? largeFonts : chromium;
    const touch = profile.screen.touch;
    // A seed that is none: the notice under the window (or above the phone layout) says so.
    const { page } = await openPage(browser, '?seed=nenhuma&pause=0', { screen: profile.screen });
    const welcome = await survey(page, profile.zoom);
    assert.ok(welcome.texts.some((t) => t.id === 'notice'), `${profile.name}: the notice`);
    assertReadable(welcome, profile, 'welcome page');
    assert.deepEqual(await wcagFaults(page), [], `${profile.name}, welcome page: WCAG`);

    await (touch ? tap(page, '#Button1') : page.click('#Button1'));
    await page.waitForSelector('#MessageDlg[open]');
    assertReadable(await survey(page, profile.zoom), profile, 'warning box');
    await (touch ? tap(page, '#MessageDlg-ok') : page.click('#MessageDlg-ok'));

    await (touch ? tap(page, '#nome') : page.click('#nome'));
    await typeOnScreen(page, 'Ana');
    await waitForRows(page, 1);
    for (const line of ['Oi, doutora.', kLongLine, 'Tenho medo do meu pai.', 'Acho que trabalho demais.']) {
      const rowsBefore = await rowCount(page);
      await (touch ? tap(page, '#input') : page.click('#input'));
      await typeOnScreen(page, line);
      await waitForRows(page, rowsBefore + 2);
    }
    const session = await survey(page, profile.zoom);
    assertReadable(session, profile, 'conversation page');
    await page.focus('#chat');
    await page.keyboard.press('ArrowUp'); // a line chosen, in the list's colours
    assert.deepEqual(await wcagFaults(page), [], `${profile.name}, conversation page: WCAG`);
    await page.keyboard.press('End');
    smallest.set(profile.zoom, Math.min(...welcome.texts.map((t) => t.size), ...session.texts.map((t) => t.size)));

    const at = await centre(page, '#chat', 0.5, 0.5);
    if (touch) {
      await press(page, at);
    } else {
      await page.mouse.click(at.x, at.y, { button: 'right' });
    }
    assert.ok(await menuOpen(page), `${profile.name}: the menu opens`);
    assertReadable(await survey(page, profile.zoom), { ...profile, text: Math.min(profile.text, touch ? 16 : 11) }, 'menu');
    await page.keyboard.press('Escape');
    await page.close();
  }
  // Zooming in makes the text larger at every step.
  const sizes = kZooms.map((zoom) => smallest.get(zoom));
  for (let i = 1; i < sizes.length; ++i) {
    assert.ok(sizes[i] > sizes[i - 1], `text on the screen at zoom ${kZooms.join(', ')}: ${sizes.join(', ')}`);
  }
});

// Two PNG pictures, pixel for pixel: how many pixels differ.
async function differingPixels(a, b) {
  const page = await chromium.browser.newPage();
  try {
    return await page.evaluate(async (first, second) => {
      const pixels = async (base64) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        return { width: bitmap.width, height: bitmap.height, data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
      };
      const [x, y] = [await pixels(first), await pixels(second)];
      if (x.width !== y.width || x.height !== y.height) {
        return Infinity;
      }
      let differ = 0;
      for (let i = 0; i < x.data.length; i += 4) {
        if (x.data[i] !== y.data[i] || x.data[i + 1] !== y.data[i + 1] || x.data[i + 2] !== y.data[i + 2]
            || x.data[i + 3] !== y.data[i + 3]) {
          ++differ;
        }
      }
      return differ;
    }, a.toString('base64'), b.toString('base64'));
  } finally {
    await page.close();
  }
}

test('on a 1280 × 800 desktop at 1× the window is drawn exactly as before', async () => {
  const pictures = await windowPictures(chromium);
  for (const [name, picture] of Object.entries(pictures)) {
    const reference = await readFile(join(referenceDir, `${name}.png`));
    assert.equal(await differingPixels(picture, reference), 0, `${name}: pixels differ from reference/${name}.png`);
  }
});

test('a conversation by touch on a 375 × 667 phone: taps, the keyboard\'s Enter, a long press and a tap to save, as divanel-cli', async () => {
  const { page } = await openPage(chromium, '?seed=2718', { screen: phone(375, 667, 2) });
  assert.deepEqual(await page.$$eval('input', (boxes) => boxes.map((b) => [b.id, b.enterKeyHint])),
    [['nome', 'go'], ['input', 'send']]);

  await page.$eval('#nome', (box) => box.blur());
  await tap(page, '#nome');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nome');
  await page.keyboard.sendCharacter('Lúcia');
  await tap(page, '#Button1'); // starts the session as Enter does
  await waitForRows(page, 1);
  const lines = ['Oi, doutora.', 'Tenho medo do meu pai.', 'Não sei o que fazer', 'Acho que é o trabalho?', kLongLine];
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
  assert.ok(item.height >= 48 && item.width >= 48, `the item is ${item.width} × ${item.height}`);
  const download = chromium.nextDownload();
  await tap(page, '#Salvardilogo1');
  const saved = await download;
  assert.equal(saved.suggested, 'Lúcia.txt');
  assert.ok(saved.bytes.equals(cli.file), 'the download differs from divanel-cli --save');
  // No box has the focus, so no on-screen keyboard opens after saving.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chat');
  assert.equal(await menuOpen(page), false);
});

test('turning the phone lays the page out again, closes the menu, and the conversation goes on', async () => {
  const portrait = phone(390, 844, 3);
  const landscape = phone(844, 390, 3);
  const { page } = await openPage(chromium, '?seed=6&pause=0', { screen: portrait });
  await tap(page, '#nome');
  await typeOnScreen(page, 'Ana');
  await waitForRows(page, 1);
  for (const line of [kLongLine, 'Oi', kLongLine, 'Tenho medo.', kLongLine]) {
    const rowsBefore = await rowCount(page);
    await tap(page, '#input');
    await typeOnScreen(page, line);
    await waitForRows(page, rowsBefore + 2);
  }
  const profile = { name: 'turned', layout: 'phone', text: 16, target: 48 };
  await press(page, await centre(page, '#chat'));
  assert.ok(await menuOpen(page));
  await emulateScreen(page, landscape);
  await page.waitForFunction(() => document.getElementById('PopupMenu1').hidden, { timeout: 10_000 });
  await page.waitForFunction(() => document.getElementById('chat').getBoundingClientRect().width > 600);
  assertReadable(await surveyOnceScrolled(page), profile, 'turned');
  await tap(page, '#input');
  await typeOnScreen(page, 'Oi de novo');
  await waitForRows(page, 13);
  await press(page, await centre(page, '#chat'));
  assert.ok(await menuOpen(page));
  await emulateScreen(page, portrait);
  await page.waitForFunction(() => document.getElementById('PopupMenu1').hidden, { timeout: 10_000 });
  await page.waitForFunction(() => document.getElementById('chat').getBoundingClientRect().width < 390);
  assertReadable(await surveyOnceScrolled(page), profile, 'turned back');
  const cli = await cliSession({ name: 'Ana', seed: 6, lines: [kLongLine, 'Oi', kLongLine, 'Tenho medo.', kLongLine, 'Oi de novo'] });
  assert.deepEqual(await transcript(page), cli.lines);
});

test('while an on-screen keyboard covers part of the screen, what is typed in and its button stay in view', async () => {
  for (const [screen, keyboard] of [[phone(844, 390, 3), 210], [phone(390, 844, 3), 330],
    [phone(320, 480, 2), 260], [phone(1024, 768, 2), 320]]) {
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
    const { page } = await openPage(chromium, '?seed=8&pause=0', { screen, beforeLoad: keyboardOf });
    const named = `${screen.width} × ${screen.height}, a keyboard of ${keyboard} px`;
    const above = (selectors) => page.evaluate((list, covered) => {
      const bottom = window.innerHeight - covered;
      return list.filter((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return r.top < -0.5 || r.bottom > bottom + 0.5;
      });
    }, selectors, keyboard);
    for (const [box, selectors] of [['#nome', ['#nome']], ['#input', ['#input', '#Dizer']]]) {
      if (box === '#input') {
        await page.keyboard.press('Enter');
        await waitForRows(page, 1);
      }
      await tap(page, box);
      await page.evaluate((height) => window.showKeyboard(height), keyboard);
      await page.waitForFunction((list, covered) => list.every((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return r.top >= -0.5 && r.bottom <= window.innerHeight - covered + 0.5;
      }), { timeout: 10_000 }, selectors, keyboard).catch(() => {});
      assert.deepEqual(await above(selectors), [], `${named}: covered`);
      if (box === '#nome') {
        await page.keyboard.sendCharacter('Ana');
      } else if ((await page.evaluate(() => document.documentElement.dataset.layout)) === 'phone') {
        // Docked just above the keyboard, the newest line just above them.
        const docked = await page.evaluate((covered) => ({
          gap: window.innerHeight - covered - document.getElementById('input').getBoundingClientRect().bottom,
          newest: document.querySelector('#chat-rows > [role="option"]:last-child').getBoundingClientRect().bottom
            <= document.getElementById('chat').getBoundingClientRect().bottom + 0.5,
        }), keyboard);
        assert.ok(docked.gap >= 0 && docked.gap <= 9, `${named}: ${docked.gap} px between the box and the keyboard`);
        assert.ok(docked.newest, `${named}: the newest line is hidden`);
      }
      await page.evaluate(() => window.showKeyboard(0));
      await delay(50);
    }
    await page.close();
  }
});

test('only a long press without moving opens the menu; a tap chooses a line; a tap elsewhere closes it', async () => {
  const { page } = await openPage(chromium, '?seed=31&pause=0', { screen: phone(360, 640, 3) });
  await tap(page, '#nome');
  await typeOnScreen(page, 'Ana');
  await waitForRows(page, 1);
  for (let i = 0; i < 4; ++i) {
    await tap(page, '#input');
    await typeOnScreen(page, `linha ${i}`);
    await waitForRows(page, 3 + 2 * i);
  }
  const at = await centre(page, '#chat', 0.4, 0.3);

  const chosen = async () => (await transcriptRows(page)).findIndex((row) => row.chosen);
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
  await page.touchscreen.tap(4, 4); // outside the menu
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
  assert.deepEqual((await transcriptRows(page)).filter((r) => r.chosen).map((r) => r.text),
    [(await transcript(page)).at(-1)]);
  assert.equal(await menuOpen(page), false);
});
