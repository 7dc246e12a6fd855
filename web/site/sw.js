'use strict';
// Keeps the site's files for use offline: all of them are fetched at install, past the HTTP
// cache, into a cache named after this version; a start, offline or not, is served from it.
// Publishing new files changes this script (the version below), so the browser installs the new
// worker, which fetches the new files and then drops the older versions' caches.
const kVersion = '@VERSION@';
const kCache = `divanel-${kVersion}`;
const kFiles = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('divanel-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  // The page takes its seed from the address (?seed=N): any query opens the same page.
  const navigation = request.mode === 'navigate';
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: navigation }))
    .then((kept) => kept ?? fetch(request)));
});
