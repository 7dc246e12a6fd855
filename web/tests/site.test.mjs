// The site folder on a web host: a static server of the test's own on 127.0.0.1 serves a copy of
// build/web/site/. The page installs as an app, keeps itself for use offline, takes a new
// version once it is wholly published and not before, keeps to its own caches beside another
// copy on the same origin, and asks nothing of any other host.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { cp, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, relative, resolve } from 'node:path';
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

// Serves the files of a folder as any static host would, and nothing outside it. The browser may
// keep each for ten minutes, as many hosts allow: what is fetched through the HTTP cache after a
// publish can be the older file.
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
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'max-age=600' });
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

// A copy of the build's site folder at each of `paths` in a new temporary folder.
async function copySite(paths) {
  const root = await mkdtemp(join(tmpdir(), 'divanel-site-'));
  for (const path of paths) {
    await cp(siteDir, join(root, path), { recursive: true });
  }
  return root;
}

let chromium;
let site;
let server;
before(async () => {
  chromium = await openBrowser();
  site = await copySite(['']);
  server = await serve(site);
});
after(async () => {
  await server?.close();
  await chromium?.close();
  if (site) {
    await rm(site, { recursive: true, force: true });
  }
});

// A host of the test's own: a new origin, so nothing the browser keeps for another origin is
// seen. The server and the folder go at the end.
async function withHost(paths, body) {
  const root = await copySite(paths);
  const host = await serve(root);
  try {
    await body(root, host);
  } finally {
    await host.close();
    await rm(root, { recursive: true, force: true });
  }
}

const open = (host, path) => openPage(chromium, '', { url: `${host.origin}${path}` });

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

// Waits until the origin's caches are exactly these, in any order.
const cachesBecome = (page, names) => page.waitForFunction(
  async (expected) => (await caches.keys()).sort().join('\n') === expected,
  { timeout: kWait, polling: 200 }, [...names].sort().join('\n'));

// The service worker versions Chromium reports, each with the statuses it went through.
async function watchWorkers(client) {
  const versions = new Map();
  let changed = () => {};
  client.on('ServiceWorker.workerVersionUpdated', ({ versions: updated }) => {
    for (const { versionId, scriptURL, status } of updated) {
      const seen = versions.get(versionId) ?? { id: versionId, script: scriptURL, statuses: [] };
      if (seen.statuses.at(-1) !== status) {
        seen.statuses.push(status);
      }
      versions.set(versionId, seen);
    }
    changed();
  });
  await client.send('ServiceWorker.enable');
  return {
    // Resolves with the versions once `ready(versions)` holds.
    until(ready) {
      return new Promise((resolveReady, reject) => {
        const timer = setTimeout(() => {
          changed = () => {};
          reject(new Error(`service workers: ${JSON.stringify([...versions.values()])}`));
        }, kWait);
        changed = () => {
          const list = [...versions.values()];
          if (ready(list)) {
            clearTimeout(timer);
            changed = () => {};
            resolveReady(list);
          }
        };
        changed();
      });
    },
  };
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The version and the files' digests that the sw.js in `dir` names.
async function workerOf(dir) {
  const worker = await readFile(join(dir, 'sw.js'), 'utf8');
  return {
    worker,
    version: worker.match(/const kVersion = '([0-9a-f]{16})'/)[1],
    files: JSON.parse(worker.match(/const kFiles = (\{.*\});/)[1]),
  };
}

// The cache the worker of the copy in `dir`, served at `origin` + `path`, keeps its files in.
async function cacheName(origin, path, dir) {
  return `divanel:${origin}${path}:${(await workerOf(dir)).version}`;
}

// A new release of the copy in `dir` as the build writes it: the changed files, and a worker
// that names their digests and a version of its own.
async function release(dir, changed) {
  const { worker, files } = await workerOf(dir);
  for (const [name, content] of Object.entries(changed)) {
    files[name] = sha256(content);
  }
  files['./'] = files['index.html'];
  const version = sha256(JSON.stringify(files)).slice(0, 16);
  return {
    ...changed,
    'sw.js': worker
      .replace(/const kVersion = '[0-9a-f]{16}'/, () => `const kVersion = '${version}'`)
      .replace(/const kFiles = \{.*\};/, () => `const kFiles = ${JSON.stringify(files)};`),
  };
}

async function publish(dir, files) {
  for (const [name, content] of Object.entries(files)) {
    await writeFile(join(dir, name), content);
  }
}

// The page of the copy in `dir` with a comment that tells it apart.
async function markedPage(dir, mark) {
  const index = await readFile(join(dir, 'index.html'), 'utf8');
  return index.replace('<title>Divanel</title>', `<title>Divanel</title>\n<!-- ${mark} -->`);
}

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('the site: its manifest, an installable app, an active service worker that keeps every file, and its own origin only', async () => {
  const { page, client, requests } = await open(server, '/');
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

  // iOS lays a home-screen icon on black wherever it is not opaque.
  const touchIcon = await page.evaluate(async () => {
    const image = new Image();
    image.src = document.querySelector('link[rel="apple-touch-icon"]').href;
    await image.decode();
    const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data: pixels } = context.getImageData(0, 0, canvas.width, canvas.height);
    return {
      path: new URL(image.src).pathname,
      size: `${image.naturalWidth}x${image.naturalHeight}`,
      translucent: pixels.filter((value, at) => at % 4 === 3 && value !== 255).length,
    };
  });
  assert.deepEqual(touchIcon, { path: '/icons/divanel-apple-touch-180.png', size: '180x180', translucent: 0 });

  const cache = await cacheName(server.origin, '/', site);
  assert.deepEqual(await workerState(page), { state: 'activated', script: '/sw.js', caches: [cache] });
  const kept = await page.evaluate(async (name) => (await (await caches.open(name)).keys())
    .map((request) => new URL(request.url).pathname), cache);
  const files = (await readdir(site, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile() && entry.name !== 'sw.js')
    .map((entry) => `/${relative(site, join(entry.parentPath ?? entry.path, entry.name))}`);
  assert.deepEqual(kept.sort(), ['/', ...files].sort());
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);

  const elsewhere = requests.filter((address) => !address.startsWith(`${server.origin}/`) && !address.startsWith('data:'));
  assert.deepEqual(elsewhere, []);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  assert.match(policy, /^default-src 'self';/);
  assert.doesNotMatch(policy, /https?:|\*|'unsafe-inline'/);
  await page.close();
});

