'use strict';
// Keeps the site's files for use offline: all of them are fetched at install, past the HTTP
// cache, and each is checked against the digest the build wrote below for it. Only a complete
// and matching set is kept, in a cache named after this copy's scope and this version; any
// failure fails the install, so the previous version stays in use and the browser tries again
// at a later start. A start, offline or not, is served from the cache.
const kVersion = '@VERSION@';
// Each file's name beside this script, with the SHA-256 (hex) of the bytes the build wrote.
const kFiles = @FILES@;

// Several copies of the site may share an origin (/a/ and /b/): each keeps to its own caches.
const kScope = self.registration.scope;
const kCache = `divanel:${kScope}:${kVersion}`;
const kAddresses = new Map(Object.keys(kFiles).map((file) => [new URL(file, kScope).href, file]));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function fetchChecked(address, file) {
  const response = await fetch(new Request(address, { cache: 'reload' }));
  if (!response.ok) {
    throw new Error(`${file}: ${response.status}`);
  }
  const body = await response.arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', body)) !== kFiles[file]) {
    throw new Error(`${file}: not the published file`);
  }
  // A fresh response: one that came through a redirect cannot answer a navigation, and the
  // host's length and encoding were those of the bytes on the wire.
  const type = response.headers.get('Content-Type');
  return new Response(body, { status: 200, headers: type === null ? {} : { 'Content-Type': type } });
}

async function install() {
  const checked = await Promise.all(Array.from(kAddresses,
    async ([address, file]) => [address, await fetchChecked(address, file)]));
  const cache = await caches.open(kCache);
  try {
    await Promise.all(checked.map(([address, response]) => cache.put(address, response)));
  } catch (error) {
    // No active worker uses this version's cache: a version is new with every new worker.
    await caches.delete(kCache);
    throw error;
  }
}

// A cache of the releases that named theirs 'divanel-' and a version, for every copy on the
// origin alike: it is this copy's only if it holds something and only this copy's files.
async function isOwnOlderCache(name) {
  if (!/^divanel-[0-9a-f]{16}$/.test(name)) {
    return false;
  }
  const requests = await (await caches.open(name)).keys();
  return requests.length > 0 && requests.every((request) => kAddresses.has(request.url));
}

async function isOwnCache(name) {
  const named = /^divanel:(.*):[0-9a-f]{16}$/.exec(name);
  return named !== null ? named[1] === kScope : isOwnOlderCache(name);
}

self.addEventListener('install', (event) => {
  event.waitUntil(install().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name !== kCache)
      .map(async (name) => ((await isOwnCache(name)) ? caches.delete(name) : false))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  // The page takes its seed from the address (?seed=N): any query opens the same page.
  const navigation = request.mode === 'navigate';
  event.respondWith(caches.match(request, { cacheName: kCache, ignoreSearch: navigation })
    .then((kept) => kept ?? fetch(request)));
});
