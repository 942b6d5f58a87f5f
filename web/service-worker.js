// The page kept in the browser, to start and play with no network: every file of the page,
// taken when this worker installs, in a cache named by the page's version, and answered from
// there. A new version installs beside the old one and waits until no page of the old one is
// open (no skipWaiting), so that a game never changes under the player; the old cache goes once
// the new version is active. Nothing but the page's own files is kept or answered.
'use strict';

// Written by `make web` (web/make-service-worker.mjs): a hash of the page's files, and their names.
const version = 'VERSION';
const files = ['FILES'];

const scope = new URL(self.registration.scope);
// Named by the page's folder too: another copy of the page on this site keeps its own.
const cachePrefix = `ombrix ${scope.pathname} `;
const cacheName = cachePrefix + version;

self.addEventListener('install', event => {
    // Past the browser's HTTP cache, so that the files kept are this version's.
    event.waitUntil(caches.open(cacheName)
        .then(cache => cache.addAll(files.map(file => new Request(file, { cache: 'no-cache' })))));
});

self.addEventListener('activate', event => {
    event.waitUntil(caches.keys().then(names => Promise.all(names
        .filter(name => name.startsWith(cachePrefix) && name !== cacheName)
        .map(name => caches.delete(name)))));
});

// The page's file a request asks for, or null: a page opened with options (?seed=42) is
// index.html; any other address, here or elsewhere, goes to the network as if this worker were not.
function pageFile(request) {
    const url = new URL(request.url);
    if (request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
    const path = url.pathname.slice(scope.pathname.length);
    if (request.mode === 'navigate') return path === '' || path === 'index.html' ? 'index.html' : null;
    return url.search === '' && files.includes(path) ? path : null;
}

self.addEventListener('fetch', event => {
    const file = pageFile(event.request);
    if (file === null) return;
    // From the network only if the browser has thrown the cache away.
    event.respondWith(caches.open(cacheName)
        .then(cache => cache.match(new URL(file, scope)))
        .then(kept => kept || fetch(event.request)));
});
