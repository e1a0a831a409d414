// QR codes in the page, against independent peers: every QR code the page shows, saves or prints
// is read back by Debian's zbarimg and must give the code exactly; symbols made by Debian's
// qrencode are read by the page from a picture file and from a (fake) camera.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import puppeteer from "puppeteer-core";
import { chromiumArgs, cli, launchBrowser, openPage, pageUrl, setControls, textValue } from "./browser.mjs";

const folder = mkdtempSync(join(tmpdir(), "veilscript-qr-"));
let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

// What zbarimg reads in a picture file, or null when it finds no symbol (exit status 4). QR codes
// only: a page of small print is no bar code, and zbarimg's other readers complain of it.
function zbar(file) {
  try {
    return execFileSync("zbarimg", ["-q", "--raw", "--nodbus", "-Sdisable", "-Sqrcode.enable", file], { encoding: "latin1" })
      .replace(/\n$/, "");
  } catch (error) {
    if (error.status === 4) return null;
    throw error;
  }
}

let fileCount = 0;
const newFile = (name) => join(folder, `${++fileCount}-${name}`);

// Codes of every alphabet: short ones from the tool, with the breaks, blanks and lower case a
// command passes over, and the longest that one symbol holds (a code has an even count).
const hexDigits = "0123456789ABCDEF";
const longest = [3390, 3390, 2330];
function aCode(alphabet, symbols) {
  const shortCode = cli("encode", { alphabet, input: "Meet at noon by the old mill" }).trim();
  let code = "";
  while (code.length < symbols) code += shortCode;
  return code.slice(0, symbols);
}
const cases = [0, 1, 2].flatMap((alphabet) => {
  const shortCode = cli("encode", { alphabet, input: "Meet at noon by the old mill" }).trim();
  const typed = shortCode.slice(0, 10) + "\r\n  " + (alphabet === 2 ? shortCode.slice(10) : shortCode.slice(10).toLowerCase());
  return [
    { name: `alphabet ${alphabet}, a code with breaks and lower case`, alphabet, text: typed, payload: shortCode.toUpperCase() },
    { name: `alphabet ${alphabet}, the longest code that fits`, alphabet, text: aCode(alphabet, longest[alphabet]),
      payload: aCode(alphabet, longest[alphabet]).toUpperCase() },
  ];
});

// Print asks the browser to print; here the printing is Chromium's printToPDF of the page as it
// stands then, with the print style sheet, as a printer would get it.
async function countPrints(page) {
  await page.evaluate(() => {
    window.prints = 0;
    window.print = () => ++window.prints;
  });
}

async function showQr(page, { text, alphabet, password = "" }) {
  await countPrints(page);
  await setControls(page, { text, encoding: alphabet, password });
  await page.click("#btnQrCode");
  await page.waitForFunction(() => document.getElementById("qrBox")?.open || document.getElementById("messageBox").open);
}

const messageText = (page) => page.$eval("#messageBox", (box) => (box.open ? document.getElementById("messageText").textContent : null));

async function savedFile(page, context, buttonId) {
  const target = mkdtempSync(join(folder, "download-"));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: target, browserContextId: context.id });
  await page.click(`#${buttonId}`);
  for (let tries = 0; tries < 200; ++tries) {
    const names = readdirSync(target).filter((name) => !name.endsWith(".crdownload"));
    if (names.length > 0) return join(target, names[0]);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`nothing was saved by ${buttonId}`);
}

