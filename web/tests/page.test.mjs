// The page as the window: its file and requests, layout, keys, the warning, pastes, the seed,
// the transcript list, its menu and what a screen reader is told.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import {
  cliAcceptsSeed, cliPath, cliSession, openBrowser, openPage, pageUrl, say, startSession, transcript,
  waitForRows,
} from './browser.mjs';

let chromium;
before(async () => { chromium = await openBrowser(); });
after(async () => { await chromium?.close(); });

const active = (page) => page.evaluate(() => document.activeElement.id);

test('opens from its file offline, and every request it makes is file: or data:', async () => {
  const { page, requests } = await openPage(chromium, '?seed=3', { offline: true });
  await startSession(page, 'Ana');
  await say(page, 'Oi');
  assert.ok(requests.length > 0);
  assert.ok(requests[0].startsWith('file:'), requests[0]);
  const elsewhere = requests.filter((url) => !url.startsWith('file:') && !url.startsWith('data:'));
  assert.deepEqual(elsewhere, []);
  // Nothing in the file points anywhere but at itself.
  const addresses = await page.$$eval('[src], [href]', (all) => all.map((e) => e.src || e.href));
  assert.deepEqual(addresses.filter((url) => !url.startsWith('data:')), []);
});

test('lays both pages out as the window, with its texts, fonts and picture', async () => {
  const { page } = await openPage(chromium);
  // left, top, width, height in the window's client pixels
  const welcome = {
    Shape1: [0, 0, 568, 403], Label1: [0, 40, 569, 37], Label3: [0, 160, 569, 25],
    Label2: [184, 232, 177, 20], Label4: [8, 96, 553, 13], Label5: [8, 80, 553, 13],
    Label6: [8, 112, 553, 13], Button1: [184, 280, 177, 25], nome: [184, 256, 177, 21],
  };
  const session = {
    Image1: [0, 0, 568, 403], chat: [8, 272, 553, 97], Dizer: [472, 376, 89, 21],
    input: [8, 376, 457, 21],
  };
  const bounds = (ids) => page.evaluate((list) => {
    const form = document.getElementById('Form1').getBoundingClientRect();
    return Object.fromEntries(list.map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [id, [r.left - form.left, r.top - form.top, r.width, r.height]];
    }));
  }, ids);
  assert.deepEqual(await bounds(['Form1']).then((b) => b.Form1.slice(2)), [568, 403]);
  assert.deepEqual(await bounds(Object.keys(welcome)), welcome);
  const autoSized = await bounds(['Label7', 'Label8']);
  assert.deepEqual(autoSized.Label7.slice(0, 2), [32, 352]);
  assert.deepEqual(autoSized.Label8.slice(0, 2), [32, 368]);

  const version = execFileSync(cliPath, ['--version'], { encoding: 'utf8' }).match(/\d+(\.\d+)+/)[0];
  const texts = await page.$$eval('#entrada .label', (labels) => labels.map((l) => l.textContent));
  assert.deepEqual(texts, [
    'Divanel', 'Ao escrever, procure usar português correto (ortografia e pontuação).',
    'Qual é seu nome?', 'por Equipe Divanel', `Versão ${version}`, 'www.divanel.org.br',
    '*Este é um programa para fins de entretenimento.',
    'Não deve ser entendido como simulação ou substituição de um terapeuta real.',
  ]);
  assert.equal(await page.$eval('#Button1', (b) => b.textContent), 'Começar sessão');
  assert.equal(await page.title(), 'Divanel');

  const look = await page.evaluate(() => {
    const style = (id) => getComputedStyle(document.getElementById(id));
    const font = (id) => `${style(id).fontWeight} ${style(id).fontSize} ${style(id).fontFamily}`;
    return {
      fill: style('Shape1').backgroundColor,
      outline: `${style('Shape1').borderTopWidth} ${style('Shape1').borderTopStyle} ${style('Shape1').borderTopColor}`,
      fonts: ['Label1', 'Label3', 'Label2', 'Label4', 'nome', 'Button1'].map(font),
      faces: [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`).sort(),
    };
  });
  assert.deepEqual(look, {
    fill: 'rgb(254, 234, 207)',
    outline: '1px solid rgb(0, 0, 0)',
    fonts: ['700 32px "Divanel Sans", sans-serif', '700 16px "Divanel Sans", sans-serif',
      '700 16px "Divanel Sans", sans-serif', '400 11px "Divanel Sans", sans-serif',
      '400 11px "Divanel Sans", sans-serif', '400 11px "Divanel Sans", sans-serif'],
    faces: ['Divanel Sans 400 loaded', 'Divanel Sans 700 loaded'],
  });

  await startSession(page, 'Ana');
  assert.deepEqual(await bounds(Object.keys(session)), session);
  const picture = await page.$eval('#Image1 img', (img) => {
    const r = img.getBoundingClientRect();
    const frame = img.parentElement.getBoundingClientRect();
    return [r.left - frame.left, r.top - frame.top, img.naturalWidth, img.naturalHeight, r.width, r.height, img.complete];
  });
  assert.deepEqual(picture, [0, 0, 576, 437, 576, 437, true]);
});

test('the focus starts in the name box; Tab goes round each page in the window\'s order', async () => {
  const { page } = await openPage(chromium);
  assert.equal(await active(page), 'nome');
  const order = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
    order.push(await active(page));
  }
  assert.deepEqual(order, ['Button1', 'nome', 'Button1']);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await active(page), 'nome');

  await page.keyboard.press('Escape'); // no binding: nothing changes
  assert.equal(await active(page), 'nome');
  assert.equal(await page.$eval('#entrada', (p) => p.hidden), false);

  await startSession(page, 'Ana');
  assert.equal(await active(page), 'input');
  order.length = 0;
  for (let i = 0; i < 4; ++i) {
    await page.keyboard.press('Tab');
    order.push(await active(page));
  }
  assert.deepEqual(order, ['chat', 'Dizer', 'input', 'chat']);
});

test('an empty name shows the modal "Warning" box; blanks are a name', async () => {
  const { page } = await openPage(chromium);
  const box = () => page.evaluate(() => {
    const dialog = document.getElementById('MessageDlg');
    return {
      open: dialog.open,
      modal: dialog.matches(':modal'),
      caption: document.getElementById('MessageDlg-caption').textContent,
      text: document.getElementById('MessageDlg-text').textContent,
      buttons: [...dialog.querySelectorAll('button')].map((b) => b.textContent),
      focus: document.activeElement.id,
    };
  });
  const warning = {
    open: true, modal: true, caption: 'Warning', text: 'Escreva seu nome!', buttons: ['OK'], focus: 'MessageDlg-ok',
  };

  await page.keyboard.press('Enter');
  assert.deepEqual(await box(), warning);
  // While it is open, nothing behind it takes a click; Enter presses its OK.
  const button = await page.$eval('#Button1', (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.x + 10, y: r.y + 10 };
  });
  await page.mouse.click(button.x, button.y);
  assert.deepEqual(await box(), warning);
  await page.keyboard.press('Enter');
  assert.equal((await box()).open, false);
  assert.equal(await active(page), 'nome');
  assert.deepEqual(await transcript(page), []);

  await page.click('#Button1');
  assert.deepEqual(await box(), warning);
  await page.click('#MessageDlg-ok');
  assert.equal((await box()).open, false);
  assert.equal(await page.$eval('#entrada', (p) => p.hidden), false);

  await startSession(page, '   ');
  assert.deepEqual(await transcript(page), [
    'Terapeuta> Olá    ! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?',
  ]);
  assert.equal(await page.$eval('#terapeuta', (p) => p.hidden), false);
});

test('Enter presses the visible page\'s enabled button from any of its controls, without Shift, Ctrl or Alt', async () => {
  const { page } = await openPage(chromium, '?seed=5');
  await page.focus('#Button1');
  await page.keyboard.type('Ana'); // a button takes no text
  await page.focus('#nome');
  await page.keyboard.type('Ana');
  for (const modifier of ['Shift', 'Control', 'Alt']) {
    await page.keyboard.down(modifier);
    await page.keyboard.press('Enter');
    await page.keyboard.up(modifier);
  }
  assert.equal(await page.$eval('#entrada', (p) => p.hidden), false);
  await page.focus('#Button1');
  await page.keyboard.press('Enter');
  await waitForRows(page, 1);

  await page.keyboard.type('do transcript');
  await page.focus('#chat');
  for (const modifier of ['Shift', 'Control', 'Alt']) {
    await page.keyboard.down(modifier);
    await page.keyboard.press('Enter');
    await page.keyboard.up(modifier);
  }
  assert.equal((await transcript(page)).length, 1);
  await page.keyboard.press('Enter');
  await waitForRows(page, 3);
  assert.equal((await transcript(page))[1], 'Ana> do transcript');
  await page.focus('#Dizer');
  await page.keyboard.press('Enter');
  await waitForRows(page, 5);
  assert.equal((await transcript(page))[3], 'Ana> ');
});

// Copies text holding line breaks in another page, then pastes it with real keys.
async function paste(page, selector, text) {
  const source = await chromium.browser.newPage();
  try {
    await source.goto('data:text/html,<textarea id=t></textarea>');
    await source.$eval('#t', (area, value) => { area.value = value; area.focus(); area.select(); }, text);
    await source.keyboard.down('Control');
    await source.keyboard.press('KeyC', { commands: ['copy'] });
    await source.keyboard.up('Control');
  } finally {
    await source.close();
  }
  await page.bringToFront();
  await page.focus(selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV', { commands: ['paste'] });
  await page.keyboard.up('Control');
}

test('pasted text stops at its first line break, in both boxes', async () => {
  const { page } = await openPage(chromium, '?seed=9');
  await paste(page, '#nome', 'Ana\r\nBeto');
  assert.equal(await page.$eval('#nome', (box) => box.value), 'Ana');
  await page.keyboard.press('Enter');
  await waitForRows(page, 1);

  const cases = [
    ['primeira\nsegunda', 'primeira'],
    ['primeira\r\nsegunda\r\n', 'primeira'],
    ['só\rdepois', 'só'],
    ['\nnada antes', ''],
    ['sem quebra', 'sem quebra'],
  ];
  for (const [pasted, kept] of cases) {
    await paste(page, '#input', pasted);
    assert.equal(await page.$eval('#input', (box) => box.value), kept, JSON.stringify(pasted));
    const before = (await transcript(page)).length;
    await page.keyboard.press('Enter');
    assert.equal((await transcript(page))[before], `Ana> ${kept}`);
    await waitForRows(page, before + 2);
  }
  // Pasted into the middle of what is there, at the caret.
  await page.keyboard.type('ab');
  await page.keyboard.press('ArrowLeft');
  await paste(page, '#input', 'X\nY');
  assert.equal(await page.$eval('#input', (box) => box.value), 'aXb');
});

test('?seed= takes exactly the values divanel-cli --seed takes; anything else is noticed and ignored', async () => {
  const values = ['0', '7', '007', '18446744073709551615', '18446744073709551616', '-1', '+1',
    ' 1', '1 ', '0x10', '1e3', '', '٣', 'abc'];
  for (const value of values) {
    const accepted = await cliAcceptsSeed(value);
    assert.equal(typeof accepted, 'boolean', `divanel-cli --seed ${JSON.stringify(value)}: ${accepted}`);
    const { page } = await openPage(chromium, `?seed=${encodeURIComponent(value)}`);
    const notice = await page.$eval('#notice', (p) => p.textContent);
    assert.equal(notice === '', accepted, `${JSON.stringify(value)}: notice "${notice}"`);
    if (accepted) {
      await startSession(page, 'Ana');
      await say(page, 'Tenho medo do meu pai?');
      const cli = await cliSession({ name: 'Ana', seed: value, lines: ['Tenho medo do meu pai?'] });
      assert.deepEqual(await transcript(page), cli.lines, `seed ${value}`);
    } else {
      assert.match(notice, /seed/);
      if (value === 'abc') {
        await startSession(page, 'Ana'); // the clock seeds, and the page works as ever
        await say(page, 'Oi');
      }
    }
    await page.close();
  }
  // Given twice, the last value counts, as on divanel-cli's command line.
  const { page } = await openPage(chromium, '?seed=1&seed=2');
  await startSession(page, 'Ana');
  await say(page, 'Oi?');
  assert.deepEqual(await transcript(page), (await cliSession({ name: 'Ana', seed: '2', lines: ['Oi?'] })).lines);
});

test('the transcript: rows of 13 pixels, 7 in view, never wrapped, cut at the right edge, newest in view', async () => {
  const { page } = await openPage(chromium, '?seed=11');
  await startSession(page, 'Ana');
  const wide = 'palavra '.repeat(120);
  await say(page, 'um');
  await say(page, 'dois');
  await page.keyboard.sendCharacter(wide); // as an input method would put it in
  await page.keyboard.press('Enter');
  await waitForRows(page, 7);
  await say(page, 'quatro');
  const list = await page.evaluate(() => {
    const chat = document.getElementById('chat');
    const rows = [...document.querySelectorAll('#chat-rows > div')];
    const view = chat.getBoundingClientRect();
    const inView = rows.filter((row) => {
      const r = row.getBoundingClientRect();
      return r.top >= view.top + 2 && r.bottom <= view.bottom - 2;
    });
    return {
      heights: [...new Set(rows.map((row) => row.getBoundingClientRect().height))],
      inView: inView.length,
      newestInView: inView.at(-1) === rows.at(-1),
      topAligned: chat.scrollTop % 13,
      horizontal: chat.scrollWidth - chat.clientWidth,
      wideCut: rows[5].scrollWidth > rows[5].clientWidth,
    };
  });
  assert.deepEqual(list, {
    heights: [13], inView: 7, newestInView: true, topAligned: 0, horizontal: 0, wideCut: true,
  });
  // The wide line is kept whole in the transcript, whatever the list shows of it.
  assert.ok((await transcript(page))[5].startsWith(`Ana> ${wide.slice(0, 200)}`));
});

test('Tab to the transcript shows the focus frame on the newest line at once; Up and Down go from there', async () => {
  const { page } = await openPage(chromium, '?seed=12');
  await startSession(page, 'Ana');
  for (const line of ['um', 'dois', 'três', 'quatro']) {
    await say(page, line);
  }
  const rows = () => page.evaluate(() => {
    const all = [...document.querySelectorAll('#chat-rows > div')];
    const view = document.getElementById('chat').getBoundingClientRect();
    const framed = all.filter((row) => getComputedStyle(row).outlineStyle === 'dotted');
    return {
      framed: framed.map((row) => all.indexOf(row)),
      framedInView: framed.every((row) => {
        const r = row.getBoundingClientRect();
        return r.top >= view.top && r.bottom <= view.bottom;
      }),
      current: all.findIndex((row) => row.classList.contains('current')),
      focus: document.activeElement.id,
    };
  });
  const newest = (await transcript(page)).length - 1;
  assert.deepEqual(await rows(), { framed: [], framedInView: true, current: -1, focus: 'input' });
  await page.keyboard.press('Tab'); // from the box round to the transcript
  assert.deepEqual(await rows(), { framed: [newest], framedInView: true, current: -1, focus: 'chat' });
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await rows(), { framed: [newest - 1], framedInView: true, current: newest - 1, focus: 'chat' });
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown'); // no further than the newest
  assert.deepEqual(await rows(), { framed: [newest], framedInView: true, current: newest, focus: 'chat' });
  // Away and back, the frame is on the chosen line.
  await page.keyboard.press('Home');
  await page.keyboard.press('Tab');
  assert.deepEqual((await rows()).framed, []);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.deepEqual(await rows(), { framed: [0], framedInView: true, current: 0, focus: 'chat' });
});

test('the transcript\'s menu opens by right click, the menu key and Shift+F10, with one item', async () => {
  const { page } = await openPage(chromium, '?seed=13');
  assert.equal(await page.$eval('#PopupMenu1', (m) => m.hidden), true);
  await page.mouse.click(100, 100, { button: 'right' }); // the welcome page has no menu
  assert.equal(await page.$eval('#PopupMenu1', (m) => m.hidden), true);
  await startSession(page, 'Ana');
  const menu = () => page.$eval('#PopupMenu1', (m) => ({
    open: !m.hidden,
    items: [...m.querySelectorAll('[role="menuitem"]')].map((i) => i.textContent),
    focus: document.activeElement.id,
  }));
  const shown = { open: true, items: ['Salvar diálogo'], focus: 'Salvardilogo1' };

  const chat = await page.$eval('#chat', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.x + 30, y: r.y + 8 };
  });
  await page.mouse.click(chat.x, chat.y, { button: 'right' });
  assert.deepEqual(await menu(), shown);
  await page.keyboard.press('Escape');
  assert.deepEqual(await menu(), { ...shown, open: false, focus: 'chat' });
  // Esc closed the menu and nothing else.
  assert.equal(await page.$eval('#terapeuta', (p) => p.hidden), false);

  await page.keyboard.press('ContextMenu');
  assert.deepEqual(await menu(), shown);
  await page.keyboard.press('Escape');
  await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  await page.keyboard.up('Shift');
  assert.deepEqual(await menu(), shown);

  const download = chromium.nextDownload();
  await page.keyboard.press('Enter');
  const saved = await download;
  assert.equal(saved.suggested, 'Ana.txt');
  assert.equal(saved.bytes.toString('latin1'),
    'Terapeuta> Ol\xe1 Ana! \xc9 um prazer imenso falar com voc\xea. Me diga, como eu posso te ajudar?\r\n');
  assert.equal((await transcript(page)).length, 1, 'Enter in the menu chose the item and said nothing');
});

test('a screen reader hears each new line once, the chosen line as the arrows move, and every control by its Portuguese name', async () => {
  const { page } = await openPage(chromium, '?seed=17&pause=0');
  const described = (id) => page.$eval(`#${id}`, (e) => ({
    name: e.getAttribute('aria-label') ?? e.textContent,
    description: document.getElementById(e.getAttribute('aria-describedby'))?.textContent,
  }));
  assert.deepEqual(await described('nome'),
    { name: 'Seu nome', description: 'Escreva seu nome e tecle Enter para começar' });
  assert.deepEqual(await described('Button1'),
    { name: 'Começar sessão', description: 'Começa a conversa com o nome escrito acima' });
  const names = (node, out = []) => {
    out.push(`${node.role}:${node.name}`);
    (node.children ?? []).forEach((child) => names(child, out));
    return out;
  };
  let all = names(await page.accessibility.snapshot());
  assert.ok(all.includes('textbox:Seu nome'), all.join(' | '));
  assert.ok(all.includes('button:Começar sessão'));

  // Everything added to a live region, as a screen reader would hear it.
  await page.evaluate(() => {
    window.heard = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        const live = change.target.closest?.('[aria-live], [role="log"], [role="status"], [role="alert"]');
        if (live && live.getAttribute('aria-live') !== 'off') {
          for (const node of change.addedNodes) {
            window.heard.push(node.textContent);
          }
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await startSession(page, 'Ana');
  for (let i = 0; i < 12; ++i) {
    await say(page, `linha ${i}`);
  }
  const lines = await transcript(page);
  assert.equal(lines.length, 25);
  assert.deepEqual(await page.evaluate(() => window.heard), lines, 'each new line is heard once, in order');

  assert.deepEqual(await described('chat'),
    { name: 'Diálogo', description: 'As falas da sessão, da primeira à mais recente' });
  assert.deepEqual(await described('Dizer'),
    { name: 'Dizer', description: 'Diz à terapeuta o que está escrito na caixa ao lado' });
  assert.deepEqual(await described('input'),
    { name: 'Sua fala', description: 'Escreva o que quer dizer e tecle Enter' });
  all = names(await page.accessibility.snapshot());
  assert.ok(all.includes('listbox:Diálogo'), all.join(' | '));
  assert.ok(all.includes('textbox:Sua fala'));
  assert.ok(all.includes('image:A terapeuta, sentada em sua poltrona'));
  assert.ok(!all.includes('textbox:Seu nome'), 'the hidden page is out of the tree');

  // The list's chosen line is the one the screen reader is on: its text, its place, chosen.
  const onLine = () => page.evaluate(() => {
    const chat = document.getElementById('chat');
    const row = document.getElementById(chat.getAttribute('aria-activedescendant'));
    return row && {
      focus: document.activeElement.id, role: row.getAttribute('role'), text: row.textContent,
      at: `${row.getAttribute('aria-posinset')}/${row.getAttribute('aria-setsize')}`,
      chosen: row.getAttribute('aria-selected') === 'true',
    };
  });
  // In the browser's accessibility tree: the focused node, and the line it points a screen reader
  // at (its active descendant).
  const client = await page.createCDPSession();
  const focusedInTree = async () => {
    const { nodes } = await client.send('Accessibility.getFullAXTree');
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value;
    const focused = nodes.findLast((node) => property(node, 'focused')?.value === true
      && node.role.value !== 'RootWebArea');
    const target = property(focused, 'activedescendant')?.relatedNodes?.[0]?.backendDOMNodeId;
    const line = target === undefined ? null : nodes.find((node) => node.backendDOMNodeId === target);
    return {
      focused: `${focused.role.value}:${focused.name.value}`,
      line: line && { role: line.role.value, name: line.name.value, selected: property(line, 'selected')?.value ?? false },
    };
  };
  await page.keyboard.press('Tab');
  assert.deepEqual(await onLine(), { focus: 'chat', role: 'option', text: lines[24], at: '25/25', chosen: false });
  for (const [key, index] of [['ArrowUp', 23], ['ArrowUp', 22], ['Home', 0], ['ArrowDown', 1], ['End', 24]]) {
    await page.keyboard.press(key);
    assert.deepEqual(await onLine(), { focus: 'chat', role: 'option', text: lines[index], at: `${index + 1}/25`, chosen: true }, key);
    assert.deepEqual(await focusedInTree(),
      { focused: 'listbox:Diálogo', line: { role: 'option', name: lines[index], selected: true } }, key);
  }
  // Rows coming into view as the list scrolls are no news.
  assert.equal((await page.evaluate(() => window.heard)).length, 25);
});

// Ctrl+S, or ⌘S on Apple's keyboards, saves as "Salvar diálogo" does, with the focus where it was;
// on the welcome page it is the browser's.
test('Ctrl+S (⌘S on an Apple keyboard) saves the transcript, on the conversation page', async () => {
  const apple = (page) => page.evaluateOnNewDocument(() => {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' });
  });
  for (const [platform, modifier, other, beforeLoad] of [
    ['Linux', 'Control', 'Meta', null], ['Mac', 'Meta', 'Control', apple]]) {
    const { page } = await openPage(chromium, '', { url: `${pageUrl('?seed=41')}`, beforeLoad });
    const chord = async (held) => {
      await page.keyboard.down(held);
      await page.keyboard.press('KeyS');
      await page.keyboard.up(held);
    };
    const prevented = () => page.evaluate(() => window.savePrevented);
    await page.evaluate(() => {
      window.savePrevented = null;
      window.addEventListener('keydown', (event) => {
        if (event.code === 'KeyS') {
          window.savePrevented = event.defaultPrevented;
        }
      });
    });
    await chord(modifier); // the welcome page: the browser's own
    assert.equal(await prevented(), false, platform);
    await startSession(page, 'Zé');
    await say(page, 'Tenho medo.');
    await page.keyboard.type('meia fala');
    const download = chromium.nextDownload();
    await chord(other); // not the platform's chord: nothing is saved
    assert.equal(await prevented(), false, `${platform}: ${other}+S`);
    await chord(modifier);
    const saved = await download;
    assert.equal(await prevented(), true);
    const cli = await cliSession({ name: 'Zé', seed: 41, lines: ['Tenho medo.'] });
    assert.equal(saved.suggested, 'Zé.txt');
    assert.ok(saved.bytes.equals(cli.file), `${platform}: the download differs from divanel-cli --save`);
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById('input').value]),
      ['input', 'meia fala'], 'the focus and the box are as they were');
    await page.close();
  }
});
