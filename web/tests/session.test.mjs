// The session kept for the tab: a reload goes on where it was, with the replies it would have
// given; a new tab starts afresh; nothing is kept anywhere but the tab's sessionStorage; leaving
// with lines not yet saved asks first; what the tab kept is checked before it is taken up. And a
// long session stays light: only the rows in view are in the document, and the list still
// reaches every line.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  cliSession, kWait, openBrowser, openPage, pageUrl, rowCount, say, startSession, transcript,
  transcriptRows, waitForRows,
} from './browser.mjs';

let chromium;
before(async () => { chromium = await openBrowser(); });
after(async () => { await chromium?.close(); });

const state = (page) => page.evaluate(() => ({
  page: document.getElementById('entrada').hidden ? 'terapeuta' : 'entrada',
  focus: document.activeElement.id,
  dizer: document.getElementById('Dizer').disabled ? 'disabled' : 'enabled',
  box: document.getElementById('MessageDlg').open,
  notice: document.getElementById('notice').textContent,
}));

// Reloads the page as a person would (F5 after a key), saying yes if the page asks first; the
// questions asked are kept in `asked`.
async function reload(page, asked = []) {
  const answer = async (dialog) => {
    asked.push(dialog.type());
    await dialog.accept();
  };
  page.on('dialog', answer);
  try {
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('html[data-ready="true"]');
  } finally {
    page.off('dialog', answer);
  }
  return asked;
}

const saveByKeys = async (page) => {
  const download = chromium.nextDownload();
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyS');
  await page.keyboard.up('Control');
  return download;
};

test('a reload after three turns takes the session up again, and the next three replies are a never-reloaded session\'s', async () => {
  // The last three reach no rule: each reply is one draw of thirty, so other draws would show.
  const lines = ['Oi, doutora.', 'Tenho medo do meu pai.', 'Não sei.', 'Hoje choveu.', 'Comi pão.', 'Vi um filme.'];
  const { page } = await openPage(chromium, '?seed=77&pause=0');
  await startSession(page, 'Zé');
  for (const line of lines.slice(0, 3)) {
    await say(page, line);
  }
  const before = await transcriptRows(page);
  await reload(page);
  await waitForRows(page, 7);
  assert.deepEqual(await transcriptRows(page), before);
  assert.deepEqual(await state(page), { page: 'terapeuta', focus: 'input', dizer: 'enabled', box: false, notice: '' });
  for (const line of lines.slice(3)) {
    await say(page, line);
  }
  const cli = await cliSession({ name: 'Zé', seed: 77, lines });
  assert.deepEqual(await transcript(page), cli.lines);
  // The newest line in view, and the name the file is offered under.
  assert.ok(await page.evaluate(() => {
    const last = document.querySelector('#chat-rows > [role="option"]:last-child').getBoundingClientRect();
    const list = document.getElementById('chat').getBoundingClientRect();
    return last.bottom <= list.bottom + 0.5 && last.top >= list.top - 0.5;
  }));
  const saved = await saveByKeys(page);
  assert.equal(saved.suggested, 'Zé.txt');
  assert.ok(saved.bytes.equals(cli.file), 'the download differs from divanel-cli --save');
});

test('a reload during the pause shows the reply held, after the pause, and the session goes on', async () => {
  const { page } = await openPage(chromium, '?seed=78&pause=1500');
  await startSession(page, 'Ana');
  await page.keyboard.type('Tenho medo.');
  await page.keyboard.press('Enter');
  await reload(page);
  assert.equal(await rowCount(page), 2);
  assert.equal((await state(page)).dizer, 'disabled');
  await waitForRows(page, 3);
  assert.equal((await state(page)).dizer, 'enabled');
  await say(page, 'E agora?');
  assert.deepEqual(await transcript(page),
    (await cliSession({ name: 'Ana', seed: 78, lines: ['Tenho medo.', 'E agora?'] })).lines);
});

test('a new tab starts afresh; the session is kept only in its own tab\'s sessionStorage, under the page\'s path', async () => {
  const { page } = await openPage(chromium, '?seed=79&pause=0');
  await startSession(page, 'Ana');
  await say(page, 'Oi');
  const kept = await page.evaluate(async () => ({
    keys: Object.keys(sessionStorage).map((key) => key.replace(`divanel:${location.pathname}`, '…')).sort(),
    local: localStorage.length,
    cookies: document.cookie,
    databases: (await indexedDB.databases()).length,
  }));
  assert.deepEqual(kept, { keys: ['…', '…:0', '…:1', '…:2'], local: 0, cookies: '', databases: 0 });

  const other = await chromium.browser.newPage();
  try {
    await other.goto(pageUrl('?seed=79&pause=0'), { waitUntil: 'load' });
    await other.waitForSelector('html[data-ready="true"]');
    assert.deepEqual(await state(other), { page: 'entrada', focus: 'nome', dizer: 'enabled', box: false, notice: '' });
    assert.equal(await rowCount(other), 0);
    assert.equal(await other.evaluate(() => sessionStorage.length), 0);
  } finally {
    await other.close();
  }
});