describe("showing a code as a QR code", () => {
  for (const { name, alphabet, text, payload } of cases) {
    test(`${name}: on screen, saved as PNG and SVG, and printed`, async () => {
      const { page, context, record } = await openPage(browser, { hash: "#en" });
      try {
        await page.setViewport({ width: 900, height: 1000, deviceScaleFactor: 2 });
        await showQr(page, { text, alphabet });
        assert.equal(await messageText(page), null);
        const shown = newFile("shown.png");
        await (await page.$("#qrPicture svg")).screenshot({ path: shown });
        assert.equal(zbar(shown), payload, "on screen");
        assert.equal(await page.$eval("#qrCount", (element) => element.textContent), `The code, ${payload.length} symbols`);
        // Level M and no higher: the size qrencode gives the same text at M, in one segment of the
        // same mode (it splits hex digits into numeric parts, so hex is left out here).
        if (alphabet !== 0) {
          const rows = execFileSync("qrencode", ["-l", "M", "-m", "0", "-t", "ASCII", ...(alphabet === 2 ? ["-8"] : []), payload],
                                    { encoding: "latin1" }).split("\n");
          assert.equal(await page.$eval("#qrPicture", (element) => Number(element.dataset.modules)), rows[0].length / 2, "modules a side");
        }

        const png = await savedFile(page, context, "btnQrSavePng");
        assert.match(png, /qr-code\.png$/);
        assert.equal(zbar(png), payload, "saved PNG");
        const svg = await savedFile(page, context, "btnQrSaveSvg");
        const svgAsPng = newFile("saved-svg.png");
        execFileSync("rsvg-convert", [svg, "-o", svgAsPng]);
        assert.equal(zbar(svgAsPng), payload, "saved SVG");

        await page.click("#btnQrPrint");
        assert.equal(await page.evaluate(() => window.prints), 1);
        const pdf = newFile("printed.pdf");
        await page.pdf({ path: pdf, format: "A4" });
        assert.equal(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }).match(/Pages:\s+(\d+)/)[1], "1");
        execFileSync("pdftoppm", ["-r", "200", "-png", "-singlefile", pdf, pdf]);
        assert.equal(zbar(`${pdf}.png`), payload, "printed");
        // The code in groups of eight, 64 symbols a line, and nothing else: no alphabet, no method.
        const printed = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
          .split("\n").map((line) => line.trim()).filter((line) => line !== "");
        const lines = payload.match(/.{1,64}/g).map((line) => line.match(/.{1,8}/g).join(" "));
        assert.deepEqual(printed, lines);
        assert.deepEqual(record.problems, []);
      } finally {
        await context.close();
      }
    });
  }

  test("the alphabet and the method are printed only when asked for", async () => {
    const { page, context } = await openPage(browser, { hash: "#en" });
    try {
      const code = cli("encode", { alphabet: 1, method: 1, password: "pw", input: "Hello" });
      await showQr(page, { text: code, alphabet: 1, password: "pw" });
      const printedText = async () => {
        await page.click("#btnQrPrint");
        const pdf = newFile("choices.pdf");
        await page.pdf({ path: pdf, format: "A4" });
        return execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
      };
      assert.doesNotMatch(await printedText(), /AES|ENCODING/i);
      await page.click("#chkQrPrintChoices");
      const names = await page.evaluate(() => {
        const list = (id) => document.getElementById(id);
        return `${list("cbEncoding").selectedOptions[0].text}, ${list("cbEncryption").selectedOptions[0].text}`;
      });
      assert.ok((await printedText()).includes(names), names);
      // Asked for once, not for the next code.
      await page.click("#btnQrClose");
      await page.click("#btnQrCode");
      await page.waitForFunction(() => document.getElementById("qrBox").open);
      assert.doesNotMatch(await printedText(), /AES|ENCODING/i);
    } finally {
      await context.close();
    }
  });

  // The longest codes (a version-40 symbol) on the papers a user has, with the names line or
  // without: one page, the symbol read back by zbarimg and the code's text whole.
  test("the longest codes print on one page of A4, US Letter and A5, with the alphabet and method or without", async () => {
    const { page, context, record } = await openPage(browser, { hash: "#en" });
    try {
      for (const { alphabet, payload } of cases.filter(({ name }) => name.endsWith("the longest code that fits"))) {
        for (const ticked of [false, true]) {
          await showQr(page, { text: payload, alphabet, password: ticked ? "pw" : "" });
          if (ticked) await page.click("#chkQrPrintChoices");
          await page.click("#btnQrPrint");
          const names = ticked ? [`${["ENCODING_HEX", "ENCODING_LETTERS", "ENCODING_SYMBOLS"][alphabet]}, AES 256-bit (CBC)`] : [];
          for (const format of ["A4", "Letter", "A5"]) {
            const where = `alphabet ${alphabet}, ${ticked ? "ticked" : "not ticked"}, ${format}`;
            const pdf = newFile(`longest-${format}.pdf`);
            await page.pdf({ path: pdf, format });
            assert.equal(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }).match(/Pages:\s+(\d+)/)[1], "1", `${where}: one page`);
            execFileSync("pdftoppm", ["-r", "200", "-png", "-singlefile", pdf, pdf]);
            assert.equal(zbar(`${pdf}.png`), payload, `${where}: the symbol`);
            const printed = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
              .split("\n").map((line) => line.trim()).filter((line) => line !== "");
            const lines = payload.match(/.{1,64}/g).map((line) => line.match(/.{1,8}/g).join(" "));
            assert.deepEqual(printed, [...names, ...lines], `${where}: the code's text`);
          }
          await page.click("#btnQrClose");
        }
      }
      assert.deepEqual(record.problems, []);
    } finally {
      await context.close();
    }
  });

  // The refusals, each in both languages, with the commands' own messages.
  const refusals = [
    { name: "one symbol too many for the alphanumeric mode", alphabet: 0, text: aCode(0, 3392),
      en: "The code is too long for a QR code: it has 3,392 symbols, and a QR code holds at most 3,391.",
      sv: "Koden är för lång för en QR-kod: den har 3\u00A0392 tecken, och en QR-kod rymmer högst 3\u00A0391." },
    { name: "one symbol too many for the byte mode", alphabet: 2, text: aCode(2, 2332),
      en: "The code is too long for a QR code: it has 2,332 symbols, and a QR code holds at most 2,331.",
      sv: "Koden är för lång för en QR-kod: den har 2\u00A0332 tecken, och en QR-kod rymmer högst 2\u00A0331." },
    { name: "a character outside the alphabet", alphabet: 0, text: "00FF\n0G",
      en: "The text contains illegal characters for this encoding. The first is “G” (U+0047) at line 2, column 2.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Det första är ”G” (U+0047) på rad 2, kolumn 2." },
    { name: "an odd count", alphabet: 1, text: ` ${aCode(1, 5)} ${aCode(1, 8).slice(5, 7)} `,
      en: "The code is incomplete: it has an odd number of symbols.",
      sv: "Koden är ofullständig: den har ett udda antal tecken." },
    { name: "only whitespace", alphabet: 1, text: " \r\n\u00A0",
      en: "There is no code to show as a QR code.", sv: "Det finns ingen kod att visa som QR-kod." },
  ];
  for (const { name, alphabet, text, en, sv } of refusals) {
    test(`refused: ${name}`, async () => {
      for (const [hash, message] of [["#en", en], ["#sv", sv]]) {
        const { page, context } = await openPage(browser, { hash });
        try {
          await showQr(page, { text, alphabet });
          assert.equal(await messageText(page), message);
          assert.equal(await page.evaluate(() => document.getElementById("qrBox")?.open ?? false), false);
        } finally {
          await context.close();
        }
      }
    });
  }

  test("File menu and Ctrl+R open it, in the window's words", async () => {
    for (const [hash, label] of [["#en", "Show as QR code"], ["#sv", "Visa som QR-kod"]]) {
      const { page, context } = await openPage(browser, { hash });
      try {
        await setControls(page, { text: "00ff", encoding: 0 });
        await page.click("#mnuMainFile");
        assert.equal(await page.$eval("#mnuMainFileQrShow .label", (element) => element.textContent), label);
        await page.click("#mnuMainFileQrShow");
        await page.waitForFunction(() => document.getElementById("qrBox")?.open);
        await page.click("#btnQrClose");
        await page.evaluate(() => { window.notReloaded = true; });
        await page.focus("#txtText");
        await page.keyboard.down("Control");
        await page.keyboard.press("r");
        await page.keyboard.up("Control");
        await page.waitForFunction(() => document.getElementById("qrBox")?.open);
        assert.equal(await page.evaluate(() => window.notReloaded), true, "Ctrl+R is the page's, not a reload");
      } finally {
        await context.close();
      }
    }
  });
});

