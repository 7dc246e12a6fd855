// A whole seeded conversation in the page against divanel-cli's, the pause, and the save.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  cliAcceptsPause, cliSession, openBrowser, openPage, say, startSession, transcript,
  waitForRows,
} from './browser.mjs';

let chromium;
before(async () => { chromium = await openBrowser(); });
after(async () => { await chromium?.close(); });

// One line for each rule, decided by that rule (the last whose keyword occurs), and lines for
// the text rules: nothing said, accents typed, a mark the browser composes, an emoji.
const kLines = [
  ['Oi.', 0],
  ['eu não quero', 1],
  ['eu amo sorvete', 2],
  ['te amo', 3],
  ['choro muito', 4],
  ['Ele saiu', 5],
  ['Ela saiu', 6],
  ['sexo', 7],
  ['triste', 8],
  ['feliz', 9],
  ['gay', 10],
  ['problema', 11],
  ['pai', 12],
  ['minha mãe', 13],
  ['amanhã', 14],
  ['cansado', 15],
  ['trabalho', 16],
  ['difícil', 17],
  ['medo', 18],
  ['transtorno', 19],
  ['preguiça', 20],
  ['raiva', 21],
  ['tempo', 22],
  ['vou mudar', 23],
  ['dinheiro', 24],
  ['morte', 25],
  ['merda', 26],
  ['Matar', 27],
  ['stress', 28],
  ['ansioso', 29],
  ['na\u0303o sei', 30],
  ['tchau', 31],
  ['?', 32],
  ['você', 33],
  ['', 0],
  ['Eu \u{1F600}', 32], // held first: the engine sees "Eu ?"
  ['  com brancos  ', 0],
];

const kName = 'Lúcia';
const kSeed = '20261216';

test('a seeded conversation reaches every rule and equals divanel-cli\'s, byte for byte', async () => {
  const { page } = await openPage(chromium, `?seed=${kSeed}`);
  await startSession(page, kName);
  for (const [line] of kLines) {
    await say(page, line);
  }
  // Which rule decided each reply, as the tab keeps it with each line for a reload to go on.
  const decided = await page.evaluate(() => {
    const key = `divanel:${location.pathname}`;
    const { count } = JSON.parse(sessionStorage.getItem(key));
    return Array.from({ length: count }, (_, i) => JSON.parse(sessionStorage.getItem(`${key}:${i}`))[1])
      .filter((rule) => rule !== null);
  });
  assert.deepEqual([...new Set(decided)].sort((a, b) => a - b), [...Array(34).keys()]);
  assert.deepEqual(decided, kLines.map(([, rule]) => rule));

  const cli = await cliSession({ name: kName, seed: kSeed, lines: kLines.map(([line]) => line) });
  const shown = await transcript(page);
  assert.deepEqual(shown, cli.lines);
  assert.equal(shown[kLines.findIndex(([, rule]) => rule === 30) * 2 + 1], `${kName}> não sei`);
  assert.equal(shown.at(-4), `${kName}> Eu ?`);

  // The saved file: the same bytes divanel-cli writes, under the name plus ".txt".
  const download = chromium.nextDownload();
  const box = await page.$eval('#chat', (chat) => {
    const r = chat.getBoundingClientRect();
    return { x: r.x + 40, y: r.y + 20 };
  });
  await page.mouse.click(box.x, box.y, { button: 'right' });
  await page.waitForSelector('#PopupMenu1:not([hidden])');
  await page.click('#Salvardilogo1');
  const saved = await download;
  assert.equal(saved.suggested, `${kName}.txt`);
  assert.ok(saved.bytes.equals(cli.file), 'the download differs from divanel-cli --save');
  assert.ok(saved.bytes.includes(Buffer.from('L\xfacia> n\xe3o sei\r\n', 'latin1')));
  assert.equal(saved.bytes.subarray(-2).toString('latin1'), '\r\n');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'input');
});

