// Load to ready of the page in headless Chromium: from the start of navigation to the moment the
// engine is instantiated and the page takes input (its "divanel-ready" mark), over fresh tabs,
// beside the load event of a blank page from a file, measured the same way.
//   node bench/web_load.mjs [RUNS]     prints the median and the spread of each, in ms

import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { openBrowser, pageUrl } from '../web/tests/browser.mjs';

const runs = Number(process.argv[2] ?? 30);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

async function time(chromium, url, metric) {
  const page = await chromium.browser.newPage();
  try {
    await page.goto(url, { waitUntil: 'load' });
    return await page.waitForFunction(metric, { timeout: 30_000 }).then((handle) => handle.jsonValue());
  } finally {
    await page.close();
  }
}

const dir = await mkdtemp(join(tmpdir(), 'divanel-bench-'));
const blank = join(dir, 'blank.html');
await writeFile(blank, '<!DOCTYPE html><html lang="pt-BR"><meta charset="utf-8"><title>x</title><p>x</p></html>');
const chromium = await openBrowser();
try {
  const ready = () => performance.getEntriesByName('divanel-ready')[0]?.startTime;
  const loaded = () => {
    const [entry] = performance.getEntriesByType('navigation');
    return entry && entry.loadEventEnd > 0 ? entry.loadEventEnd : undefined;
  };
  // One of each first, so neither pays for the browser's own start.
  await time(chromium, pageUrl(), ready);
  await time(chromium, pathToFileURL(blank).href, loaded);
  const page = [];
  const bare = [];
  for (let i = 0; i < runs; ++i) {
    page.push(await time(chromium, pageUrl(), ready));
    bare.push(await time(chromium, pathToFileURL(blank).href, loaded));
  }
  const line = (name, values) => console.log(
    `${name}: median ${median(values).toFixed(1)} ms, p10 ${quantile(values, 0.1).toFixed(1)}, p90 ${quantile(values, 0.9).toFixed(1)} (${values.length} runs)`);
  line('page load to ready', page);
  line('blank page to load event', bare);
} finally {
  await chromium.close();
  await rm(dir, { recursive: true, force: true });
}