// ---------------------------------------------------------------------------------------------
// Reading back.

function qrencode(payload, { bytes, type = "PNG", size = 6 }) {
  const file = newFile(`qrencode.${type.toLowerCase()}`);
  execFileSync("qrencode", ["-l", "M", "-s", String(size), "-t", type, ...(bytes ? ["-8"] : []), "-o", file, payload]);
  return file;
}

// The box's text without the display breaks a long code is shown with.
const exactText = (page) => page.evaluate(() => {
  const box = document.getElementById("txtText");
  box.focus();
  box.select();
  const copied = new DataTransfer();
  const event = new ClipboardEvent("copy", { clipboardData: copied, bubbles: true, cancelable: true });
  box.dispatchEvent(event);
  return event.defaultPrevented ? copied.getData("text/plain") : box.value;
});

async function readFromFile(page, file) {
  await page.click("#mnuMainFile");
  await page.click("#mnuMainFileQrRead");
  await page.waitForFunction(() => document.getElementById("qrReadBox")?.open);
  const input = await page.$("#qrImageFile");
  await input.uploadFile(file);
  await page.waitForFunction(() => !document.getElementById("qrReadBox").open);
}

describe("reading a QR code back", () => {
  // qrencode splits hex digits into numeric and alphanumeric parts, each with a header of its
  // own, so that its symbol holds fewer of them than one alphanumeric part would: its longest hex
  // code is shorter.
  const qrencodeLongest = 3000;
  for (const { name, alphabet, payload: whole } of cases) {
    const payload = alphabet === 0 ? whole.slice(0, qrencodeLongest) : whole;
    test(`alphabet ${alphabet}, ${payload.length} symbols: from a picture file made by qrencode, in place of the text`, async () => {
      const { page, context, record } = await openPage(browser, { hash: "#en" });
      try {
        await setControls(page, { text: "before|after", encoding: alphabet });
        await page.evaluate(() => document.getElementById("txtText").setSelectionRange(6, 7));
        await readFromFile(page, qrencode(payload, { bytes: alphabet === 2 }));
        await page.waitForFunction((text) => document.getElementById("txtText").value.replace(/\n/g, "") === text, {}, payload);
        assert.equal(await exactText(page), payload);
        // One step of Undo brings the text before it back, from the keyboard as from the button.
        await page.focus("#txtText");
        await page.keyboard.down("Control");
        await page.keyboard.press("z");
        await page.keyboard.up("Control");
        assert.equal(await textValue(page), "before|after");
        await page.click("#btnRedo");
        assert.equal(await exactText(page), payload);
        await page.click("#btnUndo");
        assert.equal(await textValue(page), "before|after");
        assert.deepEqual(record.problems, []);
      } finally {
        await context.close();
      }
    });
  }

  const refused = [
    { name: "a QR code that holds a web address", file: () => qrencode("https://example.org/", { bytes: true }),
      en: "The text contains illegal characters for this encoding." },
    { name: "a hex code read with the signs chosen", file: () => qrencode("00FFA0", {}), alphabet: 2,
      en: "The text contains illegal characters for this encoding. The code is in ENCODING_HEX: choose that encoding.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Koden är skriven i ENCODING_HEX: välj den kodningen." },
    { name: "a picture without a QR code", file: () => {
      const file = newFile("blank.png");
      execFileSync("rsvg-convert", ["-o", file], { input: '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><rect width="200" height="200" fill="#fff"/><circle cx="100" cy="100" r="50"/></svg>' });
      return file;
    }, en: "No QR code could be read in the image.", sv: "Ingen QR-kod kunde läsas i bilden." },
    { name: "a file that is no picture", file: () => {
      const file = newFile("text.png");
      writeFileSync(file, "not a picture");
      return file;
    }, en: "No QR code could be read in the image." },
  ];
  for (const { name, file, en, sv, alphabet = 1 } of refused) {
    test(`refused: ${name}`, async () => {
      for (const [hash, message] of [["#en", en], ...(sv ? [["#sv", sv]] : [])]) {
        const { page, context } = await openPage(browser, { hash });
        try {
          await setControls(page, { text: "", encoding: alphabet });
          await readFromFile(page, file());
          await page.waitForFunction(() => document.getElementById("messageBox").open);
          assert.equal(await messageText(page), message);
          assert.equal(await textValue(page), "");
        } finally {
          await context.close();
        }
      }
    });
  }
});

