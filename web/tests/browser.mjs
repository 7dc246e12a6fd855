// Headless Chromium for the page's tests and benchmarks: a profile and a download folder of its
// own, and the browser ended by its process id should it outlive its close.

import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm, readdir, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = resolve(here, '..', '..');

export const chromiumPath = process.env.DIVANEL_CHROMIUM ?? '/usr/lib/chromium/chromium';
export const pagePath = resolve(process.env.DIVANEL_PAGE ?? join(sourceDir, 'build/web/divanel.html'));
export const cliPath = resolve(process.env.DIVANEL_CLI ?? join(sourceDir, 'build/dev/terminal/divanel-cli'));

export function pageUrl(query = '') {
  return pathToFileURL(pagePath).href + query;
}

// Waits generously: the machine has two cores and may be busy with other builds.
export const kWait = 30_000;

// Chromium names a download in the locale's character set: without a UTF-8 locale (a fresh
// Debian sets none) "Lúcia.txt" becomes "download". The tests give it one of their own.
function chromiumEnvironment() {
  const environment = { ...process.env, LANG: 'C.UTF-8' };
  delete environment.LC_ALL;
  delete environment.LC_CTYPE;
  return environment;
}

// A browser of its own; `minimumFontSize` sets the smallest font it draws, as a user with poor
// sight would in its settings.
export async function openBrowser({ minimumFontSize = 0 } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'divanel-chromium-'));
  if (minimumFontSize > 0) {
    await mkdir(join(profile, 'Default'));
    await writeFile(join(profile, 'Default', 'Preferences'), JSON.stringify({
      webkit: { webprefs: { minimum_font_size: minimumFontSize, minimum_logical_font_size: minimumFontSize } },
    }));
  }
  const downloads = await mkdtemp(join(tmpdir(), 'divanel-downloads-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    env: chromiumEnvironment(),
    headless: true,
    userDataDir: profile,
    ignoreDefaultArgs: ['--hide-scrollbars'],
    // No /dev/shm is needed: a fresh root or a container may have none. Chromium's sandbox
    // refuses to start as root, and only there is it turned off.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu',
      '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check',
      '--lang=pt-BR', '--window-size=800,600'],
    protocolTimeout: 120_000,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  });
  const pid = browser.process()?.pid;
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: downloads, eventsEnabled: true,
  });

  return {
    browser,
    downloads,
    // Resolves with the file's name and bytes once the next download has completed.
    nextDownload() {
      return new Promise((resolveDownload, reject) => {
        let suggested = null;
        const timer = setTimeout(() => reject(new Error('no download completed')), kWait);
        const begin = (event) => { suggested = event.suggestedFilename; };
        const progress = async (event) => {
          if (event.state === 'canceled') {
            done();
            reject(new Error('download canceled'));
          } else if (event.state === 'completed') {
            done();
            const path = event.filePath ?? join(downloads, suggested);
            resolveDownload({ suggested, path, bytes: await readFile(path) });
          }
        };
        const done = () => {
          clearTimeout(timer);
          session.off('Browser.downloadWillBegin', begin);
          session.off('Browser.downloadProgress', progress);
        };
        session.on('Browser.downloadWillBegin', begin);
        session.on('Browser.downloadProgress', progress);
      });
    },
    async downloaded() {
      return readdir(downloads);
    },
    async close() {
      try {
        await Promise.race([browser.close(), new Promise((r) => setTimeout(r, 10_000))]);
      } finally {
        if (pid !== undefined && isRunning(pid)) {
          process.kill(pid, 'SIGKILL');
        }
        await rm(profile, { recursive: true, force: true, maxRetries: 5 });
        await rm(downloads, { recursive: true, force: true, maxRetries: 5 });
      }
    },
  };
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// A new page on the Divanel file (or at `url`), ready for input, with its DevTools session.
// Every request it makes is recorded. A screen ({ width, height, scale, touch }) emulates a phone,
// a tablet or a desktop of that size; `beforeLoad(page)` runs before it navigates.
export async function openPage(chromium, query = '', {
  offline = false, screen = null, url = pageUrl(query), beforeLoad = null,
} = {}) {
  const page = await chromium.browser.newPage();
  page.setDefaultTimeout(kWait);
  if (screen !== null) {
    await emulateScreen(page, screen);
  }
  const requests = [];
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  client.on('Network.requestWillBeSent', (event) => requests.push(event.request.url));
  if (offline) {
    await emulateOffline(client, true);
  }
  await beforeLoad?.(page);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]');
  return { page, requests, client };
}