test('leaving the page asks first while lines are unsaved: not on the welcome page, not after a save', async () => {
  const { page } = await openPage(chromium, '?seed=80&pause=0');
  const asked = [];
  await page.keyboard.type('Ana'); // a person has used the page: the browser lets it ask
  assert.deepEqual(await reload(page, asked), [], 'the welcome page asked');
  await startSession(page, 'Ana');
  await reload(page, asked);
  assert.deepEqual(asked, ['beforeunload'], 'the greeting is unsaved');
  await say(page, 'Oi');
  await saveByKeys(page);
  await reload(page, asked);
  assert.deepEqual(asked, ['beforeunload'], 'asked after a save');
  await say(page, 'De novo');
  await reload(page, asked);
  assert.deepEqual(asked, ['beforeunload', 'beforeunload'], 'a line said after the save is unsaved');
  assert.equal(await rowCount(page), 5);
});

test('when the tab cannot keep the session, the page says so and goes on; a reload then starts afresh', async () => {
  // A tab whose storage takes nothing longer than 200 characters, as a full one would; and one
  // whose storage is turned off.
  const small = (page) => page.evaluateOnNewDocument(() => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function limited(key, value) {
      if (String(value).length > 200) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return setItem.call(this, key, value);
    };
  });
  const none = (page) => page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'sessionStorage', {
      get() { throw new DOMException('The storage is turned off.', 'SecurityError'); },
    });
  });
  const refusal = 'Esta aba não pôde guardar a conversa: se a página for recarregada, ela se perde.';
  const lines = ['Oi', 'x'.repeat(300), 'E então?'];
  const cli = await cliSession({ name: 'Ana', seed: 81, lines });
  for (const [what, storage, refusedAt] of [['a full storage', small, 1], ['no storage', none, -1]]) {
    const { page } = await openPage(chromium, '?seed=81&pause=0', { beforeLoad: storage });
    await startSession(page, 'Ana');
    for (const [i, line] of lines.entries()) {
      assert.equal((await state(page)).notice, i > refusedAt ? refusal : '', `${what}, before line ${i}`);
      await say(page, line);
    }
    assert.equal((await state(page)).notice, refusal, what);
    if (storage === small) {
      assert.equal(await page.evaluate(() => sessionStorage.length), 0, 'something half-kept');
    }
    assert.deepEqual(await transcript(page), cli.lines, what);
    const asked = await reload(page);
    assert.deepEqual(asked, ['beforeunload'], what);
    assert.deepEqual(await state(page), { page: 'entrada', focus: 'nome', dizer: 'enabled', box: false, notice: '' }, what);
    await page.close();
  }
});

test('what the tab kept is checked before it is taken up: a damaged session starts afresh, a line keeps the transcript\'s rules', async () => {
  const damages = [
    ['a record that is no JSON', (key) => sessionStorage.setItem(key, '{')],
    ['more lines counted than kept', (key) => {
      const record = JSON.parse(sessionStorage.getItem(key));
      sessionStorage.setItem(key, JSON.stringify({ ...record, count: record.count + 1 }));
    }],
    ['a line missing', (key) => sessionStorage.removeItem(`${key}:1`)],
    ['a line that is no line', (key) => sessionStorage.setItem(`${key}:1`, '[1, 2]')],
    ['draws that are no number', (key) => {
      const record = JSON.parse(sessionStorage.getItem(key));
      sessionStorage.setItem(key, JSON.stringify({ ...record, draws: '12x' }));
    }],
    ['an empty name', (key) => {
      const record = JSON.parse(sessionStorage.getItem(key));
      sessionStorage.setItem(key, JSON.stringify({ ...record, name: '' }));
    }],
    ['a rule past the last', (key) => sessionStorage.setItem(`${key}:2`, JSON.stringify(['Terapeuta> Oi', 34]))],
    ['a pending reply of no rule', (key) => {
      const record = JSON.parse(sessionStorage.getItem(key));
      sessionStorage.setItem(key, JSON.stringify({ ...record, pending: { reply: 'Oi', rule: -5 } }));
    }],
    ['saved more lines than there are', (key) => {
      const record = JSON.parse(sessionStorage.getItem(key));
      sessionStorage.setItem(key, JSON.stringify({ ...record, saved: record.count + 1 }));
    }],
  ];
  const { page } = await openPage(chromium, '?seed=82&pause=0');
  for (const [what, damage] of damages) {
    await page.evaluate(() => sessionStorage.clear());
    await reload(page);
    await startSession(page, 'Ana');
    await say(page, 'Oi');
    await page.evaluate((body) => {
      // eslint-disable-next-line no-new-func
      new Function('key', body)(`divanel:${location.pathname}`);
    }, `(${damage})(key)`);
    await reload(page);
    assert.deepEqual(await state(page), { page: 'entrada', focus: 'nome', dizer: 'enabled', box: false, notice: '' }, what);
    assert.equal(await page.evaluate(() => sessionStorage.length), 0, `${what}: left behind`);
  }

  // A kept line with a line break in it is held as any line is: up to the break, so the saved
  // file keeps one line a line.
  await startSession(page, 'Ana');
  await say(page, 'Oi');
  await page.evaluate(() => sessionStorage.setItem(`divanel:${location.pathname}:1`, JSON.stringify(['Ana> a\r\nb', null])));
  await reload(page);
  assert.equal((await transcript(page))[1], 'Ana> a');
  const saved = await saveByKeys(page);
  assert.equal(saved.bytes.toString('latin1').split('\r\n')[1], 'Ana> a');
  assert.equal(saved.bytes.toString('latin1').split('\r\n').length, 4);
});

