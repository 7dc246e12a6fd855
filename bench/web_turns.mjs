// A turn of a long session in the page, in headless Chromium, with no pause (?pause=0): the work
// from the Enter that says a line to its reply laid out in the list (the handlers, the tab's
// storage, style and layout; each turn ends by asking for the layout), at about 100, 1 000 and
// 10 000 lines
// of transcript, in the window's layout (a 1280 × 800 desktop tab) and in the phone layout (375 ×
// 667 at 2×, touch). Beside each, what the tab holds: its DOM nodes and its JavaScript heap, against
// the transcript's own size (its saved file).
//   node bench/web_turns.mjs [TURNS_PER_POINT]     (after bash scripts/dev.sh web)

import { openBrowser, openPage } from '../web/tests/browser.mjs';

const perPoint = Number(process.argv[2] ?? 31);
const kPoints = [100, 1_000, 10_000];
const kProfiles = [
  ['window, 1280 × 800', { width: 1280, height: 800, scale: 1, touch: false }],
  ['phone layout, 375 × 667 at 2×', { width: 375, height: 667, scale: 2, touch: true }],
];
const kGoal = 2; // the last point's median at most twice the first's

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Says `turns` lines in the page; when `timed`, returns each turn's time in ms.
function turns(page, count, timed) {
  return page.evaluate(async (n, keepTimes) => {
    const input = document.getElementById('input');
    const chat = document.getElementById('chat');
    const news = document.getElementById('chat-news');
    const lines = ['Tenho medo do meu pai.', 'Oi, doutora.', 'Acho que trabalho demais e durmo pouco, o que eu faço?',
      'Não sei.', 'Minha mãe disse que eu sou muito ansioso quando o assunto é dinheiro.'];
    const laidOut = () => chat.getBoundingClientRect() && document.body.offsetHeight;
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
    const count = () => Number(document.querySelector('#chat-rows > [role="option"]').getAttribute('aria-setsize'));
    const times = [];
    // A task of its own for each turn, as a key press is: timers set from timers' tasks would be
    // held back by the browser's nesting clamp, and that is no cost of the page's.
    const channel = new MessageChannel();
    const task = () => new Promise((done) => {
      channel.port1.onmessage = done;
      channel.port2.postMessage(0);
    });
    for (let i = 0; i < n; ++i) {
      await task();
      const before = count();
      // Both lines reach the screen readers' region: the line said, then the reply.
      const replied = new Promise((done) => {
        let heard = 0;
        const watch = new MutationObserver((changes) => {
          heard += changes.reduce((sum, change) => sum + change.addedNodes.length, 0);
          if (heard >= 2) {
            watch.disconnect();
            done();
          }
        });
        watch.observe(news, { childList: true });
      });
      input.value = lines[i % lines.length];
      const start = performance.now();
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      laidOut();
      await replied;
      laidOut();
      const end = performance.now();
      if (count() !== before + 2) {
        throw new Error(`a turn added ${count() - before} lines`);
      }
      if (keepTimes) {
        times.push(end - start);
      }
      if (i % 64 === 63) {
        await frame(); // let the page draw now and then, as it would between a person's turns
      }
    }
    return times;
  }, count, timed);
}

async function measure(chromium, [label, screen]) {
  const { page, client } = await openPage(chromium, '?seed=1&pause=0', { screen });
  try {
    await page.focus('#nome');
    await page.keyboard.type('Ana');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#terapeuta:not([hidden])');
    await client.send('Performance.enable');
    const results = [];
    let lines = 1;
    for (const point of kPoints) {
      // Up to just below the point, then the timed turns around it.
      const before = Math.max(0, Math.floor((point - lines) / 2) - (perPoint >> 1));
      await turns(page, before, false);
      lines += 2 * before;
      const times = await turns(page, perPoint, true);
      lines += 2 * perPoint;
      await client.send('HeapProfiler.collectGarbage');
      const metrics = Object.fromEntries((await client.send('Performance.getMetrics')).metrics
        .map(({ name, value }) => [name, value]));
      const text = await page.evaluate(() => Number(document.querySelector('#chat-rows > [role="option"]')
        .getAttribute('aria-setsize')));
      results.push({ point, lines: text, median: median(times), max: Math.max(...times),
        nodes: metrics.Nodes, heap: metrics.JSHeapUsedSize });
    }
    const rowsInDocument = await page.evaluate(() => document.querySelectorAll('#chat-rows > [role="option"]').length);
    // The transcript's own size: its file, saved with Ctrl+S.
    const download = chromium.nextDownload();
    await page.focus('#input');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyS');
    await page.keyboard.up('Control');
    const { bytes } = await download;
    return { label, results, rowsInDocument, textBytes: bytes.length };
  } finally {
    await page.close();
  }
}

const chromium = await openBrowser();
let failed = false;
try {
  for (const profile of kProfiles) {
    const { label, results, rowsInDocument, textBytes } = await measure(chromium, profile);
    console.log(`== ${label} (${perPoint} turns a point; rows in the document at the end: ${rowsInDocument})`);
    console.log('| lines | turn, median | turn, max | DOM nodes | JS heap |');
    console.log('|---|---|---|---|---|');
    for (const r of results) {
      console.log(`| ${r.lines} | ${r.median.toFixed(3)} ms | ${r.max.toFixed(3)} ms | ${r.nodes} | ${(r.heap / 1024 / 1024).toFixed(2)} MiB |`);
    }
    const ratio = results.at(-1).median / results[0].median;
    console.log(`at ${results.at(-1).lines} lines a turn costs ${ratio.toFixed(2)}× a turn at ${results[0].lines} (goal: at most ${kGoal}×)`);
    const grown = results.at(-1).heap - results[0].heap;
    console.log(`the JS heap grew ${(grown / 1024).toFixed(0)} KiB while the transcript grew to ${(textBytes / 1024).toFixed(0)} KiB of text; the DOM has ${results.at(-1).nodes} nodes (${results[0].nodes} at the first point)`);
    failed ||= ratio > kGoal || grown > textBytes;
  }
} finally {
  await chromium.close();
}
process.exitCode = failed ? 1 : 0;
