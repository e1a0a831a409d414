// The page as a reader meets it on a phone and on a desktop: layout measured in the page, the
// browser's font size, both colour schemes, the keyboard, the Copy button, a page framed by
// another site, and an accessibility audit (axe-core, put into the page by the test only).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { after, afterEach, before, describe, it as baseIt } from "node:test";
import {
  afterDoubleClickTime, clickCommand, cli, launchBrowser, openPage, pagePath, pageUrl, runCommand, setControls, textValue,
} from "./browser.mjs";

const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

let browser;
let opened = [];
// The page from a host: the page on one site, a page that frames it on another.
let server;
let pageHost;
let framingHost;

before(async () => {
  browser = await launchBrowser();
  const page = readFileSync(pagePath);
  server = createServer((request, response) => {
    const path = new URL(request.url, "http://host").pathname;
    if (path === "/veilscript.html") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(page);
    } else if (path === "/frame.html") {
      const language = new URL(request.url, "http://host").searchParams.get("language");
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(`<!DOCTYPE html><title>Another site</title>
        <iframe src="${pageHost}/veilscript.html#${language}" width="600" height="700"></iframe>`);
    } else if (path === "/favicon.ico") {
      response.writeHead(204).end();  // asked for by the browser, not the page
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  pageHost = `http://127.0.0.1:${port}`;
  framingHost = `http://localhost:${port}`;
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve) ?? resolve());
});

async function open(options = {}) {
  const session = await openPage(browser, options);
  opened.push(session);
  const { page } = session;
  if (options.touch) {
    await page.setViewport({ width: options.width, height: options.height, hasTouch: true, isMobile: true });
  }
  if (options.scheme) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: options.scheme }]);
  }
  if (options.url) {
    await page.goto(options.url);
  }
  return session;
}

// Nothing fetched beyond the page (from disk or the test's own host), the worker made from its
// text and the framing page; nothing complained about on the console.
afterEach(async () => {
  for (const { context, record } of opened) {
    const own = [pageUrl.split("#")[0], "blob:", pageHost, framingHost];
    const foreign = record.requests.filter((url) => !own.some((prefix) => url.startsWith(prefix)));
    assert.deepEqual(foreign, [], "requests beyond the page itself");
    assert.deepEqual(record.problems, [], "console errors or warnings");
    await context.close();
  }
  opened = [];
});

const phone = { width: 360, height: 740, touch: true };
const desktop = { width: 1280, height: 800 };

// Every control in view with its size: the window's, the open menu's and the message box's.
const controlSizes = (page) => page.evaluate(() =>
  [...document.querySelectorAll("button, input, select, textarea")]
    .filter((element) => element.getClientRects().length > 0)
    .map((element) => {
      const { width, height } = element.getBoundingClientRect();
      return { id: element.id || element.textContent.trim(), width, height };
    }));

async function pressWith(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");
const statusOf = (page) => page.$eval("#lblStatus", (element) => ({
  text: element.textContent, warning: element.classList.contains("warning"),
}));

describe("layout", () => {
  it("a phone: the window is the screen, the text box takes the height left, every control is 44 × 44 or more", async () => {
    for (const language of ["en", "sv"]) {
      const { page } = await open({ hash: `#${language}`, ...phone });
      assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), true, "a touch screen");
      const layout = await page.evaluate(() => {
        const rect = (element) => element.getBoundingClientRect();
        const window = rect(document.getElementById("frmMain"));
        const lowest = Math.max(...[...document.querySelectorAll(".client > *")].map((element) => rect(element).bottom));
        return {
          window: [window.left, window.top, window.width, window.height],
          scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
          text: rect(document.getElementById("txtText")).height,
          leftBelow: window.bottom - lowest,
        };
      });
      assert.deepEqual(layout.window, [0, 0, 360, 740], "the window fills the screen");
      assert.deepEqual(layout.scroll, [360, 740], "nothing to scroll");
      assert.ok(layout.leftBelow <= 24, `${layout.leftBelow} px left empty below the buttons`);
      assert.ok(layout.text >= 300, `text box ${layout.text} px tall`);

      const sizes = [...await controlSizes(page)];
      for (const key of [language === "en" ? "KeyF" : "KeyA", "KeyH"]) {
        await pressWith(page, "Alt", key);
        sizes.push(...(await controlSizes(page)).filter(({ id }) => id.startsWith("mnuMain")));
        await page.keyboard.press("Escape");
      }
      await page.keyboard.press("F1");
      await page.waitForSelector("#messageBox[open]");
      sizes.push(...(await controlSizes(page)).filter(({ id }) => id === "messageOk"));
      const ids = sizes.map(({ id }) => id);
      for (const id of ["txtText", "txtPassword", "cbEncoding", "cbEncryption", "btnEncodeEncrypt", "btnDecodeDecrypt",
                        "btnCopy", "mnuMainFile", "mnuMainHelp", "mnuMainFileQuit", "mnuMainHelpAbout", "messageOk"]) {
        assert.ok(ids.includes(id), `${id} measured`);
      }
      const small = sizes.filter(({ width, height }) => width < 44 || height < 44);
      assert.deepEqual(small, [], `controls under 44 × 44 (${language})`);
    }
  });

  it("a desktop: a reading width, at least 20 lines of text, the window's parts in their order", async () => {
    const { page } = await open({ hash: "#en", ...desktop });
    const layout = await page.evaluate(() => {
      const rect = (id) => document.getElementById(id).getBoundingClientRect();
      const box = document.getElementById("txtText");
      const style = getComputedStyle(box);
      // Lines and symbols per line as the box lays them out, measured on a copy of it.
      const probe = box.cloneNode();
      probe.removeAttribute("id");
      probe.style.cssText = "flex: none; height: 0; min-height: 0";  // its content alone is its scroll height
      box.after(probe);
      probe.value = "0";
      const one = probe.scrollHeight;
      probe.value = "0\n".repeat(100) + "0";
      const lineHeight = (probe.scrollHeight - one) / 100;
      probe.value = "0".repeat(400);
      const perLine = Math.round(400 / ((probe.scrollHeight - one) / lineHeight + 1));
      probe.remove();
      const inner = box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      const window = rect("frmMain");
      return {
        lines: Math.floor(inner / lineHeight), perLine,
        margins: [window.left, 1280 - window.right], bottom: window.bottom,
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        tops: ["caption", "mnuMain", "txtText", "txtPassword", "cbEncoding", "cbEncryption", "lblStatus", "btnEncodeEncrypt"]
          .map((id) => rect(id).top),
        buttons: ["btnEncodeEncrypt", "btnDecodeDecrypt", "btnCopy"].map((id) => [rect(id).left, rect(id).right, rect(id).top]),
      };
    });
    assert.ok(layout.lines >= 20, `${layout.lines} lines`);
    assert.ok(layout.perLine >= 64 && layout.perLine <= 100, `${layout.perLine} symbols a line`);
    assert.ok(Math.abs(layout.margins[0] - layout.margins[1]) <= 1 && layout.margins[0] > 100, `centred: ${layout.margins}`);
    assert.ok(layout.bottom >= 760 && layout.bottom <= 800, `the window ends at ${layout.bottom}`);
    assert.deepEqual(layout.scroll, [1280, 800], "nothing to scroll");
    assert.deepEqual([...layout.tops].sort((a, b) => a - b), layout.tops, "caption, menu and controls in order");
    const [encode, decode, copy] = layout.buttons;
    assert.ok(encode[1] <= decode[0] && decode[1] <= copy[0] && encode[2] === copy[2], "the buttons in a row");
  });

  it("sizes follow the browser's font size: a 32 px default gives large text", async () => {
    const measure = (page) => page.evaluate(() => {
      const size = (selector) => parseFloat(getComputedStyle(document.querySelector(selector)).fontSize);
      const height = (id) => document.getElementById(id).getBoundingClientRect().height;
      return {
        fonts: ["#caption", "#lblText", "#txtText", "#txtPassword", "#cbEncoding", "#mnuMainFile", "#btnEncodeEncrypt", "#btnCopy"].map(size),
        heights: ["txtPassword", "cbEncoding", "btnEncodeEncrypt", "mnuMainFile"].map(height),
        scroll: document.documentElement.scrollWidth,
        overflowing: [...document.querySelectorAll("button, select, input")]
          .filter((element) => element.getClientRects().length > 0 && element.scrollWidth > element.clientWidth + 1)
          .map((element) => element.id),
      };
    });
    for (const viewport of [desktop, phone]) {
      const { page } = await open({ hash: "#sv", ...viewport });
      const normal = await measure(page);
      const cdp = await page.createCDPSession();
      await cdp.send("Page.setFontSizes", { fontSizes: { standard: 32, fixed: 32 } });
      await page.reload();
      const large = await measure(page);
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), "32px");
      for (const [k, size] of normal.fonts.entries()) {
        assert.ok(Math.abs(large.fonts[k] / size - 2) < 0.01, `font ${k}: ${size} px, then ${large.fonts[k]} px`);
      }
      for (const [k, height] of normal.heights.entries()) {
        assert.ok(large.heights[k] >= 1.75 * height, `control ${k}: ${height} px tall, then ${large.heights[k]} px`);
      }
      assert.ok(large.scroll <= viewport.width, `${large.scroll} px wide at ${viewport.width}`);
      assert.deepEqual(large.overflowing, [], "captions wider than their buttons");
    }
  });
});

