// The page's service worker: it keeps the page's files, so that the page
// plays without a network once seen and can be added to a home screen. The
// packer fills in the files and a version that changes with them; a new
// version's files replace the old ones.
'use strict';
const kVersion = '@VERSION@';
const kFiles = @FILES@;
const kCache = 'tarnwick2d-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('tarnwick2d-') && n !== kCache)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache (its address's options do not make
// another file), the rest from the network.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const name = url.pathname === scope.pathname ? 'index.html' : url.pathname.slice(scope.pathname.length);
  if (!kFiles.includes(name)) return;
  event.respondWith(caches.open(kCache).then((cache) => cache.match(name).then((kept) => kept || fetch(event.request))));
});
