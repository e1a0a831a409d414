// The site folder served from 127.0.0.1 as a host would serve it, in headless Chromium: it can
// be installed, its service worker takes charge of the page, and with the host gone the page
// still opens and works.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { after, before, describe, it as baseIt } from "node:test";
import { launchBrowser, repositoryRoot, runCommand, setControls, textValue } from "./browser.mjs";

// A key derivation takes seconds under load; no test here is about time.
const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);

const sitePath = process.env.VEILSCRIPT_SITE ?? join(repositoryRoot, "build/web/site");
const siteFiles = ["index.html", "manifest.webmanifest", "service-worker.js", "icon-192.png", "icon-512.png"];
const types = {
  ".html": "text/html; charset=utf-8", ".webmanifest": "application/manifest+json",
  ".js": "text/javascript", ".png": "image/png",
};

// A static host of the site's files alone; every request it answers is recorded.
function startHost() {
  const served = [];
  const server = createServer((request, response) => {
    const name = new URL(request.url, "http://host").pathname.slice(1) || "index.html";
    served.push(`${request.method} ${name}`);
    if (request.method !== "GET" || !siteFiles.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[extname(name)] });
    response.end(readFileSync(join(sitePath, name)));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, served, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

function stopHost({ server }) {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(resolve));
}

describe("site", () => {
  let browser;
  let host;

  before(async () => {
    browser = await launchBrowser();
    host = await startHost();
  });

  after(async () => {
    await browser?.close();
    if (host.server.listening) {
      await stopHost(host);
    }
  });

  it("installs, the worker takes charge, and without the host the page reopens and round-trips, nothing else served", async () => {
    // The default context: an incognito one is never installable.
    const page = await browser.newPage();
    const problems = [];
    page.on("console", (message) => {
      if (message.type() === "error" || message.type() === "warn") problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(error.message));
    await page.goto(`${host.origin}/#en`);

    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 120_000 });
    const scriptURL = await page.evaluate(() => navigator.serviceWorker.controller.scriptURL);
    assert.equal(scriptURL, `${host.origin}/service-worker.js`);

    const cdp = await page.createCDPSession();
    const manifest = await cdp.send("Page.getAppManifest");
    assert.deepEqual(manifest.errors, []);
    assert.equal(manifest.url, `${host.origin}/manifest.webmanifest`);
    const { name, short_name: shortName, display, start_url: startUrl, icons } = JSON.parse(manifest.data);
    assert.deepEqual({ name, shortName, display, startUrl }, {
      name: "Veilscript", shortName: "Veilscript", display: "standalone", startUrl: "./",
    });
    assert.deepEqual(icons.map((icon) => icon.sizes), ["192x192", "512x512"]);
    // The browser fetches the icons in the background; until it has, it may say so.
    let errors;
    for (let attempt = 0; attempt < 60; ++attempt) {
      ({ installabilityErrors: errors } = await cdp.send("Page.getInstallabilityErrors"));
      if (errors.length === 0) break;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    assert.deepEqual(errors, []);

    await stopHost(host);
    const servedBefore = host.served.length;
    const requests = [];
    page.on("request", (request) => requests.push(`${request.method()} ${request.url()}`));
    const response = await page.reload();
    assert.equal(response.status(), 200);
    assert.equal(response.fromServiceWorker(), true);
    assert.equal(await page.title(), "Veilscript 3.50");

    await setControls(page, { text: "Åke på bänken", password: "lösen", encoding: 1, encryption: 1 });
    await runCommand(page, "btnEncodeEncrypt");
    const code = await textValue(page);
    assert.notEqual(code, "Åke på bänken");
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), "Åke på bänken");

    // Offline, nothing reached the host; the page asked for its own files and its worker alone.
    assert.equal(host.served.length, servedBefore);
    const foreign = requests.filter((request) => !request.startsWith(`GET ${host.origin}/`) && !/^GET blob:/.test(request));
    assert.deepEqual(foreign, []);
    assert.deepEqual(problems, []);

    // The worker answers for the site's files alone: a page the site does not have is not made up.
    await assert.rejects(page.goto(`${host.origin}/elsewhere.html`));
  });
});