test('with the network off and the server gone, the installed page starts and holds a conversation', async () => {
  const { page, client } = await open(server, '/');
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

test('a new version is taken only once wholly published: then at a later start, and the older one is dropped', async () => {
  await withHost([''], async (root, host) => {
    const { page, client } = await open(host, '/');
    const before = await workerState(page);
    assert.deepEqual(before.caches, [await cacheName(host.origin, '/', root)]);
    const workers = await watchWorkers(client);
    const script = `${host.origin}/sw.js`;
    const activated = (versions) => versions
      .filter((version) => version.script === script && version.statuses.at(-1) === 'activated')
      .map((version) => version.id);
    const [installed] = activated(await workers.until((versions) => activated(versions).length === 1));

    // Half a publish: the new worker is on the host, its page is not yet.
    const next = await release(root, { 'index.html': await markedPage(root, 'published again') });
    await publish(root, { 'sw.js': next['sw.js'] });
    await page.reload({ waitUntil: 'load' });
    const versions = await workers.until((seen) => seen.some((version) => version.id !== installed
      && version.script === script && version.statuses.at(-1) === 'redundant'));
    const failed = versions.find((version) => version.id !== installed && version.script === script);
    assert.ok(!failed.statuses.includes('installed') && !failed.statuses.includes('activated'), failed.statuses.join());
    assert.deepEqual(activated(versions), [installed]);
    assert.deepEqual(await page.evaluate(() => caches.keys()), before.caches);

    // The rest of the publish: a later start installs the new worker again, and it is taken.
    await publish(root, { 'index.html': next['index.html'] });
    await page.reload({ waitUntil: 'load' });
    await cachesBecome(page, [await cacheName(host.origin, '/', root)]);
    assert.equal(activated(await workers.until((seen) => activated(seen).length === 1
      && activated(seen)[0] !== installed)).length, 1);
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('html[data-ready="true"]');
    assert.ok((await page.content()).includes('<!-- published again -->'));
    await page.close();
  });
});

test('two copies on one origin: each starts offline and holds a conversation after the other\'s install', async () => {
  await withHost(['a', 'b'], async (root, host) => {
    const copies = [
      { path: '/a/', dir: join(root, 'a'), name: 'Ana', seed: '5' },
      { path: '/b/', dir: join(root, 'b'), name: 'Bruno', seed: '6' },
    ];
    // Two versions: each copy's page says which it is.
    const [a, b] = copies;
    await publish(b.dir, await release(b.dir, { 'index.html': await markedPage(b.dir, 'copy /b/') }));
    for (const copy of copies) {
      copy.tab = await open(host, copy.path);
      await workerState(copy.tab.page);
    }
    // /a/ publishes again after /b/'s install, so its worker activates after /b/'s too.
    await publish(a.dir, await release(a.dir, { 'index.html': await markedPage(a.dir, 'copy /a/') }));
    await a.tab.page.reload({ waitUntil: 'load' });
    await cachesBecome(a.tab.page, await Promise.all(copies.map(({ path, dir }) => cacheName(host.origin, path, dir))));

    await host.close();
    for (const { path, name, seed, tab: { page, client } } of copies) {
      // A tab in the background has its timers slowed down, the reply's among them.
      await page.bringToFront();
      await emulateOffline(client, true);
      await page.goto(`${host.origin}${path}?seed=${seed}`, { waitUntil: 'load' });
      await page.waitForSelector('html[data-ready="true"]');
      assert.ok((await page.content()).includes(`<!-- copy ${path} -->`), path);
      const line = 'Somos duas cópias?';
      await startSession(page, name);
      await say(page, line);
      assert.deepEqual(await transcript(page), (await cliSession({ name, seed, lines: [line] })).lines, path);
      await page.close();
    }
  });
});

test('a copy removes only its own older caches: those named for its scope, and older releases\' that hold its files alone', async () => {
  await withHost(['a', 'b'], async (root, host) => {
    const olderFiles = ['./', 'index.html', 'manifest.webmanifest', 'icons/divanel-192.png',
      'icons/divanel-512.png', 'icons/divanel-maskable-512.png'];
    const at = (path, files) => files.map((file) => new URL(file, `${host.origin}${path}`).href);
    const version = '0123456789abcdef';
    // A cache, what it holds, and the copy whose install removes it (null: neither).
    const older = [
      [`divanel:${host.origin}/a/:${version}`, at('/a/', ['./']), '/a/'],
      [`divanel:${host.origin}/b/:${version}`, at('/b/', ['./']), '/b/'],
      [`divanel:${host.origin}/a/b/:${version}`, at('/a/b/', ['./']), null],
      [`divanel:${host.origin}/a:${version}`, at('/', ['a']), null],
      ['divanel-00000000000000a1', at('/a/', olderFiles), '/a/'],
      ['divanel-00000000000000a2', at('/a/', ['index.html']), '/a/'],
      ['divanel-00000000000000b1', at('/b/', olderFiles), '/b/'],
      ['divanel-0000000000000ab1', [...at('/a/', ['./']), ...at('/b/', ['./'])], null],
      ['divanel-00000000000000a3', at('/a/', [...olderFiles, 'notes.html']), null],
      ['divanel-00000000000000e1', [], null],
      ['divanel-notes', at('/a/', olderFiles), null],
      ['notes-00000000000000a4', at('/a/', olderFiles), null],
    ];
    // Laid down from a page of the origin that no worker controls.
    const bare = await chromium.browser.newPage();
    await bare.goto(`${host.origin}/`);
    await bare.evaluate(async (caches_) => {
      for (const [name, addresses] of caches_) {
        const cache = await caches.open(name);
        for (const address of addresses) {
          await cache.put(address, new Response('an older release'));
        }
      }
    }, older);
    await bare.close();

    const installed = [];
    for (const path of ['/a/', '/b/']) {
      const { page } = await open(host, path);
      installed.push(path);
      const { caches: names } = await workerState(page);
      const kept = older.filter(([, , removedBy]) => !installed.includes(removedBy)).map(([name]) => name);
      const own = await Promise.all(installed.map((copy) => cacheName(host.origin, copy, join(root, copy))));
      assert.deepEqual(names.sort(), [...kept, ...own].sort(), path);
      await page.close();
    }
  });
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