// A video of the picture for Chromium's fake camera: YUV4MPEG2, 4:2:0, grey, the symbol in the
// middle of a light frame. The picture is qrencode's XPM of the symbol, whose pixels are text.
function y4mOfXpm(xpmFile, width, height) {
  const strings = [...readFileSync(xpmFile, "latin1").matchAll(/"([^"]*)"/g)].map((match) => match[1]);
  const [columns, rows, colourCount, perPixel] = strings[0].trim().split(/\s+/).map(Number);
  const dark = new Set();
  for (const entry of strings.slice(1, 1 + colourCount)) {
    const key = entry.slice(0, perPixel);
    if (/c\s+#0{6}|c\s+black/i.test(entry.slice(perPixel))) dark.add(key);
  }
  const pixels = strings.slice(1 + colourCount, 1 + colourCount + rows);
  const luma = Buffer.alloc(width * height, 235);
  const left = Math.floor((width - columns) / 2);
  const top = Math.floor((height - rows) / 2);
  for (let y = 0; y < rows; ++y) {
    for (let x = 0; x < columns; ++x) {
      if (dark.has(pixels[y].slice(x * perPixel, (x + 1) * perPixel))) luma[(top + y) * width + left + x] = 16;
    }
  }
  const chroma = Buffer.alloc((width / 2) * (height / 2) * 2, 128);
  const frame = Buffer.concat([Buffer.from("FRAME\n"), luma, chroma]);
  const file = newFile("camera.y4m");
  writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`),
                                      frame, frame, frame]));
  return file;
}

describe("reading a QR code from the camera", () => {
  const cameraCases = [
    ...[0, 1, 2].map((alphabet) => ({ alphabet, payload: cases[alphabet * 2].payload, size: 6 })),
    { alphabet: 1, payload: aCode(1, 600), size: 4 },
  ];
  for (const { alphabet, payload, size } of cameraCases) {
    test(`alphabet ${alphabet}, ${payload.length} symbols, a symbol made by qrencode held up to the camera`, async () => {
      const video = y4mOfXpm(qrencode(payload, { bytes: alphabet === 2, type: "XPM", size }), 800, 600);
      const camera = await puppeteer.launch({
        executablePath: process.env.VEILSCRIPT_CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: [...chromiumArgs,
               "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
               `--use-file-for-fake-video-capture=${video}`],
      });
      try {
        const page = await camera.newPage();
        const problems = [];
        page.on("pageerror", (error) => problems.push(error.message));
        await page.goto(pageUrl + "#en");
        await setControls(page, { text: "", encoding: alphabet });
        await page.click("#mnuMainFile");
        await page.click("#mnuMainFileQrRead");
        await page.waitForFunction(() => !document.getElementById("qrReadBox")?.open && document.getElementById("txtText").value !== "",
                                   { timeout: 20000 });
        assert.equal(await textValue(page), payload);
        assert.equal(await page.evaluate(() => document.getElementById("qrCamera").srcObject), null, "the camera is let go");
        assert.deepEqual(problems, []);
      } finally {
        await camera.close();
      }
    });
  }
});

describe("sharing", () => {
  test("a Share button beside Copy shares the code as text where the browser can share", async () => {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.sharedWith = [];
        Navigator.prototype.share = function share(data) {
          window.sharedWith.push(data);
          return Promise.resolve();
        };
      });
      await page.goto(pageUrl + "#en");
      await setControls(page, { text: "00FF 10", encoding: 0 });
      assert.equal(await page.$eval("#btnCopy", (copy) => copy.nextElementSibling.id), "btnShare");
      assert.equal(await page.$eval("#btnShare", (button) => button.getAttribute("aria-label")), "Share");
      await page.click("#btnShare");
      await page.waitForFunction(() => window.sharedWith.length > 0);
      assert.deepEqual(await page.evaluate(() => window.sharedWith), [{ text: "00FF 10" }]);
    } finally {
      await context.close();
    }
  });

  // A page where the browser can share: what is shared is noted, and window.shareFails names the
  // error the share sheet ends with, if any.
  async function sharingPage(context, { hash, viewport }) {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
      window.sharedWith = [];
      window.shareFails = "";
      window.shareCalls = 0;
      window.shareHeld = null;  // while set, a share sheet stays open until the test closes it
      Navigator.prototype.share = function share(data) {
        ++window.shareCalls;
        if (window.shareHeld !== null) {
          window.sharedWith.push(data);
          return new Promise((resolve) => { window.shareHeld = resolve; });
        }
        if (window.shareFails !== "") {
          return Promise.reject(new DOMException("The share did not happen", window.shareFails));
        }
        window.sharedWith.push(data);
        return Promise.resolve();
      };
    });
    if (viewport) await page.setViewport(viewport);
    await page.goto(pageUrl + hash);
    return page;
  }
  const boxShown = (page) => page.evaluate(() => {
    const box = document.getElementById("messageBox");
    return box.open ? [...["messageCaption", "messageText"].map((id) => document.getElementById(id).textContent),
                       ...[...box.querySelectorAll("button:not([hidden])")].map((button) => button.textContent)] : null;
  });
  // Clicks a button and waits until what it started has settled: a message box opened or closed,
  // or the browser asked to share and the page has taken its answer.
  async function clickAndSettle(page, id) {
    const before = await page.evaluate(() => ({ calls: window.shareCalls, open: document.getElementById("messageBox").open }));
    await page.click(`#${id}`);
    await page.waitForFunction((earlier) => window.shareCalls > earlier.calls ||
                               document.getElementById("messageBox").open !== earlier.open, {}, before);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  test("on a touch screen Share sits in the button grid beside another button, 44 × 44 or more", async () => {
    const context = await browser.createBrowserContext();
    try {
      for (const width of [360, 320, 180]) {
        for (const language of ["en", "sv"]) {
          const page = await sharingPage(context, { hash: `#${language}`,
                                                     viewport: { width, height: 740, hasTouch: true, isMobile: true } });
          for (const password of ["", "p"]) {
            await setControls(page, { password });
            const buttons = await page.evaluate(() => ["btnEncodeEncrypt", "btnDecodeDecrypt", "btnCopy", "btnShare"].map((id) => {
              const button = document.getElementById(id);
              const { left, right, top, width, height } = button.getBoundingClientRect();
              return { id, left, right, top, width, height, overflowing: button.scrollWidth > button.clientWidth + 1 };
            }));
            const where = `${width} px, ${language}, ${password ? "a password" : "no password"}: ${JSON.stringify(buttons)}`;
            const share = buttons.at(-1);
            assert.ok(share.width >= 44 && share.height >= 44, `Share 44 × 44 or more; ${where}`);
            assert.ok(buttons.some(({ id, top }) => id !== "btnShare" && Math.abs(top - share.top) < 1), `Share not alone on its row; ${where}`);
            assert.ok(buttons.every(({ left, right }) => left >= 0 && right <= width), `inside the screen; ${where}`);
            assert.deepEqual(buttons.filter(({ overflowing }) => overflowing).map(({ id }) => id), [], `captions cut; ${where}`);
          }
          await page.close();
        }
      }
    } finally {
      await context.close();
    }
  });

  const asks = {
    en: ["Share", "The text is not encrypted. Share it as it is?", "Yes", "No"],
    sv: ["Dela", "Texten är inte krypterad. Dela den som den är?", "Ja", "Nej"],
  };
  for (const language of ["en", "sv"]) {
    test(`a text that is not a code of the chosen alphabet is shared only once the user says yes (${language})`, async () => {
      const context = await browser.createBrowserContext();
      try {
        const page = await sharingPage(context, { hash: `#${language}` });
        const letters = cli("encode", { alphabet: 1, input: "Meet at noon" }).trim();
        const hex = cli("encode", { alphabet: 0, input: "Meet at noon" }).trim();
        const texts = [
          { name: "a plain text", text: "Meet at noon", asked: true },
          { name: "a code of another alphabet", text: hex, asked: true },
          { name: "blanks only", text: " \r\n ", asked: true },
          { name: "a code of the alphabet, with a line break", text: `${letters.slice(0, 10)}\r\n${letters.slice(10)}`, asked: false },
        ];
        for (const { name, text, asked } of texts) {
          await setControls(page, { text, encoding: 1 });
          await page.evaluate(() => window.sharedWith.splice(0));
          await clickAndSettle(page, "btnShare");
          if (!asked) {
            assert.equal(await boxShown(page), null, `${name}: shared without a question`);
            assert.deepEqual(await page.evaluate(() => window.sharedWith), [{ text }], name);
            continue;
          }
          assert.deepEqual(await boxShown(page), asks[language], `${name}: asked`);
          assert.deepEqual(await page.evaluate(() => window.sharedWith), [], `${name}: nothing shared before the answer`);
          await clickAndSettle(page, "messageNo");
          assert.deepEqual(await page.evaluate(() => window.sharedWith), [], `${name}: no shares nothing`);
          await clickAndSettle(page, "btnShare");
          await clickAndSettle(page, "messageOk");
          assert.deepEqual(await page.evaluate(() => window.sharedWith), [{ text }], `${name}: yes shares the text as it is`);
        }
      } finally {
        await context.close();
      }
    });
  }

  test("a share that failed is said, in both languages; the user closing the share sheet is no failure", async () => {
    const context = await browser.createBrowserContext();
    try {
      const code = cli("encode", { alphabet: 1, input: "Meet at noon" }).trim();
      for (const [language, failed] of [["en", ["Error", "The text could not be shared. Copy it and paste it where it should go.", "OK"]],
                                        ["sv", ["Fel", "Texten kunde inte delas. Kopiera den och klistra in den där den ska.", "OK"]]]) {
        const page = await sharingPage(context, { hash: `#${language}` });
        await setControls(page, { text: code, encoding: 1 });
        for (const [error, shown] of [["NotAllowedError", failed], ["DataError", failed], ["AbortError", null]]) {
          await page.evaluate((name) => { window.shareFails = name; }, error);
          await clickAndSettle(page, "btnShare");
          assert.deepEqual(await boxShown(page), shown, error);
          if (shown !== null) {
            await page.click("#messageOk");
            await page.waitForSelector("#messageBox:not([open])");
          }
        }
        // A second tap while the share sheet is open is nothing (the browser would refuse it).
        await page.evaluate(() => { window.shareFails = ""; window.shareHeld = () => {}; window.sharedWith.splice(0); });
        await clickAndSettle(page, "btnShare");
        await page.click("#btnShare");
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
        await page.evaluate(() => window.shareHeld());
        assert.deepEqual(await page.evaluate(() => [window.shareCalls, window.sharedWith.length]), [4, 1], "one share of two taps");
        assert.equal(await boxShown(page), null);
        await page.close();
      }
    } finally {
      await context.close();
    }
  });

  test("no Share button where the browser cannot share", async () => {
    const { page, context } = await openPage(browser, { hash: "#en" });
    try {
      assert.equal(await page.evaluate(() => typeof navigator.share), "undefined");
      assert.equal(await page.$("#btnShare"), null);
    } finally {
      await context.close();
    }
  });
});