// WCAG relative luminance and contrast of computed colours; a colour's background is that of
// the nearest element that paints one.
const contrastScript = () => {
  const channels = (color) => color.match(/[\d.]+/g).slice(0, 4).map(Number);
  const luminance = (color) => {
    const [r, g, b] = channels(color).slice(0, 3).map((value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const backgroundOf = (element) => {
    for (let at = element; at !== null; at = at.parentElement) {
      const color = getComputedStyle(at).backgroundColor;
      const alpha = channels(color)[3];
      if (alpha === undefined || alpha > 0) {
        return color;
      }
    }
    return getComputedStyle(document.documentElement).backgroundColor;
  };
  const contrast = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  window.contrastOf = (element) => contrast(getComputedStyle(element).color, backgroundOf(element));
  window.outlineContrastOf = (element) => contrast(getComputedStyle(element).outlineColor, backgroundOf(element.parentElement));
  window.luminanceOf = (element) => luminance(backgroundOf(element));
};

describe("colours", () => {
  for (const scheme of ["light", "dark"]) {
    it(`the ${scheme} scheme: text, the amber warning and the notices meet AA contrast`, async () => {
      const { page } = await open({ hash: "#en", scheme, ...desktop });
      await page.evaluate(contrastScript);
      const face = await page.evaluate(() => ({
        declared: getComputedStyle(document.documentElement).colorScheme,
        window: window.luminanceOf(document.getElementById("frmMain")),
        box: window.luminanceOf(document.getElementById("txtText")),
      }));
      assert.equal(face.declared, "light dark");
      if (scheme === "dark") {
        assert.ok(face.window < 0.05 && face.box < 0.05, `dark window and box: ${face.window}, ${face.box}`);
      } else {
        assert.ok(face.window > 0.7 && face.box > 0.9, `light window and box: ${face.window}, ${face.box}`);
      }
      const contrasts = (selectors) => page.evaluate((list) =>
        Object.fromEntries(list.map((selector) => [selector, window.contrastOf(document.querySelector(selector))])), selectors);
      const measured = {};
      await setControls(page, { text: "text", password: "p", encryption: 3 });
      assert.equal((await statusOf(page)).warning, true);
      Object.assign(measured, await contrasts(["#caption", "#mnuMainFile", "#lblText", "#lblPassword", "#txtText",
                                               "#txtPassword", "#cbEncoding", "#cbEncryption", "#btnEncodeEncrypt",
                                               "#btnCopy", "#lblStatus"]));
      await setControls(page, { encryption: 1 });
      await page.click("#btnCopy");  // the clipboard may refuse; the status line is the same
      measured["status line"] = (await contrasts(["#lblStatus"]))["#lblStatus"];
      await pressWith(page, "Alt", "KeyF");
      Object.assign(measured, await contrasts(["#mnuMainFileQuit .label", "#mnuMainFileQuit .shortcut"]));
      await page.keyboard.press("Escape");
      await page.keyboard.press("F1");
      await page.waitForSelector("#messageBox[open]");
      Object.assign(measured, await contrasts(["#messageCaption", "#messageText", "#messageOk"]));
      const low = Object.entries(measured).filter(([, ratio]) => !(ratio >= 4.5));
      assert.deepEqual(low, [], "below 4.5:1");
    });
  }
});

describe("keyboard", () => {
  for (const scheme of ["light", "dark"]) {
    it(`every control shows a focus ring of 2 px or more (${scheme})`, async () => {
      const { page } = await open({ hash: "#en", scheme, ...desktop });
      await page.evaluate(contrastScript);
      await setControls(page, { text: "t", password: "p" });
      const ring = () => page.evaluate(() => {
        const element = document.activeElement;
        const style = getComputedStyle(element);
        return { id: element.id, style: style.outlineStyle, width: parseFloat(style.outlineWidth),
                 contrast: window.outlineContrastOf(element) };
      });
      await page.focus("#txtText");
      const rings = [await ring()];
      while (rings.at(-1).id !== "btnCopy" && rings.length < 20) {
        await page.keyboard.press("Tab");
        rings.push(await ring());
      }
      await page.keyboard.press("F10");
      rings.push(await ring());
      await page.keyboard.press("ArrowRight");
      rings.push(await ring());
      await page.keyboard.press("ArrowDown");
      rings.push(await ring());
      await page.keyboard.press("ArrowLeft");
      rings.push(await ring());
      await page.keyboard.press("ArrowUp");  // from the File menu's first item round to Quit
      rings.push(await ring());
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await page.keyboard.press("F1");
      await page.waitForSelector("#messageBox[open]");
      rings.push(await ring());
      const reached = rings.map(({ id }) => id);
      for (const id of ["txtText", "txtPassword", "cbEncoding", "cbEncryption", "btnEncodeEncrypt", "btnDecodeDecrypt",
                        "btnCopy", "mnuMainFile", "mnuMainHelp", "mnuMainHelpAbout", "mnuMainFileQuit", "messageOk"]) {
        assert.ok(reached.includes(id), `${id} reached: ${reached}`);
      }
      const weak = rings.filter(({ style, width, contrast }) => style === "none" || !(width >= 2) || !(contrast >= 3));
      assert.deepEqual(weak, [], "focus rings under 2 px or under 3:1");
    });
  }

  const languages = [
    { language: "en", file: "KeyF", help: "KeyH", quit: "KeyQ", names: ["File", "Help", "Quit! Ctrl+Q", "About... F1"],
      qr: ["Show as QR code Ctrl+R", "Read QR code... Ctrl+O"], passphrase: "Suggest a passphrase..." },
    { language: "sv", file: "KeyA", help: "KeyH", quit: "KeyA", names: ["Arkiv", "Hjälp", "Avsluta! Ctrl+Q", "Om... F1"],
      qr: ["Visa som QR-kod Ctrl+R", "Läs QR-kod... Ctrl+O"], passphrase: "Föreslå en lösenfras..." },
  ];
  for (const { language, file, help, quit, names, qr, passphrase } of languages) {
    it(`File and Help open from the keyboard: Alt and the letter, F10, arrows, Esc (${language})`, async () => {
      const { page } = await open({ hash: `#${language}`, ...desktop });
      const state = () => page.evaluate(() => ({
        focused: document.activeElement?.id ?? "",
        open: ["mnuMainFile", "mnuMainHelp"].filter((id) => {
          const title = document.getElementById(id);
          return title.getAttribute("aria-expanded") === "true" && !title.nextElementSibling.hidden;
        }),
      }));
      await setControls(page, { text: "abc" });
      await page.focus("#txtText");

      await pressWith(page, "Alt", file);
      assert.deepEqual(await state(), { focused: "mnuMainFileQrShow", open: ["mnuMainFile"] });
      await page.keyboard.press("Escape");
      assert.deepEqual(await state(), { focused: "mnuMainFile", open: [] }, "Esc closes the menu");
      await page.keyboard.press("Escape");
      assert.deepEqual(await state(), { focused: "txtText", open: [] }, "and then leaves the bar");

      await pressWith(page, "Alt", help);
      assert.deepEqual(await state(), { focused: "mnuMainHelpAbout", open: ["mnuMainHelp"] });
      await page.keyboard.press("ArrowRight");
      assert.deepEqual(await state(), { focused: "mnuMainFileQrShow", open: ["mnuMainFile"] });
      await page.keyboard.press("ArrowLeft");
      assert.deepEqual(await state(), { focused: "mnuMainHelpAbout", open: ["mnuMainHelp"] });
      for (const key of ["ArrowDown", "ArrowUp", "End", "Home"]) {
        await page.keyboard.press(key);
        assert.deepEqual(await state(), { focused: "mnuMainHelpAbout", open: ["mnuMainHelp"] }, key);
      }
      await page.keyboard.press("Enter");
      await page.waitForSelector("#messageBox[open]");
      assert.equal(await page.$eval("#messageCaption", (e) => e.textContent), language === "en" ? "About Veilscript 3.50" : "Om Gömskrift 3.50");
      await page.keyboard.press("Enter");
      await page.waitForSelector("#messageBox:not([open])");
      assert.deepEqual(await state(), { focused: "txtText", open: [] }, "back where it was");

      await page.keyboard.press("F10");
      assert.deepEqual(await state(), { focused: "mnuMainFile", open: [] });
      await page.keyboard.press("ArrowRight");
      assert.deepEqual(await state(), { focused: "mnuMainHelp", open: [] });
      await page.keyboard.press("ArrowDown");
      assert.deepEqual(await state(), { focused: "mnuMainHelpAbout", open: ["mnuMainHelp"] });
      await page.keyboard.press("Tab");
      assert.deepEqual(await state(), { focused: "txtText", open: [] }, "Tab leaves the menu");
      await page.keyboard.press("F10");
      await page.keyboard.press("F10");
      assert.deepEqual(await state(), { focused: "txtText", open: [] }, "F10 again leaves the bar");

      // The roles a screen reader sees, with a menu open.
      await pressWith(page, "Alt", file);
      const tree = await page.accessibility.snapshot({ interestingOnly: true });
      const find = (node, role) => (node.role === role ? node : (node.children ?? []).map((child) => find(child, role)).find(Boolean));
      const bar = find(tree, "menubar");
      assert.ok(bar, "a menubar");
      const barItems = (bar.children ?? []).filter((node) => node.role === "menuitem").map((node) => node.name);
      assert.deepEqual(barItems, names.slice(0, 2));
      const menu = find(bar, "menu");
      assert.deepEqual((menu?.children ?? []).map((node) => [node.role, node.name]),
                       [...qr, passphrase, names[2]].map((name) => ["menuitem", name]));

      // An item's letter chooses it: Quit, which cannot close this tab, asks before it empties
      // the text; Esc keeps it, Yes empties it.
      await page.keyboard.press(quit);
      await page.waitForSelector("#messageBox[open]");
      assert.equal(await focusedId(page), "messageNo", "the answer that loses nothing comes first");
      await page.keyboard.press("Escape");
      await page.waitForSelector("#messageBox:not([open])");
      assert.equal(await textValue(page), "abc");
      await pressWith(page, "Alt", file);
      await page.keyboard.press(quit);
      await page.waitForSelector("#messageBox[open]");
      await page.click("#messageOk");
      await page.waitForFunction(() => document.getElementById("txtText").value === "", { timeout: 5000 }).catch(() => {});
      assert.equal(await textValue(page), "");
      const { problems } = opened.at(-1).record;  // the browser says why the page stays open
      problems.splice(0, problems.length, ...problems.filter((text) => !text.includes("may close only")));
      assert.deepEqual(await state(), { focused: "txtText", open: [] });
    });
  }
});

// What a screen reader is given, from the browser's own accessibility tree: on a touch screen the
// menu titles are laid out apart from the desktop's, and the name must not follow the layout.
describe("names a screen reader reads", () => {
  const names = {
    en: { menus: ["File", "Help"], boxes: ["Text", "Password"] },
    sv: { menus: ["Arkiv", "Hjälp"], boxes: ["Text", "Lösenord"] },
  };
  for (const language of ["en", "sv"]) {
    for (const [name, viewport] of [["phone", phone], ["desktop", desktop]]) {
      it(`the menu titles and the boxes are named in whole words, as the window names them (${language}, ${name})`, async () => {
        const { page } = await open({ hash: `#${language}`, ...viewport });
        const cdp = await page.createCDPSession();
        const { nodes } = await cdp.send("Accessibility.getFullAXTree");
        const named = (role) => nodes.filter((node) => !node.ignored && node.role?.value === role).map((node) => node.name?.value);
        assert.deepEqual(named("menuitem"), names[language].menus, "the menu bar's items");
        assert.deepEqual(named("textbox"), names[language].boxes, "the text and the password box");
        // The same through puppeteer's reading of the tree, with the File menu open.
        await pressWith(page, "Alt", language === "en" ? "KeyF" : "KeyA");
        const tree = await page.accessibility.snapshot({ interestingOnly: true });
        const find = (node, role) => (node.role === role ? node : (node.children ?? []).map((child) => find(child, role)).find(Boolean));
        const bar = find(tree, "menubar");
        assert.deepEqual((bar?.children ?? []).filter((node) => node.role === "menuitem").map((node) => node.name), names[language].menus);
      });
    }
  }
});

// A code is shown in the order it decodes: the marks decoding passes over, right-to-left ones
// among them, are invisible and move nothing. A screenshot of the box holding the code with the
// marks is the one of the code without them, pixel for pixel.
describe("the code shown is the code read", () => {
  const marked = [
    ["a right-to-left mark on each side of a group", (code) => `${code.slice(0, 8)}\u200F${code.slice(8, 16)}\u200F${code.slice(16)}`],
    ["a right-to-left mark at each end, as a pasted line may have them", (code) => `\u200F${code}\u200F`],
    ["left-to-right and right-to-left marks, a zero-width space and a byte-order mark",
     (code) => `\uFEFF${code.slice(0, 4)}\u200E${code.slice(4, 10)}\u200F\u200B${code.slice(10, 20)}\u200F${code.slice(20)}`],
  ];
  for (const [name, mark] of marked) {
    it(`signs with ${name}`, async () => {
      const { page } = await open({ hash: "#en", ...desktop });
      const code = cli("encode", { alphabet: 2, input: "Meet at noon" }).trim();
      const shot = async (text) => {
        await setControls(page, { text, encoding: 2 });
        await page.evaluate(() => document.activeElement?.blur());
        return (await page.$("#txtText")).screenshot();
      };
      const plain = await shot(code);
      assert.ok(Buffer.compare(await shot(mark(code)), plain) === 0, "the box shows the marked code as the code");
      // And the marks are what decoding passes over: the code decodes as it stands.
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await textValue(page), "Meet at noon");
    });
  }
});

describe("Copy", () => {
  const allowClipboard = async ({ page, context }) => {
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.grantPermissions", {
      permissions: ["clipboardReadWrite", "clipboardSanitizedWrite"], browserContextId: context.id,
    });
  };
  // Clicks Copy over a stale clipboard and reads back what the clipboard holds.
  async function copied(page) {
    await page.evaluate(() => navigator.clipboard.writeText("stale"));
    await page.click("#btnCopy");
    await page.waitForFunction(() => ["Copied.", "Kopierat."].includes(document.getElementById("lblStatus").textContent));
    return page.evaluate(() => navigator.clipboard.readText());
  }
  const hex = (text) => [...text].map((c) => c.charCodeAt(0).toString(16).padStart(2, "0").toUpperCase()).join("");
  const longText = "Smörgås på bänken, 50 % rabatt!\n".repeat(400);

  // Each way the clipboard can be: granted, refusing, or missing as on a plain-http host. The
  // test itself writes and reads the clipboard as it really is.
  const clipboards = [
    { name: "the clipboard", refuse: null },
    { name: "a refusing clipboard, through the copy command", refuse: "refused" },
    { name: "no clipboard, through the copy command", refuse: "missing" },
  ];
  for (const { name, refuse } of clipboards) {
    it(`copies the whole text as a command reads it from file:// with ${name}`, async () => {
      const session = await open({ hash: "#en", ...desktop });
      const { page } = session;
      await allowClipboard(session);
      await page.evaluateOnNewDocument((how) => {
        const clipboard = navigator.clipboard;
        const { writeText, readText } = Clipboard.prototype;
        window.testClipboard = { write: (text) => writeText.call(clipboard, text), read: () => readText.call(clipboard) };
        if (how === "refused") {
          Clipboard.prototype.writeText = () => Promise.reject(new DOMException("Refused", "NotAllowedError"));
        } else if (how === "missing") {
          Object.defineProperty(Navigator.prototype, "clipboard", { get: () => undefined });
        }
      }, refuse);
      await page.reload();
      const read = async () => {
        await page.evaluate(() => window.testClipboard.write("stale"));
        assert.notEqual((await statusOf(page)).text, "Copied.");
        await page.click("#btnCopy");
        await page.waitForFunction(() => document.getElementById("lblStatus").textContent === "Copied.");
        return page.evaluate(() => window.testClipboard.read());
      };

      // A long code, shown with display breaks, goes without them.
      await setControls(page, { text: longText, encoding: 0 });
      await runCommand(page, "btnEncodeEncrypt");
      assert.ok((await textValue(page)).includes("\n"), "shown in paragraphs");
      assert.equal(await read(), hex(longText.replace(/\n/g, "\r\n")));
      assert.equal(await focusedId(page), "btnCopy");
      // A decoded text exactly, lone CR and NUL included.
      await setControls(page, { text: "610D6200630A", encoding: 0 });
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await read(), "a\rb\u0000c\n");
      // A typed text with the line breaks a command reads: CR LF.
      await setControls(page, { text: "line one\nline two" });
      assert.deepEqual(await statusOf(page), { text: "", warning: false }, "an edit ends \"Copied.\"");
      assert.equal(await read(), "line one\r\nline two");
    });
  }

  it("from a host too, and says \"Kopierat.\" in Swedish; an empty text copies nothing", async () => {
    const session = await open({ url: `${pageHost}/veilscript.html#sv`, ...desktop });
    const { page } = session;
    await allowClipboard(session);
    await setControls(page, { text: "hemligt", encoding: 1 });
    await runCommand(page, "btnEncodeEncrypt");
    const code = await textValue(page);
    assert.equal(await copied(page), code);
    assert.deepEqual(await statusOf(page), { text: "Kopierat.", warning: false });
    await setControls(page, { text: "" });
    await page.evaluate(() => navigator.clipboard.writeText("kept"));
    await page.click("#btnCopy");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "kept");
    assert.equal((await statusOf(page)).text, "");
  });

  it("is locked with the commands while one runs", async () => {
    const { page } = await open({ hash: "#en", ...desktop });
    await setControls(page, { text: "once", password: "p", encoding: 0, encryption: 1 });
    const ended = page.evaluate(() => new Promise((resolve) =>
      document.addEventListener("veilscript-command-end", resolve, { once: true })));
    await clickCommand(page, "btnEncodeEncrypt");
    await page.waitForFunction(() => document.body.classList.contains("busy"));
    assert.equal(await page.$eval("#btnCopy", (e) => e.disabled), true);
    await ended;
    assert.equal(await page.$eval("#btnCopy", (e) => e.disabled), false);
  });
});

