// Keeps the site's own files so that the page opens with no network once it has been opened
// from its host. It answers only GET requests for those files; the page itself makes no request
// (its policy forbids it), so the text and the password never pass here.
"use strict";

// Named after the files' contents: a new release gets a cache of its own and the old one goes.
const kCache = "veilscript-@CONTENTS@";
const kFiles = @FILES@;
const kFolder = new URL("./", self.location.href);

self.addEventListener("install", (event) => {
  // "reload": the files as the host has them now, not an older copy from the HTTP cache.
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kFiles.map((name) => new Request(name, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

// The page is one file that loads nothing more, so an open page of an older release is not
// disturbed when this worker takes over.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("veilscript-") && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site file a request names, or null: the folder itself stands for index.html.
function siteFile(request) {
  if (request.method !== "GET") {
    return null;
  }
  const url = new URL(request.url);
  if (url.origin !== kFolder.origin || !url.pathname.startsWith(kFolder.pathname)) {
    return null;
  }
  const name = url.pathname.slice(kFolder.pathname.length) || "index.html";
  return kFiles.includes(name) ? name : null;
}

self.addEventListener("fetch", (event) => {
  const name = siteFile(event.request);
  if (name === null) {
    return;
  }
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(new URL(name, kFolder).href))
    .then((kept) => kept || fetch(event.request)));
});
