// Keeps the site usable offline: answers from the cache first. The cache is
// named after a SHA-256 of every file it holds, so a change to any of them
// (the page or the engine) makes a new cache; each visit made online checks
// the files again (conditional requests, cheap when nothing changed) and
// fills a new cache beside the old ones.
//
// A load never mixes two versions: its navigation is answered from the newest
// complete cache, and the page is pinned to it (by its client id, kept in a
// cache of its own since this worker may be stopped between requests), so
// that every later request of the page comes from the same one. The page's
// worker has a client id of its own: its requests carry the cache's name
// (?site=, which the page asks for with a { op: 'site' } message). A cache is
// deleted only when it is not the newest and no page still open is pinned to it.
'use strict';

const kPrefix = 'velkaro-site-';
const kPins = 'velkaro-pins';
const kComplete = 'velkaro-complete';  // put last into a cache: its set of files is whole
// A pin whose page is not listed among the clients is kept this long: a
// navigation's page is listed only once it runs.
const kPinGraceMs = 10 * 60 * 1000;
// Each language's texts and manifest (web/page_catalogs.mjs writes them) are
// cached with the rest, so the page works offline in every language.
const kLanguages = ['de', 'fr', 'es', 'it', 'pl', 'pt-BR', 'ru', 'ja', 'zh-CN', 'en-XA', 'ar-XB'];
const kFiles = [
  './', 'index.html', 'style.css', 'words.js', 'app.js', 'worker.js', 'manifest.webmanifest', 'velkaro-engine.js',
  'velkaro-widescreen-32.png', 'velkaro-widescreen-128.png', 'velkaro-widescreen-256.png',
  ...kLanguages.flatMap((tag) => ['words/' + tag + '.js', 'manifest.' + tag + '.webmanifest']),
];

function hexOf(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// Fetches every file; the cache's name is the digest of their bytes in list order.
async function fetchSite() {
  const responses = await Promise.all(kFiles.map((f) => fetch(f, { cache: 'no-cache' })));
  if (responses.some((r) => !r.ok)) throw new Error('the site is incomplete on the server');
  const bodies = await Promise.all(responses.map((r) => r.clone().arrayBuffer()));
  const total = bodies.reduce((n, b) => n + 8 + b.byteLength, 0);
  const all = new Uint8Array(total);
  let at = 0;
  for (const body of bodies) {
    new DataView(all.buffer).setFloat64(at, body.byteLength);  // lengths keep file boundaries apart
    all.set(new Uint8Array(body), at + 8);
    at += 8 + body.byteLength;
  }
  return { responses, name: kPrefix + hexOf(await crypto.subtle.digest('SHA-256', all)) };
}

async function isComplete(name) {
  return !!(await (await caches.open(name)).match(kComplete));
}

async function newestComplete() {
  const names = (await caches.keys()).filter((n) => n.startsWith(kPrefix));  // in the order made
  for (let i = names.length - 1; i >= 0; --i) {
    if (await isComplete(names[i])) return names[i];
  }
  return null;
}

function pinKey(clientId) {
  return new URL('velkaro-pin/' + encodeURIComponent(clientId), self.registration.scope).href;
}

async function pin(clientId, name) {
  const pins = await caches.open(kPins);
  await pins.put(pinKey(clientId), new Response(JSON.stringify({ name, at: Date.now() })));
}

async function pinned(clientId) {
  if (!clientId) return null;
  const hit = await (await caches.open(kPins)).match(pinKey(clientId));
  return hit ? (await hit.json()).name : null;
}

// Drops the pins of pages gone, then every cache but the newest complete one
// and those a pin still holds.
async function prune() {
  const live = new Set((await self.clients.matchAll({ includeUncontrolled: true, type: 'all' })).map((c) => pinKey(c.id)));
  const keep = new Set([await newestComplete()]);
  const pins = await caches.open(kPins);
  for (const key of await pins.keys()) {
    const { name, at } = await (await pins.match(key)).json();
    if (live.has(key.url) || Date.now() - at < kPinGraceMs) keep.add(name);
    else await pins.delete(key);
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(kPrefix) && !keep.has(name)) await caches.delete(name);
  }
}

// Fills the cache of the files as the server has them now, unless it is
// there already, then prunes. One at a time: two would fill the same cache.
async function refreshNow() {
  const { responses, name } = await fetchSite();
  if (!(await caches.has(name)) || !(await isComplete(name))) {
    await caches.delete(name);
    const cache = await caches.open(name);
    await Promise.all(kFiles.map((f, i) => cache.put(f, responses[i])));
    await cache.put(kComplete, new Response(''));
  }
  await prune();
}
let refreshing = Promise.resolve();
function refresh() {
  refreshing = refreshing.catch(() => {}).then(refreshNow);
  return refreshing;
}

async function answerNavigation(event) {
  const name = await newestComplete();
  const hit = name && (await (await caches.open(name)).match(event.request, { ignoreSearch: true }));
  if (!hit) return fetch(event.request);
  if (event.resultingClientId) await pin(event.resultingClientId, name);
  return hit;
}

// From the cache the request's page is pinned to (or its worker names); a page
// loaded before this worker ran has none and takes what the server has, as its
// navigation did, or the newest cache offline.
async function answer(event) {
  const request = event.request;
  const name = new URL(request.url).searchParams.get('site') || (await pinned(event.clientId));
  if (name && (await caches.has(name))) {
    const hit = await (await caches.open(name)).match(request, { ignoreSearch: true });
    if (hit) return hit;
  }
  try {
    return await fetch(request);
  } catch (error) {
    const newest = await newestComplete();
    const hit = newest && (await (await caches.open(newest)).match(request, { ignoreSearch: true }));
    if (hit) return hit;
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(refresh().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('message', (event) => {
  const port = event.ports[0];
  if (!port || !event.data || event.data.op !== 'site') return;
  event.waitUntil(pinned(event.source && event.source.id).catch(() => null).then((name) => port.postMessage(name || '')));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(answerNavigation(event));
    event.waitUntil(refresh().catch(() => {}));
  } else {
    event.respondWith(answer(event));
  }
});