describe("framed by another site", () => {
  const notices = {
    en: "This page is shown inside another site. Open it on its own to use it.",
    sv: "Sidan visas inuti en annan webbplats. Öppna den fristående för att använda den.",
  };
  const controls = ["txtText", "txtPassword", "cbEncoding", "cbEncryption", "btnEncodeEncrypt", "btnDecodeDecrypt", "btnCopy"];
  const disabledOf = (frame) => frame.evaluate((ids) => ids.map((id) => document.getElementById(id).disabled), controls);

  for (const language of ["en", "sv"]) {
    it(`shows a notice and keeps every control disabled (${language})`, async () => {
      const { page } = await open({ url: `${framingHost}/frame.html?language=${language}`, ...desktop });
      const frame = await (await page.waitForSelector("iframe")).contentFrame();
      await frame.waitForFunction(() => document.getElementById("lblStatus")?.textContent !== "");
      assert.deepEqual(await statusOf(frame), { text: notices[language], warning: true });
      assert.deepEqual(await disabledOf(frame), controls.map(() => true));
      // Quit, still at hand in the menu, leaves the notice and the locks as they are.
      await frame.evaluate(() => document.getElementById("mnuMainFileQuit").click());
      const { problems } = opened.at(-1).record;
      problems.splice(0, problems.length, ...problems.filter((text) => !text.includes("may close only")));
      assert.deepEqual(await statusOf(frame), { text: notices[language], warning: true });
      assert.deepEqual(await disabledOf(frame), controls.map(() => true));
    });
  }

  it("the same page on its own site works", async () => {
    const { page } = await open({ url: `${pageHost}/veilscript.html#en`, ...desktop });
    assert.deepEqual(await statusOf(page), { text: "", warning: false });
    assert.deepEqual(await disabledOf(page), controls.map((id) => id === "cbEncryption"));
  });
});