// Says that many lines as fast as the page takes them (there is no pause), from within the page.
function manyTurns(page, count) {
  return page.evaluate(async (n) => {
    const input = document.getElementById('input');
    const rows = () => Number(document.querySelector('#chat-rows > [role="option"]').getAttribute('aria-setsize'));
    for (let i = 0; i < n; ++i) {
      const before = rows();
      input.value = `linha ${i}${i % 7 === 0 ? ` ${'longa '.repeat(40)}` : ''}`;
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      while (rows() < before + 2) {
        await new Promise((done) => setTimeout(done, 0));
      }
    }
  }, count);
}

test('a long session: only the rows in view are in the document, and every line is still reached, in both layouts', async () => {
  const turns = 300;
  const lines = Array.from({ length: turns }, (_, i) => `linha ${i}${i % 7 === 0 ? ` ${'longa '.repeat(40)}` : ''}`);
  const cli = await cliSession({ name: 'Ana', seed: 83, lines });
  for (const screen of [null, { width: 375, height: 667, scale: 2, touch: true }]) {
    const { page } = await openPage(chromium, '?seed=83&pause=0', { screen });
    const layout = screen === null ? 'window' : 'phone';
    await startSession(page, 'Ana');
    await manyTurns(page, turns);
    await waitForRows(page, 2 * turns + 1);
    const inDocument = await page.$$eval('#chat-rows > [role="option"]', (rows) => rows.length);
    assert.ok(inDocument <= 40, `${layout}: ${inDocument} rows in the document`);
    assert.deepEqual(await transcript(page), cli.lines.map((line) => (layout === 'window' ? line.slice(0, 569) : line)), layout);

    // From the keyboard to either end and back, the chosen line in view, pointed at for a screen
    // reader.
    const chosen = () => page.evaluate(() => {
      const chat = document.getElementById('chat');
      const row = document.getElementById(chat.getAttribute('aria-activedescendant'));
      const r = row?.getBoundingClientRect();
      const list = chat.getBoundingClientRect();
      return row && {
        at: Number(row.getAttribute('aria-posinset')) - 1,
        chosen: row.getAttribute('aria-selected') === 'true',
        inView: r.top >= list.top - 0.5 && r.bottom <= list.bottom + 0.5,
      };
    });
    await page.focus('#chat');
    const last = 2 * turns;
    for (const [key, at] of [['Home', 0], ['ArrowDown', 1], ['End', last], ['ArrowUp', last - 1]]) {
      await page.keyboard.press(key);
      await page.waitForFunction((n) => document.getElementById(document.getElementById('chat')
        .getAttribute('aria-activedescendant'))?.getAttribute('aria-posinset') === String(n + 1), { timeout: kWait }, at);
      assert.deepEqual(await chosen(), { at, chosen: true, inView: true }, `${layout}: ${key}`);
    }
    // A page up goes back by what the list shows, at least a line.
    await page.keyboard.press('PageUp');
    const paged = await chosen();
    assert.ok(paged.at < last - 1 && paged.inView && paged.chosen, `${layout}: Page Up to ${paged.at}`);
    if (layout === 'window') {
      assert.equal(paged.at, last - 1 - 6);
    }
    await page.close();
  }
});