describe("on a phone", () => {
  test("the QR code button sits beside Undo and the box fits the screen", async () => {
    const { page, context } = await openPage(browser, { hash: "#en", width: 360, height: 740 });
    try {
      const row = await page.evaluate(() => {
        const button = document.getElementById("btnQrCode");
        return { next: button.nextElementSibling.id, name: button.getAttribute("aria-label"), title: button.title };
      });
      assert.deepEqual(row, { next: "btnUndo", name: "Show as QR code", title: "Show as QR code (Ctrl+R)" });
      await showQr(page, { text: cases[2].payload, alphabet: 1 });
      const box = await page.evaluate(() => {
        const rect = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        return { box: rect("#qrBox"), picture: rect("#qrPicture svg"), close: rect("#btnQrClose") };
      });
      assert.ok(box.box.left >= 0 && box.box.right <= 360 && box.box.bottom <= 740, JSON.stringify(box));
      assert.ok(box.picture.width >= 280, JSON.stringify(box.picture));
      if (process.env.VEILSCRIPT_SCREENSHOTS) {
        await page.screenshot({ path: join(process.env.VEILSCRIPT_SCREENSHOTS, "qr-phone.png") });
      }
      const shown = newFile("phone.png");
      await page.setViewport({ width: 360, height: 740, deviceScaleFactor: 3 });
      await (await page.$("#qrPicture svg")).screenshot({ path: shown });
      assert.equal(zbar(shown), cases[2].payload);
    } finally {
      await context.close();
    }
  });
});