describe("accessibility audit (axe-core)", () => {
  // Every rule axe runs by default, the best practices among them; the page with the amber
  // warning showing, with the File menu open, and with the About box.
  async function audit(page, { undecided = true } = {}) {
    return page.evaluate(async (undecided) => {
      const results = await window.axe.run(document);
      // What axe could not decide (a contrast over a picture, say) counts as found too, except
      // where an open menu lies over a label by design.
      return [...results.violations, ...(undecided ? results.incomplete : [])]
        .map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target.join(" ")).join(", ")}`);
    }, undecided);
  }

  for (const language of ["en", "sv"]) {
    for (const scheme of ["light", "dark"]) {
      for (const [name, viewport] of [["phone", phone], ["desktop", desktop]]) {
        it(`finds nothing: ${language}, ${scheme}, ${name}`, async () => {
          const { page } = await open({ hash: `#${language}`, scheme, ...viewport });
          await page.evaluate(axeSource);
          await setControls(page, { text: "Hemligt möte vid bron.", password: "p", encryption: 3 });
          const found = { opened: await audit(page) };
          await pressWith(page, "Alt", language === "en" ? "KeyF" : "KeyA");
          found.menu = await audit(page, { undecided: false });
          await page.keyboard.press("Escape");
          await page.keyboard.press("F1");
          await page.waitForSelector("#messageBox[open]");
          found.about = await audit(page);
          assert.deepEqual(found, { opened: [], menu: [], about: [] });
        });
      }
    }
  }
});

