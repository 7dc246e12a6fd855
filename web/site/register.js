'use strict';
// On the site, a service worker keeps the page for use offline. A new version, once published,
// is fetched in the background and used from the next start; an open conversation is never
// reloaded under the user.
if ('serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn('Divanel: no offline copy:', error);
    });
  });
}