// The box opens at its top, the symbol whole on the screen, wherever the screen is small; on a
// phone, zoomed in or not, the symbol has the screen's whole width. A second phone reads it from
// a screenshot of the screen as it opened.
describe("the box on a small screen", () => {
  const screens = [
    { name: "a 360 px phone at 200 % zoom", viewport: { width: 180, height: 370, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
      wholeWidth: true },
    { name: "a 360 px phone", viewport: { width: 360, height: 740, deviceScaleFactor: 2, hasTouch: true, isMobile: true }, wholeWidth: true },
    { name: "a desktop at 200 % zoom", viewport: { width: 640, height: 400, deviceScaleFactor: 2 }, wholeWidth: false },
  ];
  for (const { name, viewport, wholeWidth } of screens) {
    for (const scheme of ["light", "dark"]) {
      test(`${name}, ${scheme}: the title and the whole symbol on screen as it opens${wholeWidth ? ", the symbol as wide as the screen" : ""}`, async () => {
        const { page, context } = await openPage(browser, { hash: "#en", width: viewport.width, height: viewport.height });
        try {
          await page.setViewport(viewport);
          await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
          for (const { payload, alphabet } of [cases[3], cases[2]]) {
            await showQr(page, { text: payload, alphabet });
            const shown = await page.evaluate(() => {
              const rect = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
              const box = document.getElementById("qrBox");
              return { title: rect("#qrCaption"), symbol: rect("#qrPicture svg"), scrolled: box.scrollTop, width: innerWidth,
                       height: innerHeight, focusInBox: box.contains(document.activeElement) };
            });
            const where = `${payload.length} symbols: ${JSON.stringify(shown)}`;
            assert.equal(shown.scrolled, 0, `opened at its top; ${where}`);
            assert.ok(shown.title.top >= 0 && shown.title.bottom <= shown.height, `the title on screen; ${where}`);
            assert.ok(shown.symbol.top >= shown.title.bottom - 1 && shown.symbol.bottom <= shown.height &&
                      shown.symbol.left >= 0 && shown.symbol.right <= shown.width, `the whole symbol on screen; ${where}`);
            if (wholeWidth) {
              assert.ok(shown.symbol.width >= shown.width - 1, `the symbol as wide as the screen; ${where}`);
            }
            assert.ok(shown.focusInBox, "the focus in the box");
            const screen = newFile("small-screen.png");
            await page.screenshot({ path: screen });
            assert.equal(zbar(screen), payload, "read from the screen");
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => !document.getElementById("qrBox").open);
          }
        } finally {
          await context.close();
        }
      });
    }
  }
});