export async function emulateOffline(client, offline) {
  await client.send('Network.emulateNetworkConditions', {
    offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
  });
}

export async function emulateScreen(page, { width, height, scale = 1, touch = false }) {
  await page.setViewport({
    width, height, deviceScaleFactor: scale, isMobile: touch, hasTouch: touch, isLandscape: width > height,
  });
}

// Every row of the transcript list as it shows it ({ text, chosen }), first to last. The
// list keeps only the rows in view in the document, so it is scrolled through, as a reader
// would, and put back where it was.
export async function transcriptRows(page) {
  return page.evaluate(async () => {
    const chat = document.getElementById('chat');
    const rows = document.getElementById('chat-rows');
    const count = Number(rows.querySelector('[role="option"]')?.getAttribute('aria-setsize') ?? 0);
    const found = new Array(count).fill(null);
    let missing = count;
    const collect = () => {
      for (const row of rows.querySelectorAll('[role="option"]')) {
        const at = Number(row.getAttribute('aria-posinset')) - 1;
        if (found[at] === null) {
          --missing;
        }
        found[at] = {
          text: row.textContent,
          chosen: row.getAttribute('aria-selected') === 'true',
        };
      }
    };
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
    collect();
    if (missing > 0) {
      const start = chat.scrollTop;
      chat.scrollTop = 0;
      for (let step = 0; missing > 0 && step < 100_000; ++step) {
        await frame();
        collect();
        const end = chat.scrollHeight - chat.clientHeight;
        if (chat.scrollTop >= end - 1) {
          await frame();
          collect();
          break;
        }
        chat.scrollTop = Math.min(end, chat.scrollTop + Math.max(1, chat.clientHeight - 1));
      }
      chat.scrollTop = start;
      await frame();
    }
    return found;
  });
}

// The transcript as the list shows it, one string a row.
export async function transcript(page) {
  return (await transcriptRows(page)).map((row) => row?.text);
}

// How many lines the transcript has (each row says so, as it tells a screen reader).
export function rowCount(page) {
  return page.evaluate(() => Number(document.querySelector('#chat-rows > [role="option"]')
    ?.getAttribute('aria-setsize') ?? 0));
}

export async function waitForRows(page, count) {
  await page.waitForFunction((n) => Number(document.querySelector('#chat-rows > [role="option"]')
    ?.getAttribute('aria-setsize') ?? 0) >= n, { timeout: kWait }, count);
}

// Starts a session under that name with real key events; the accented letters of a name arrive
// as text input, as they would from a keyboard layout that has them.
export async function startSession(page, name) {
  await page.focus('#nome');
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await waitForRows(page, 1);
}

// Says one line and waits for the therapist's answer.
export async function say(page, line) {
  const before = await rowCount(page);
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
  await waitForRows(page, before + 2);
}

// divanel-cli's transcript for that name, seed and lines: its standard output (UTF-8 lines)
// and the file its --save writes.
export async function cliSession({ name, seed, lines }) {
  const dir = await mkdtemp(join(tmpdir(), 'divanel-cli-'));
  const file = join(dir, 'cli.txt');
  try {
    const stdout = await new Promise((resolveRun, reject) => {
      const child = execFile(cliPath,
        ['--name', name, '--seed', String(seed), '--pause', '0', '--save', file],
        { encoding: 'utf8', maxBuffer: 64 << 20 },
        (error, out) => (error ? reject(error) : resolveRun(out)));
      child.stdin.end(lines.map((line) => `${line}\n`).join(''));
    });
    return { lines: stdout.split('\n').slice(0, -1), file: await readFile(file) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// Whether divanel-cli accepts that value for the option (it exits 2 for a bad option).
function cliAccepts(options) {
  return new Promise((resolveRun) => {
    const child = execFile(cliPath, ['--name', 'x', ...options],
      (error) => resolveRun(error === null ? true : (error.code === 2 ? false : error)));
    child.stdin.end();
  });
}

export const cliAcceptsSeed = (value) => cliAccepts(['--seed', value, '--pause', '0']);
export const cliAcceptsPause = (value) => cliAccepts(['--pause', value]);

// What axe-core (the accessibility checker) finds against WCAG 2.2 A and AA on the page as it is
// now: contrast, target sizes, names, roles. The page's policy lets no script of another run;
// the checker runs through DevTools, as the tests' own evaluations do.
const axeSource = readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function wcagFaults(page) {
  if (await page.evaluate(() => typeof window.axe === 'undefined')) {
    await page.evaluate(await axeSource);
  }
  const { violations } = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  }));
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}
