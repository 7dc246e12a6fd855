// Load to ready of the page in headless Chromium: from the start of navigation to the moment the
// engine is instantiated and the page takes input (its "divanel-ready" mark), over fresh tabs,
// beside the load event of a blank page from a file, measured the same way. The page is measured
// twice: in the 800 × 600 desktop tab as it is, and on a phone's profile, a 390 × 844 touch
// screen at 3× with the CPU slowed down 4×, set on the tab before it navigates so the whole load
// runs under it.
//   node bench/web_load.mjs [RUNS]     prints the median and the spread of each, in ms

import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { emulateScreen, openBrowser, pageUrl } from '../web/tests/browser.mjs';

const runs = Number(process.argv[2] ?? 20);

const kPhone = { width: 390, height: 844, scale: 3, touch: true };
const kPhoneSlowdown = 4;
const kDesktopGoal = 300;
const kPhoneGoal = 500;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

// A fresh tab, on the phone's profile or as it is.
async function newTab(chromium, phone) {
  const page = await chromium.browser.newPage();
  if (phone) {
    await emulateScreen(page, kPhone);
    await page.emulateCPUThrottling(kPhoneSlowdown);
  }
  return page;
}

async function time(chromium, url, metric, { phone = false } = {}) {
  const page = await newTab(chromium, phone);
  try {
    await page.goto(url, { waitUntil: 'load' });
    return await page.waitForFunction(metric, { timeout: 30_000 }).then((handle) => handle.jsonValue());
  } finally {
    await page.close();
  }
}

// The page's ready mark, with the navigation's own moments before it: where the time goes.
const ready = () => {
  const mark = performance.getEntriesByName('divanel-ready')[0];
  const [entry] = performance.getEntriesByType('navigation');
  return mark && {
    ready: mark.startTime,
    interactive: entry.domInteractive,
    contentLoaded: entry.domContentLoadedEventEnd,
    load: entry.loadEventEnd,
    // The phone's profile must reach the page, or its figure is the desktop's.
    width: innerWidth,
    ratio: devicePixelRatio,
    touch: navigator.maxTouchPoints,
  };
};
const loaded = () => {
  const [entry] = performance.getEntriesByType('navigation');
  return entry && entry.loadEventEnd > 0 ? entry.loadEventEnd : undefined;
};

// A fixed piece of work timed in a tab with and without the slowdown: it shows the slowdown is
// in force after the navigation, on the page's own renderer.
async function slowdownSeen(chromium, url) {
  const work = () => {
    const start = performance.now();
    let x = 0;
    for (let i = 0; i < 20_000_000; ++i) x = (x + i * i) % 1_000_003;
    return [performance.now() - start, x];
  };
  const once = async (phone) => (await time(chromium, url, work, { phone }))[0];
  return (await once(true)) / (await once(false));
}

const dir = await mkdtemp(join(tmpdir(), 'divanel-bench-'));
const blank = join(dir, 'blank.html');
await writeFile(blank, '<!DOCTYPE html><html lang="pt-BR"><meta charset="utf-8"><title>x</title><p>x</p></html>');
const blankUrl = pathToFileURL(blank).href;
const chromium = await openBrowser();
try {
  // One of each first, so none pays for the browser's own start.
  await time(chromium, pageUrl(), ready);
  const phoneCheck = await time(chromium, pageUrl(), ready, { phone: true });
  await time(chromium, blankUrl, loaded);
  if (phoneCheck.width !== kPhone.width || phoneCheck.ratio !== kPhone.scale
      || phoneCheck.touch < 1) {
    throw new Error(`the phone's profile did not reach the page: ${JSON.stringify(phoneCheck)}`);
  }
  const desktop = [];
  const phone = [];
  const bare = [];
  for (let i = 0; i < runs; ++i) {
    desktop.push(await time(chromium, pageUrl(), ready));
    phone.push(await time(chromium, pageUrl(), ready, { phone: true }));
    bare.push(await time(chromium, blankUrl, loaded));
  }
  const slowdown = await slowdownSeen(chromium, blankUrl);

  const figure = (values) => `median ${median(values).toFixed(1)} ms, p10 ${quantile(values, 0.1).toFixed(1)}, p90 ${quantile(values, 0.9).toFixed(1)}`;
  const line = (name, values) => console.log(`${name}: ${figure(values)} (${values.length} runs)`);
  const parts = (runsOf) => {
    const of = (key) => median(runsOf.map((run) => run[key])).toFixed(1);
    return `    of which: domInteractive ${of('interactive')} ms, DOMContentLoaded end ${of('contentLoaded')}, load event end ${of('load')} (medians)`;
  };
  const goal = (values, limit) => (median(values) <= limit ? 'met' : 'NOT met');

  line('page load to ready, desktop 800x600', desktop.map((run) => run.ready));
  console.log(parts(desktop));
  console.log(`    goal, median at most ${kDesktopGoal} ms: ${goal(desktop.map((run) => run.ready), kDesktopGoal)}`);
  line(`page load to ready, phone 390x844 @3x, CPU ${kPhoneSlowdown}x slower`, phone.map((run) => run.ready));
  console.log(parts(phone));
  console.log(`    goal, median at most ${kPhoneGoal} ms: ${goal(phone.map((run) => run.ready), kPhoneGoal)}`);
  console.log(`    (a fixed loop ran ${slowdown.toFixed(1)}x as long in a tab so slowed down)`);
  line('blank page to load event', bare);
} finally {
  await chromium.close();
  await rm(dir, { recursive: true, force: true });
}