describe("accessibility audit (axe-core) of the QR code boxes", () => {
  const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  const audit = (page) => page.evaluate(async () => {
    const results = await window.axe.run(document);
    return [...results.violations, ...results.incomplete]
      .map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
  for (const language of ["en", "sv"]) {
    for (const scheme of ["light", "dark"]) {
      test(`finds nothing: ${language}, ${scheme}, a phone`, async () => {
        const { page, context } = await openPage(browser, { hash: `#${language}`, width: 360, height: 740 });
        try {
          await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
          await page.evaluate(axeSource);
          await showQr(page, { text: cases[2].payload, alphabet: 1 });
          const found = { show: await audit(page) };
          await page.click("#btnQrClose");
          await page.click("#mnuMainFile");
          await page.click("#mnuMainFileQrRead");
          await page.waitForFunction(() => document.getElementById("qrReadBox")?.open);
          await page.waitForFunction(() => document.getElementById("qrReadNote").textContent !== "");
          found.read = await audit(page);
          assert.deepEqual(found, { show: [], read: [] });
        } finally {
          await context.close();
        }
      });
    }
  }
});

test("the page carries the licences of the libraries it bundles", async () => {
  const { page, context } = await openPage(browser, { hash: "#en" });
  try {
    const licences = await page.$eval("#qr-licences", (element) => element.textContent);
    assert.match(licences, /^qrcode-generator 2\.0\.4\nCopyright \(c\) 2009 Kazuhiko Arase/);
    assert.match(licences, /Permission is hereby granted, free of charge/);
    assert.match(licences, /zxing-wasm 3\.1\.9\nMIT License\n\nCopyright \(c\) 2023 Ze-Zheng Wu/);
    assert.match(licences, /zxing-cpp \(commit [0-9a-f]{40}\), inside zxing-wasm's module\n\s+Apache License\s+Version 2\.0, January 2004/);
    // Bundled without leaving global names of their own; the reader lives in its worker only.
    assert.deepEqual(await page.evaluate(() => [typeof window.qrcode, typeof window.ZXingWASM]), ["undefined", "undefined"]);
  } finally {
    await context.close();
  }
});

// The tools the tests lean on must be there, or every test above would fail for another reason.
test("the peers are installed", () => {
  for (const tool of ["zbarimg", "qrencode", "pdftoppm", "pdftotext", "rsvg-convert"]) {
    assert.ok(existsSync(`/usr/bin/${tool}`), tool);
  }
});
