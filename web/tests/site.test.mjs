// The site folder on a web host: a static server of the test's own on 127.0.0.1 serves a copy of
// build/web/site/. The page installs as an app, keeps itself for use offline, takes a new
// version once it is published, and asks nothing of any other host.

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import {
  cliSession, emulateOffline, kWait, openBrowser, openPage, pagePath, pageUrl, say, startSession,
  transcript,
} from './browser.mjs';

const siteDir = resolve(process.env.DIVANEL_SITE ?? join(dirname(pagePath), 'site'));

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// Serves the files of a folder as any static host would, and nothing outside it.
async function serve(root) {
  const served = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    served.push(path);
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    try {
      if (!file.startsWith(root)) {
        throw new Error('outside the site');
      }
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-cache' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
    }
  });
  await new Promise((resolveListen) => server.listen(0, '127.0.0.1', resolveListen));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    served,
    close: () => new Promise((resolveClose) => { server.closeAllConnections?.(); server.close(resolveClose); }),
  };
}

let chromium;
let site;
let server;
before(async () => {
  chromium = await openBrowser();
  site = await mkdtemp(join(tmpdir(), 'divanel-site-'));
  await cp(siteDir, site, { recursive: true });
  server = await serve(site);
});
after(async () => {
  await server?.close();
  await chromium?.close();
  if (site) {
    await rm(site, { recursive: true, force: true });
  }
});

const open = (path) => openPage(chromium, '', { url: `${server.origin}${path}` });

const workerState = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.ready;
  const worker = registration.active;
  if (worker.state === 'activating') {
    await new Promise((activated) => worker.addEventListener('statechange', activated, { once: true }));
  }
  return {
    state: registration.active.state,
    script: new URL(registration.active.scriptURL).pathname,
    caches: await caches.keys(),
  };
});

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('the site: its manifest, an installable app, an active service worker, and its own origin only', async () => {
  const { page, client, requests } = await open('/');
  const { errors, data, url } = await client.send('Page.getAppManifest');
  assert.equal(url, `${server.origin}/manifest.webmanifest`);
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  const colours = await page.evaluate(() => ({
    background: getComputedStyle(document.body).backgroundColor,
    theme: document.querySelector('meta[name="theme-color"]').content,
  }));
  assert.equal(colours.background, 'rgb(128, 128, 128)');
  assert.deepEqual({
    name: manifest.name, lang: manifest.lang, start_url: manifest.start_url, display: manifest.display,
    theme_color: manifest.theme_color, background_color: manifest.background_color,
  }, {
    name: 'Divanel', lang: 'pt-BR', start_url: './', display: 'standalone',
    theme_color: colours.theme, background_color: '#808080',
  });
  const icons = await Promise.all(manifest.icons.map(async (icon) => [
    icon.sizes, icon.purpose, icon.type, pngSize(await readFile(join(site, icon.src))),
  ]));
  assert.deepEqual(icons, [
    ['192x192', 'any', 'image/png', '192x192'],
    ['512x512', 'any', 'image/png', '512x512'],
    ['512x512', 'maskable', 'image/png', '512x512'],
  ]);

  assert.deepEqual(await workerState(page), { state: 'activated', script: '/sw.js', caches: [await cacheName()] });
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);

  const elsewhere = requests.filter((address) => !address.startsWith(`${server.origin}/`) && !address.startsWith('data:'));
  assert.deepEqual(elsewhere, []);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  assert.match(policy, /^default-src 'self';/);
  assert.doesNotMatch(policy, /https?:|\*|'unsafe-inline'/);
  await page.close();
});

// The cache the worker of the files now served keeps them in.
async function cacheName() {
  const worker = await readFile(join(site, 'sw.js'), 'utf8');
  return `divanel-${worker.match(/const kVersion = '([0-9a-f]+)'/)[1]}`;
}

test('with the network off and the server gone, the installed page starts and holds a conversation', async () => {
  const { page, client } = await open('/');
  await workerState(page);
  // Once the worker controls the page, nothing is fetched from the network any more.
  await page.reload({ waitUntil: 'load' });
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));

  await server.close();
  await emulateOffline(client, true);
  try {
    await page.goto(`${server.origin}/?seed=5`, { waitUntil: 'load' });
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(await page.evaluate(() => navigator.onLine), false);
    await startSession(page, 'Ana');
    await say(page, 'Estou sem rede?');
    assert.deepEqual(await transcript(page), (await cliSession({ name: 'Ana', seed: '5', lines: ['Estou sem rede?'] })).lines);
  } finally {
    await emulateOffline(client, false);
    server = await serve(site);
    await page.close();
  }
});

test('a newly published version is taken, and the older one is dropped', async () => {
  // The server moved to a new port with the last test: a new origin, installed afresh here.
  const { page } = await open('/');
  const first = await workerState(page);
  assert.equal(first.caches.length, 1);

  // Publish: a page that says so, and the worker that the build writes for it.
  const index = await readFile(join(site, 'index.html'), 'utf8');
  await writeFile(join(site, 'index.html'), index.replace('<title>Divanel</title>', '<title>Divanel</title>\n<!-- published again -->'));
  const worker = await readFile(join(site, 'sw.js'), 'utf8');
  await writeFile(join(site, 'sw.js'), worker.replace(/const kVersion = '[0-9a-f]+'/, "const kVersion = '0123456789abcdef'"));

  // The next start checks for a new worker; once it is active, the start after that has the new page.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(async () => (await caches.keys()).join() === 'divanel-0123456789abcdef', { timeout: kWait, polling: 200 });
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]');
  assert.ok((await page.content()).includes('<!-- published again -->'));
  await page.close();
});

test('the policy of the file and of the site lets no other script run', async () => {
  for (const url of [`${server.origin}/`, pageUrl()]) {
    const { page } = await openPage(chromium, '', { url });
    const ran = await page.evaluate(() => new Promise((resolveRun) => {
      window.injected = false;
      const script = document.createElement('script');
      script.textContent = 'window.injected = true;';
      document.body.append(script);
      setTimeout(() => resolveRun(window.injected), 100);
    }));
    assert.equal(ran, false, url);
    await page.close();
  }
});
