// Renders the window's scalable icon as the site's PNG icons (committed beside this file; run
// again by hand after the icon changes): NODE_PATH=/usr/share/nodejs node web/site/render-icons.mjs
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const svg = readFileSync(join(here, "../../packaging/icons/veilscript.svg"), "utf8");
const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  for (const size of [192, 512]) {
    await page.setViewport({ width: size, height: size });
    const sized = svg.replace(/width="48" height="48"/, `width="${size}" height="${size}"`);
    await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block}</style>${sized}`);
    await page.screenshot({ path: join(here, `icon-${size}.png`), omitBackground: true });
  }
} finally {
  await browser.close();
}