// What a new user meets on a phone and a desktop: nothing lost by a tap, a reload or a double
// click, and the page's own texts in both languages.
describe("no text lost", () => {
  const kNote = "Meet me at the station at nine.";
  const texts = {
    en: { notice: "The code did not decrypt to a whole text: check the password, the method and the code. " +
                  "Tap Undo (↶) to bring the code back.",
          undo: "Undo", redo: "Redo", quitCaption: "Quit", yes: "Yes", no: "No",
          quit: "The page cannot close itself. Empty the text and the password?" },
    sv: { notice: "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. " +
                  "Tryck på Ångra (↶) för att få tillbaka koden.",
          undo: "Ångra", redo: "Gör om", quitCaption: "Avsluta", yes: "Ja", no: "Nej",
          quit: "Sidan kan inte stänga sig själv. Tömma texten och lösenordet?" },
  };
  const disabled = (page, id) => page.$eval(`#${id}`, (element) => element.disabled);
  const tapCommand = async (page, id) => {
    await afterDoubleClickTime(page, id);
    const ended = page.evaluate(() => new Promise((resolve) =>
      document.addEventListener("veilscript-command-end", resolve, { once: true })));
    await page.tap(`#${id}`);
    await ended;
  };

  for (const language of ["en", "sv"]) {
    it(`a phone: after a decrypt that is not whole, the notice says to tap Undo, and Undo and Redo bring each text back (${language})`, async () => {
      const { page } = await open({ hash: `#${language}`, ...phone });
      await page.evaluate(axeSource);
      // A code cut short by one byte never decrypts whole.
      const code = cli("encode", { alphabet: 1, method: 1, password: "horse staple", input: kNote }).trim().slice(0, -2);
      await setControls(page, { text: code, password: "horse staple", encoding: 1, encryption: 1 });
      assert.deepEqual([await disabled(page, "btnUndo"), await disabled(page, "btnRedo")], [true, true], "nothing to undo yet");
      await tapCommand(page, "btnDecodeDecrypt");
      const unreadable = await textValue(page);
      assert.notEqual(unreadable, code);
      assert.deepEqual(await statusOf(page), { text: texts[language].notice, warning: true });
      const names = await page.evaluate(() => ["btnUndo", "btnRedo"].map((id) => document.getElementById(id).getAttribute("aria-label")));
      assert.deepEqual(names, [texts[language].undo, texts[language].redo]);
      assert.deepEqual(await page.evaluate(async () => (await window.axe.run(document)).violations.map(({ id }) => id)), [],
                       "axe with the notice and the buttons");
      await page.tap("#btnUndo");
      assert.equal(await textValue(page), code, "Undo brings the code back");
      assert.equal((await statusOf(page)).text, "", "the notice went with the text");
      assert.deepEqual([await disabled(page, "btnUndo"), await disabled(page, "btnRedo")], [true, false]);
      await page.tap("#btnRedo");
      assert.equal(await textValue(page), unreadable, "Redo brings the command's text back");
      assert.deepEqual([await disabled(page, "btnUndo"), await disabled(page, "btnRedo")], [false, true]);
      // An edit after the command is the browser's to undo: the buttons step aside.
      await page.focus("#txtText");
      await page.keyboard.type("x");
      assert.deepEqual([await disabled(page, "btnUndo"), await disabled(page, "btnRedo")], [true, true]);
    });
  }

  it("a desktop keeps the Ctrl+Z notice, and has the same buttons", async () => {
    const { page } = await open({ hash: "#en", ...desktop });
    const code = cli("encode", { alphabet: 1, method: 1, password: "p", input: kNote }).trim().slice(0, -2);
    await setControls(page, { text: code, password: "p", encoding: 1, encryption: 1 });
    await runCommand(page, "btnDecodeDecrypt");
    assert.match((await statusOf(page)).text, /Ctrl\+Z brings the code back\.$/);
    await page.click("#btnUndo");
    assert.equal(await textValue(page), code);
  });

  for (const language of ["en", "sv"]) {
    it(`Quit where the page cannot close itself asks first and empties only on yes (${language})`, async () => {
      const { page } = await open({ hash: `#${language}`, ...phone });
      const { problems } = opened.at(-1).record;
      await setControls(page, { text: kNote, password: "horse staple" });
      const quit = async () => {
        await page.tap("#mnuMainFile");
        await page.tap("#mnuMainFileQuit");
        await page.waitForSelector("#messageBox[open]");
        return page.evaluate(() => ["messageCaption", "messageText", "messageOk", "messageNo"]
          .map((id) => document.getElementById(id).textContent));
      };
      const { quitCaption, quit: question, yes, no } = texts[language];
      assert.deepEqual(await quit(), [quitCaption, question, yes, no]);
      problems.splice(0, problems.length, ...problems.filter((text) => !text.includes("may close only")));
      await page.tap("#messageNo");
      await page.waitForSelector("#messageBox:not([open])");
      await new Promise((resolve) => setTimeout(resolve, 200));  // the box's close event comes after
      assert.deepEqual(await page.evaluate(() => [document.getElementById("txtText").value, document.getElementById("txtPassword").value]),
                       [kNote, "horse staple"], "no keeps both");
      await quit();
      await page.tap("#messageOk");
      await page.waitForFunction(() => document.getElementById("txtText").value === "", { timeout: 5000 }).catch(() => {});
      assert.deepEqual(await page.evaluate(() => [document.getElementById("txtText").value, document.getElementById("txtPassword").value]),
                       ["", ""], "yes empties both");
      problems.splice(0, problems.length, ...problems.filter((text) => !text.includes("may close only")));
    });
  }

  it("leaving the page asks while the box holds a typed text or a command's, and not when it is empty", async () => {
    const { page } = await open({ hash: "#en", ...phone });
    const asked = async () => {
      let dialogs = 0;
      const answer = (dialog) => {
        dialogs += dialog.type() === "beforeunload" ? 1 : 100;
        dialog.dismiss();  // stay
      };
      page.on("dialog", answer);
      await page.reload({ timeout: 5000 }).catch(() => {});  // a reload the user refused never ends
      page.off("dialog", answer);
      return dialogs;
    };
    await page.tap("#txtText");
    await page.keyboard.type(kNote);
    assert.equal(await asked(), 1, "a typed text");
    assert.equal(await textValue(page), kNote, "staying keeps it");
    await tapCommand(page, "btnEncodeEncrypt");
    assert.equal(await asked(), 1, "a command's text");
    await setControls(page, { text: "" });
    assert.equal(await asked(), 0, "an empty box");
  });

  const doubles = [
    ["a double click", (page) => page.click("#btnEncodeEncrypt", { count: 2, delay: 0 })],
    ["a double tap", async (page) => {
      await page.tap("#btnEncodeEncrypt");
      await new Promise((resolve) => setTimeout(resolve, 120));
      await page.tap("#btnEncodeEncrypt");
    }],
    ["two clicks 200 ms apart", async (page) => {
      await page.click("#btnEncodeEncrypt");
      await new Promise((resolve) => setTimeout(resolve, 200));
      await page.click("#btnEncodeEncrypt");
    }],
  ];
  it(`is one command: ${doubles.map(([name]) => name).join(", ")}; a click after 500 ms is another`, async () => {
    const { page } = await open({ hash: "#en", ...phone });
    const once = cli("encode", { alphabet: 1, input: kNote }).trim();
    const twice = cli("encode", { alphabet: 1, input: once }).trim();
    for (const [name, act] of doubles) {
      await setControls(page, { text: kNote, encoding: 1 });
      await new Promise((resolve) => setTimeout(resolve, 600));
      await act(page);
      await new Promise((resolve) => setTimeout(resolve, 600));
      assert.equal(await textValue(page), once, name);
      await page.click("#btnEncodeEncrypt");
      await page.waitForFunction((code) => document.getElementById("txtText").value === code, { timeout: 5000 }, twice);
    }
  });

  it("\"Copied.\" goes when Undo or Redo of a command changes the text", async () => {
    const { page } = await open({ hash: "#en", ...desktop });
    await setControls(page, { text: kNote, encoding: 1 });
    await runCommand(page, "btnEncodeEncrypt");
    for (const step of [() => pressWith(page, "Control", "KeyZ"), () => page.click("#btnRedo")]) {
      await page.click("#btnCopy");
      await page.waitForFunction(() => document.getElementById("lblStatus").textContent === "Copied.");
      const before = await textValue(page);
      await step();
      assert.notEqual(await textValue(page), before, "the text changed");
      assert.deepEqual(await statusOf(page), { text: "", warning: false });
    }
  });

  it("the Swedish About is Swedish throughout", async () => {
    const { page } = await open({ hash: "#sv", ...phone });
    const cache = readFileSync(new URL("../../build/web/CMakeCache.txt", import.meta.url), "utf8");
    const setting = (name) => new RegExp(`^${name}:STRING=(.*)$`, "m").exec(cache)[1];
    await page.keyboard.press("F1");
    await page.waitForSelector("#messageBox[open]");
    const [text, note] = await page.evaluate(() => ["messageText", "messageNote"].map((id) => document.getElementById(id).textContent));
    assert.equal(text, `Skapat av ${setting("VEILSCRIPT_AUTHOR_SWEDISH")} (${setting("VEILSCRIPT_HOMEPAGE")})`);
    assert.notEqual(setting("VEILSCRIPT_AUTHOR_SWEDISH"), setting("VEILSCRIPT_AUTHOR"));
    assert.match(note, /^Sidan fungerar utan nätverk och skickar ingenting någonstans\. Version 3\.50, byggd från incheckning ([0-9a-f]{7}(-ändrad)?|okänd)\. QR-koder görs med qrcode-generator \(Kazuhiko Arase, MIT-licens\) och läses med zxing-cpp \(Apache-licens 2\.0\) genom zxing-wasm \(Ze-Zheng Wu, MIT-licens\); licenstexterna finns i sidans källa\. Lösenordens styrka: zxcvbn-c \(MIT\) med dess ordlistor och Viggo Kanns svenska synonymlexikon; lösenfraser: EFF:s stora ordlista \(CC BY 3\.0\) och samma synonymlexikon\.$/);
  });

  for (const language of ["en", "sv"]) {
    it(`at 200 % zoom on a 360 px phone the lists show their whole value (${language})`, async () => {
      // 200 % zoom: half as many CSS pixels, each twice the size.
      const { page } = await open({ hash: `#${language}`, width: 180, height: 370, touch: true });
      await setControls(page, { password: "p" });
      const cut = await page.evaluate(() => {
        const found = [];
        for (const list of document.querySelectorAll("select")) {
          for (let k = 0; k < list.options.length; ++k) {
            list.selectedIndex = k;
            // The value laid out as the list lays it out, in the room it leaves for it.
            const style = getComputedStyle(list);
            const room = list.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) -
              (style.appearance === "none" ? 0 : 20);  // the browser's own arrow, where it draws one
            const probe = document.createElement("div");
            probe.style.cssText = "position:absolute;visibility:hidden;top:0;left:0";
            for (const property of ["font", "white-space", "overflow-wrap", "word-break", "line-height"]) {
              probe.style.setProperty(property, style.getPropertyValue(property));
            }
            probe.style.width = `${room}px`;
            probe.textContent = list.options[k].text;
            document.body.append(probe);
            const height = list.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
            if (probe.scrollWidth > room + 0.5 || probe.getBoundingClientRect().height > height + 0.5) {
              found.push(list.options[k].text);
            }
            probe.remove();
          }
        }
        return found;
      });
      assert.deepEqual(cut, [], "values cut");
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 180, "nothing to scroll sideways");
    });
  }

  for (const language of ["en", "sv"]) {
    it(`at 200 % zoom on a 360 px phone a question keeps its answers whole and inside its box (${language})`, async () => {
      const { page } = await open({ hash: `#${language}`, width: 180, height: 370, touch: true });
      const { problems } = opened.at(-1).record;
      await setControls(page, { text: "kept" });
      await page.evaluate(() => document.getElementById("mnuMainFileQuit").click());
      await page.waitForSelector("#messageBox[open]");
      problems.splice(0, problems.length, ...problems.filter((text) => !text.includes("may close only")));
      const shown = await page.evaluate(() => {
        const box = document.getElementById("messageBox").getBoundingClientRect();
        return {
          box: [box.left, box.right],
          answers: ["messageOk", "messageNo"].map((id) => {
            const button = document.getElementById(id);
            const { left, right, width, height } = button.getBoundingClientRect();
            return { id, left, right, width, height, cut: button.scrollWidth > button.clientWidth + 1 };
          }),
        };
      });
      assert.ok(shown.box[0] >= 0 && shown.box[1] <= 180, JSON.stringify(shown));
      for (const answer of shown.answers) {
        assert.ok(answer.left >= shown.box[0] && answer.right <= shown.box[1] && !answer.cut, JSON.stringify(shown));
        assert.ok(answer.width >= 44 && answer.height >= 44, JSON.stringify(answer));
      }
      await page.keyboard.press("Escape");
    });
  }

  it("with two tabs, the alphabet and the method remembered are the last chosen", async () => {
    const session = await open({ hash: "#en", ...desktop });
    const first = session.page;
    const second = await session.context.newPage();
    await second.goto(`${pageUrl}#en`);
    await setControls(first, { password: "p", encoding: 0 });
    await setControls(second, { password: "p", encryption: 3 });
    await setControls(first, { encryption: 4 });
    await setControls(second, { encoding: 2 });
    await first.close();  // the tab that chose first closes last, and the other way round
    await second.close();
    const third = await session.context.newPage();
    await third.goto(`${pageUrl}#en`);
    assert.deepEqual(await third.evaluate(() => [document.getElementById("cbEncoding").selectedIndex,
      document.getElementById("cbEncryption").selectedIndex]), [2, 4]);
  });
});