test('the pause: one second, "Dizer" disabled, what is typed meanwhile dropped', async () => {
  const { page } = await openPage(chromium, '?seed=1');
  await startSession(page, 'Ana');
  // When each line appears, by the page's own clock.
  await page.evaluate(() => {
    window.appeared = [null];
    new MutationObserver(() => {
      const count = Number(document.querySelector('#chat-rows > [role="option"]').getAttribute('aria-setsize'));
      for (let i = window.appeared.length; i < count; ++i) {
        window.appeared.push(performance.now());
      }
    }).observe(document.getElementById('chat-rows'), { childList: true });
  });
  await page.keyboard.type('Tenho medo do meu pai.');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#Dizer', (b) => b.disabled), true);
  assert.deepEqual(await transcript(page), [
    'Terapeuta> Olá Ana! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?',
    'Ana> Tenho medo do meu pai.',
  ]);
  assert.equal(await page.$eval('#input', (i) => i.value), '');

  await page.keyboard.type('durante a pausa');
  await page.keyboard.press('Enter');
  await page.click('#Dizer');
  assert.equal((await transcript(page)).length, 2);
  assert.equal(await page.$eval('#input', (i) => i.value), 'durante a pausa');

  await waitForRows(page, 3);
  const state = await page.evaluate(() => ({
    pause: window.appeared[2] - window.appeared[1],
    disabled: document.getElementById('Dizer').disabled,
    input: document.getElementById('input').value,
    focus: document.activeElement.id,
  }));
  assert.ok(state.pause >= 990, `the reply came after ${state.pause} ms`);
  assert.equal(state.disabled, false);
  assert.equal(state.input, '', 'what was typed during the pause is dropped');
  assert.equal(state.focus, 'input');
  assert.match((await transcript(page))[2], /^Terapeuta> /);
  assert.equal((await transcript(page)).length, 3, 'the Enter and click during the pause said nothing');

  // An empty line is a turn.
  await say(page, '');
  assert.deepEqual((await transcript(page)).slice(3, 4), ['Ana> ']);
});

// ?pause= takes what divanel-cli's --pause takes: the reply comes that many milliseconds after the
// line (none for 0); anything else is noticed, and the pause stays one second. Given twice, the
// last counts.
test('?pause= sets the pause as divanel-cli --pause does', async () => {
  const cases = [
    ['2500', 2500], ['0', 0], ['0300&pause=1500', 1500], ['86400001', null], ['-1', null], ['1.5', null],
    ['', null], ['1000x', null],
  ];
  for (const [value, pause] of cases) {
    for (const one of value.split('&pause=')) {
      assert.equal(await cliAcceptsPause(one), pause !== null, `divanel-cli --pause ${JSON.stringify(one)}`);
    }
    const { page } = await openPage(chromium, `?seed=3&pause=${value}`);
    const notice = await page.$eval('#notice', (p) => p.textContent);
    assert.equal(notice, pause === null ? 'Pausa inválida em ?pause=, ignorada: a pausa é de 1000 ms.' : '',
      `?pause=${value}`);
    await startSession(page, 'Ana');
    await page.evaluate(() => {
      window.appeared = [];
      new MutationObserver(() => window.appeared.push(performance.now()))
        .observe(document.getElementById('chat-news'), { childList: true });
    });
    await say(page, 'Oi');
    const [said, replied] = await page.evaluate(() => window.appeared);
    const waited = replied - said;
    const expected = pause ?? 1000;
    assert.ok(waited >= expected - 10, `?pause=${value}: the reply came after ${waited} ms`);
    assert.deepEqual(await transcript(page), (await cliSession({ name: 'Ana', seed: 3, lines: ['Oi'] })).lines);
    await page.close();
  }
});

// The engine holds the line three times over as it is said (the call's input, the storable text, the
// transcript's line), past the 16 MiB it starts with: the heap must grow and the page live on.
test('an 8 MiB line is said, shown as far as the list shows it, and saved whole', async () => {
  const { page } = await openPage(chromium, '?seed=21');
  await startSession(page, 'Ana');
  const size = 8 << 20;
  await page.focus('#input');
  await page.keyboard.sendCharacter('x'.repeat(size));
  await page.keyboard.press('Enter');
  await waitForRows(page, 3);
  const shown = await transcript(page);
  assert.ok(shown[1].startsWith('Ana> xxx') && shown[1].length < 1000, `a row of ${shown[1].length}`);
  assert.match(shown[2], /^Terapeuta> [\x20-\xff]+$/);

  const download = chromium.nextDownload();
  await page.focus('#chat');
  await page.keyboard.press('ContextMenu');
  await page.keyboard.press('Enter');
  const saved = await download;
  const lines = saved.bytes.toString('latin1').split('\r\n');
  assert.equal(lines.length, 4);
  assert.equal(lines[1], `Ana> ${'x'.repeat(size)}`);
  assert.equal(lines[2], shown[2]); // the reply's letters are the same in Windows-1252 and Latin-1
  assert.equal(lines[3], '');
  await say(page, 'e depois?'); // the page goes on
});

// Text reaches the engine as UTF-8 bytes, so a lone surrogate (which a script or an input method
// can leave in a box) is one '?' and takes nothing after it along.
test('a lone surrogate is said as one "?", and the next character stays', async () => {
  const { page } = await openPage(chromium, '?seed=23');
  await startSession(page, 'Ana');
  await page.$eval('#input', (box) => { box.value = 'a\uD83Db \uDE00c'; });
  await page.keyboard.press('Enter');
  assert.equal((await transcript(page))[1], 'Ana> a?b ?c');
  await waitForRows(page, 3);
});