describe("a long text", () => {
  // Locking the text box for a command must not have the browser restyle it (and so lay out its
  // whole text again): the browser's own record of what it restyles and lays out names neither
  // the box nor its inner text during a command that leaves the text as it is.
  it("locking and unlocking the controls leave the text box's style and layout alone", async () => {
    const { page } = await open({ hash: "#en", ...phone });
    await setControls(page, { text: "Smörgåsbord för alla, 0123456789!\n".repeat(3000), encoding: -1 });
    const cdp = await page.createCDPSession();
    const { root } = await cdp.send("DOM.getDocument", { depth: -1, pierce: true });
    // The box's nodes by id, with their names: the record names a node by id and name.
    const box = new Map();
    const visit = (node, inside) => {
      const isBox = node.attributes?.includes("txtText") && node.nodeName === "TEXTAREA";
      if (inside || isBox) box.set(node.backendNodeId, node.nodeName);
      for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) visit(child, inside || isBox);
    };
    visit(root, false);
    assert.ok(box.size >= 2, "the box and its inner text");
    await page.focus("#btnEncodeEncrypt");  // where a click or a tap puts the focus before the command
    await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline.invalidationTracking"] });
    await afterDoubleClickTime(page, "btnEncodeEncrypt");
    await page.evaluate(() => new Promise((resolve) => {
      document.addEventListener("veilscript-command-end", () => requestAnimationFrame(() => setTimeout(resolve, 0)), { once: true });
      document.getElementById("btnEncodeEncrypt").click();
    }));
    const { traceEvents } = JSON.parse(new TextDecoder().decode(await page.tracing.stop()));
    const locked = traceEvents.filter((event) => event.name === "ScheduleStyleInvalidationTracking" &&
      event.args?.data?.nodeName?.startsWith("BUTTON id='btnEncodeEncrypt'"));
    assert.ok(locked.length > 0, "the lock is in the record");
    const touched = traceEvents
      .filter((event) => /InvalidationTracking$/.test(event.name) && box.has(event.args?.data?.nodeId) &&
        event.args.data.nodeName?.split(" ")[0] === box.get(event.args.data.nodeId))
      .map((event) => `${event.name}: ${event.args.data.nodeName} ${event.args.data.reason ?? ""}`);
    assert.deepEqual([...new Set(touched)], []);
  });
});

describe("a long text in the envelope", () => {
  for (const [language, encrypting, decrypting] of [["en", /^Encrypting\.\.\. (\d+)%$/, /^Decrypting\.\.\. (\d+)%$/],
                                                     ["sv", /^Krypterar\.\.\. (\d+) %$/, /^Dekrypterar\.\.\. (\d+) %$/]]) {
    it(`the status line shows how far the envelope is with a text of more than a megabyte (${language})`, async () => {
      const { page } = await open({ hash: `#${language}`, ...phone });
      await page.evaluate(() => {
        window.statuses = [];
        new MutationObserver(() => window.statuses.push(document.getElementById("lblStatus").textContent))
          .observe(document.getElementById("lblStatus"), { childList: true, characterData: true, subtree: true });
      });
      const text = "Smörgåsbord för alla, 0123456789!\n".repeat(40_000);  // 1.3 MB
      await setControls(page, { text, password: "horse staple", encoding: 0, encryption: 1 });
      for (const [button, pattern] of [["btnEncodeEncrypt", encrypting], ["btnDecodeDecrypt", decrypting]]) {
        await page.evaluate(() => window.statuses.splice(0));
        await runCommand(page, button);
        const shown = await page.evaluate(() => window.statuses.splice(0));
        const percents = shown.map((status) => pattern.exec(status)?.[1]).filter(Boolean).map(Number);
        assert.ok(percents.length > 0, `${button}: percentages among ${JSON.stringify(shown.slice(0, 6))}`);
        assert.deepEqual([...percents].sort((a, b) => a - b), percents, "rising");
        assert.ok(percents.every((percent) => percent >= 0 && percent <= 100));
        assert.equal(shown.at(-1), "", "the status line is cleared at the end");
      }
      assert.ok(await textValue(page) === text, "decrypted back");
    });
  }
});
