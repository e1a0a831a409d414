// Reading QR codes in the page as a careful reader would: all of a code or none of it
// (structured-append sequences made by Debian's qrencode, several codes, blanks, bytes that are
// not UTF-8), every picture the window reads (SVG, a terminal's screenshot), very large pictures
// with the page still answering and its memory bounded, and the camera let go however the read
// box was opened and closed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import puppeteer from "puppeteer-core";
import { chromiumArgs, cli, cliPath, launchBrowser, openPage, pageUrl, setControls, textValue } from "./browser.mjs";
import { noiseJpeg, uniformPng } from "./pictures.mjs";

const folder = mkdtempSync(join(tmpdir(), "veilscript-qr-read-"));
let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

let fileCount = 0;
const newFile = (name) => join(folder, `${++fileCount}-${name}`);

const letters = 1;
const aCode = (text) => cli("encode", { alphabet: letters, input: text }).trim();
const shortCode = aCode("Meet at noon");
// 110 letters: two symbols of version 4 at M, three with a longer text.
const pairCode = aCode("Meet at noon by the old mill, bring the map and the key");
const tripleCode = aCode("Meet at noon by the old mill, bring the map, the key, the lamp, the rope and the bread, and tell nobody");

function qrencode(payload, { type = "PNG", size = 6, structured = false, rawFile } = {}) {
  const file = newFile(`qrencode.${type.toLowerCase()}`);
  execFileSync("qrencode", ["-l", "M", "-s", String(size), "-t", type, ...(structured ? ["-S", "-v", "4"] : []),
                            ...(rawFile ? ["-8", "-r", rawFile] : []), "-o", file, ...(rawFile ? [] : [payload])]);
  if (!structured) return file;
  // qrencode names the parts after the file: name-01.png, name-02.png, ...
  const stem = file.replace(/\.png$/, "");
  return readdirSync(folder).map((name) => join(folder, name)).filter((name) => name.startsWith(`${stem}-`)).sort();
}

// Several symbols side by side in one picture, from qrencode's SVG of each.
const codesSideBySide = (payloads) => sideBySide(payloads.map((payload) => readFileSync(qrencode(payload, { type: "SVG" }), "utf8")));
function sideBySide(svgs) {
  const inner = svgs.map((svg, at) => svg.replace(/<\?xml[^>]*>|<!--[\s\S]*?-->/g, "")
    .replace(/<svg /, `<svg x="${at * 400}" y="0" `).replace(/width="[^"]*" height="[^"]*"/, 'width="380" height="380"'));
  const file = newFile("together.png");
  execFileSync("rsvg-convert", ["-o", file], {
    input: `<svg xmlns="http://www.w3.org/2000/svg" width="${svgs.length * 400}" height="380">` +
      `<rect width="100%" height="100%" fill="#fff"/>${inner.join("")}</svg>`,
  });
  return file;
}
function structuredSvgs(payload) {
  const stem = newFile("parts");
  execFileSync("qrencode", ["-l", "M", "-t", "SVG", "-S", "-v", "4", "-o", `${stem}.svg`, payload]);
  return readdirSync(folder).map((name) => join(folder, name)).filter((name) => name.startsWith(`${stem}-`)).sort()
    .map((file) => readFileSync(file, "utf8"));
}

async function openReadBox(page) {
  await page.click("#mnuMainFile");
  await page.click("#mnuMainFileQrRead");
  await page.waitForFunction(() => document.getElementById("qrReadBox")?.open);
}

// The file handed to the box's file input; resolves when the page has answered: the box closed
// and then a message or the code in the text box, or the box's note changed from the one it
// shows while reading to another.
async function chooseFile(page, file) {
  await page.evaluate(() => {
    window.testAnswered = false;
    window.testTextBefore = document.getElementById("txtText").value;
    const note = document.getElementById("qrReadNote");
    let reading = false;
    const watcher = new MutationObserver(() => {
      const isReading = /^(Reading|Läser)/.test(note.textContent);
      if (reading && !isReading) {
        window.testAnswered = true;
        watcher.disconnect();
      }
      reading ||= isReading;
    });
    watcher.observe(note, { childList: true, characterData: true, subtree: true });
    document.getElementById("qrReadBox").addEventListener("close", () => { window.testAnswered = true; }, { once: true });
  });
  await (await page.$("#qrImageFile")).uploadFile(file);
  await page.waitForFunction(() => window.testAnswered && (document.getElementById("qrReadBox").open ||
    document.getElementById("messageBox").open || document.getElementById("txtText").value !== window.testTextBefore),
  { timeout: 60000 });
}

// What the page asked for beyond itself and the blobs it makes (its workers, a chosen picture).
const beyondPage = (record) => record.requests.filter((url) => !url.startsWith(pageUrl.split("#")[0]) && !url.startsWith("blob:"));

const messageText = (page) => page.$eval("#messageBox", (box) => (box.open ? document.getElementById("messageText").textContent : null));
const noteText = (page) => page.$eval("#qrReadNote", (note) => note.textContent);
const readBoxOpen = (page) => page.$eval("#qrReadBox", (box) => box.open);

describe("the code read takes the box's place", () => {
  test("even where the browser's insertText fails (as from its file chooser), and one Undo brings the text back", async () => {
    const { page, context, record } = await openPage(browser, { hash: "#en" });
    try {
      await page.evaluate(() => {
        document.execCommand = () => false;
      });
      await setControls(page, { text: "the old text", encoding: letters });
      await openReadBox(page);
      await chooseFile(page, qrencode(shortCode));
      assert.equal(await messageText(page), null);
      assert.equal(await textValue(page), shortCode);
      await page.click("#btnUndo");
      assert.equal(await textValue(page), "the old text");
      assert.deepEqual(record.problems, []);
    } finally {
      await context.close();
    }
  });
});

describe("all of a code or none of it", () => {
  test("qrencode's sequences have the parts these tests expect", () => {
    assert.equal(qrencode(pairCode, { structured: true }).length, 2);
    assert.equal(qrencode(tripleCode, { structured: true }).length, 3);
  });

  // Parts chosen one file after the other, in any order: the box holds nothing of the code
  // until the last part, and the read box says which are missing.
  const sequences = [
    { name: "part 1, then part 2", code: pairCode, order: [0, 1], hash: "#en",
      notes: ["Part 1 of 2 read: read part 2 too."] },
    { name: "part 2, then part 1, in Swedish", code: pairCode, order: [1, 0], hash: "#sv",
      notes: ["Del 2 av 2 läst: läs del 1 också."] },
    { name: "three parts: 3, the same again, 1, then 2", code: tripleCode, order: [2, 2, 0, 1], hash: "#en",
      notes: ["Part 3 of 3 read: read parts 1, 2 too.", "Part 3 of 3 read: read parts 1, 2 too.", "Parts 1, 3 of 3 read: read part 2 too."] },
  ];
  for (const { name, code, order, hash, notes } of sequences) {
    test(`a structured-append sequence from several files: ${name}`, async () => {
      const { page, context } = await openPage(browser, { hash });
      try {
        const parts = qrencode(code, { structured: true });
        await setControls(page, { text: "the old text", encoding: letters });
        await openReadBox(page);
        for (const [step, index] of order.entries()) {
          await chooseFile(page, parts[index]);
          if (step < notes.length) {
            assert.equal(await messageText(page), null);
            assert.equal(await readBoxOpen(page), true, "the box stays open for the next part");
            assert.equal(await noteText(page), notes[step]);
            assert.equal(await textValue(page), "the old text");
          }
        }
        assert.equal(await readBoxOpen(page), false);
        assert.equal(await messageText(page), null);
        assert.equal(await textValue(page), code);
        await page.click("#btnUndo");
        assert.equal(await textValue(page), "the old text");
      } finally {
        await context.close();
      }
    });
  }

  test("a structured-append sequence whole in one picture, and some of its parts", async () => {
    const svgs = structuredSvgs(tripleCode);
    const { page, context } = await openPage(browser, { hash: "#en" });
    try {
      await setControls(page, { text: "", encoding: letters });
      await openReadBox(page);
      await chooseFile(page, sideBySide([svgs[2], svgs[0]]));
      assert.equal(await noteText(page), "Parts 1, 3 of 3 read: read part 2 too.");
      assert.equal(await textValue(page), "");
      await chooseFile(page, sideBySide(svgs));
      assert.equal(await textValue(page), tripleCode);
    } finally {
      await context.close();
    }
  });

  // Each refused with the box untouched.
  const refused = [
    { name: "two QR codes in one picture", file: () => codesSideBySide([shortCode, aCode("Noon it is")]),
      en: "The picture holds several QR codes: read a picture of only one.",
      sv: "Bilden innehåller flera QR-koder: läs en bild med bara en." },
    { name: "a code and a part of a sequence in one picture",
      file: () => sideBySide([readFileSync(qrencode(shortCode, { type: "SVG" }), "utf8"), structuredSvgs(pairCode)[0]]),
      en: "The picture holds several QR codes: read a picture of only one." },
    { name: "a code of another alphabet", file: () => qrencode("0A1B 2C3D"),
      en: "The text contains illegal characters for this encoding. The code is in ENCODING_HEX: choose that encoding.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Koden är skriven i ENCODING_HEX: välj den kodningen." },
    { name: "a code of two alphabets", file: () => qrencode("0A1BZ2C3"),
      en: "The text contains illegal characters for this encoding." },
    { name: "a QR code of blanks only", file: () => qrencode("   "),
      en: "The QR code holds no code, only blanks.", sv: "QR-koden innehåller ingen kod, bara blanktecken." },
    { name: "a code followed by a byte that is not UTF-8", file: () => {
      const bytes = newFile("bytes");
      writeFileSync(bytes, Buffer.concat([Buffer.from("NQNMNVNVNZ"), Buffer.from([0xff])]));
      return qrencode("", { rawFile: bytes });
    }, en: "The text contains illegal characters for this encoding." },
    { name: "a byte that is not UTF-8 alone", file: () => {
      const bytes = newFile("bytes");
      writeFileSync(bytes, Buffer.from([0xff]));
      return qrencode("", { rawFile: bytes });
    }, en: "The text contains illegal characters for this encoding.",
      sv: "Texten innehåller otillåtna tecken för denna kodning." },
  ];
  for (const { name, file, en, sv } of refused) {
    test(`refused: ${name}`, async () => {
      const picture = file();
      for (const [hash, expected] of [["#en", en], ...(sv ? [["#sv", sv]] : [])]) {
        const { page, context } = await openPage(browser, { hash });
        try {
          await setControls(page, { text: "the old text", encoding: letters });
          await openReadBox(page);
          await chooseFile(page, picture);
          await page.waitForFunction(() => document.getElementById("messageBox").open);
          assert.equal(await messageText(page), expected);
          assert.equal(await textValue(page), "the old text");
        } finally {
          await context.close();
        }
      }
    });
  }
});

describe("pictures the window reads", () => {
  // The page's own SVG, as its Save SVG button writes it.
  async function pagesSvg() {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.goto(pageUrl + "#en");
      await setControls(page, { text: shortCode, encoding: letters });
      await page.click("#btnQrCode");
      await page.waitForFunction(() => document.getElementById("qrBox")?.open);
      const target = newFile("download");
      mkdirSync(target);
      const session = await browser.target().createCDPSession();
      await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: target, browserContextId: context.id });
      await page.click("#btnQrSaveSvg");
      for (let tries = 0; tries < 200; ++tries) {
        const names = readdirSync(target).filter((name) => name.endsWith(".svg"));
        if (names.length > 0) return join(target, names[0]);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      throw new Error("the page saved no SVG");
    } finally {
      await context.close();
    }
  }
  const svgs = [
    { name: "the tool's", file: () => {
      const file = newFile("code.svg");
      const input = newFile("code.txt");
      writeFileSync(input, shortCode);
      execFileSync(cliPath, ["qr", "-a", "letters", "-i", input, "-o", file]);
      return file;
    } },
    { name: "the page's own", file: pagesSvg },
    { name: "qrencode's", file: () => qrencode(shortCode, { type: "SVG" }) },
  ];
  for (const { name, file } of svgs) {
    test(`an SVG file: ${name}`, async () => {
      const picture = await file();
      const { page, context, record } = await openPage(browser, { hash: "#en" });
      try {
        await setControls(page, { text: "", encoding: letters });
        await openReadBox(page);
        await chooseFile(page, picture);
        assert.equal(await messageText(page), null);
        assert.equal(await textValue(page), shortCode);
        assert.deepEqual(record.problems, []);
        assert.deepEqual(beyondPage(record), [], "requests beyond the page itself");
      } finally {
        await context.close();
      }
    });
  }

  test("an SVG that names a picture of a QR code reads nothing of it and loads nothing", async () => {
    const named = qrencode(shortCode);
    const svg = newFile("names.svg");
    writeFileSync(svg, '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="400">' +
      `<rect width="400" height="400" fill="#fff"/><image x="0" y="0" width="400" height="400" xlink:href="file://${named}" href="file://${named}"/></svg>`);
    const { page, context, record } = await openPage(browser, { hash: "#en" });
    try {
      await setControls(page, { text: "", encoding: letters });
      await openReadBox(page);
      await chooseFile(page, svg);
      assert.equal(await messageText(page), "No QR code could be read in the image.");
      assert.equal(await textValue(page), "");
      assert.deepEqual(record.requests.filter((url) => url.includes(named)), []);
    } finally {
      await context.close();
    }
  });

  // Photo-like pictures, a light-on-dark symbol and one on a transparent background (its light
  // modules clear, as a picture cut out of a page has them), made by ImageMagick from qrencode's.
  const photoLike = [
    { name: "scaled to 20 %, rotated, blurred, JPEG at 60", ending: "jpg",
      convert: ["-resize", "300%", "-rotate", "17", "-blur", "0x1.5", "-resize", "20%", "-quality", "60"], size: 20 },
    { name: "skewed", ending: "png", convert: ["-virtual-pixel", "white", "-distort", "Perspective",
                                               "0,0 30,20  400,0 380,40  0,400 10,380  400,400 400,400"] },
    { name: "light on dark", ending: "png", convert: ["-negate"] },
    { name: "on a transparent background", ending: "png", convert: ["-transparent", "white"] },
  ];
  for (const { name, ending, convert, size = 10 } of photoLike) {
    test(`a picture ${name}`, async () => {
      const source = qrencode(pairCode, { size });
      const picture = newFile(`photo.${ending}`);
      execFileSync("convert", [source, "-bordercolor", "white", "-border", "40", ...convert, picture]);
      const { page, context } = await openPage(browser, { hash: "#en" });
      try {
        await setControls(page, { text: "", encoding: letters });
        await openReadBox(page);
        await chooseFile(page, picture);
        assert.equal(await messageText(page), null);
        assert.equal(await textValue(page), pairCode);
      } finally {
        await context.close();
      }
    });
  }

  // The tool's drawing on a terminal, white half blocks on black, as a terminal shows it: the
  // rows of characters a little apart, so that dark stripes cross the symbol.
  function terminalDrawing(code) {
    const input = newFile("code.txt");
    writeFileSync(input, code);
    const drawn = execFileSync("script", ["-q", "-c", `stty cols 200 rows 60; '${cliPath}' qr -a letters -i '${input}'`, "/dev/null"],
                               { encoding: "utf8" });
    return drawn.replace(/\x1b\[[0-9;]*m/g, "").split(/\r?\n/).filter((line) => /[█▀▄]/.test(line)).join("\n");
  }
  test("clean screenshots of the tool's drawing on a terminal, at several font sizes and line heights", async () => {
    const drawing = terminalDrawing(pairCode);
    assert.ok(drawing.split("\n").length > 10, drawing);
    const screenshots = [];
    const terminal = await browser.newPage();
    try {
      for (const [size, lineHeight] of [[10, 1.15], [13, 1.2], [16, 1.17], [20, 1.25], [14, 1.3], [12, 1.4]]) {
        await terminal.setViewport({ width: 900, height: 900 });
        await terminal.setContent('<body style="margin:0;background:#000"><pre id="screen" style="margin:0;padding:16px;' +
          `font:${size}px/${lineHeight} 'DejaVu Sans Mono',monospace;color:#eee;background:#000;display:inline-block"></pre>`);
        await terminal.$eval("#screen", (element, text) => { element.textContent = text; }, drawing);
        const shot = join(process.env.VEILSCRIPT_SCREENSHOTS ?? folder, `terminal-${size}.png`);
        await (await terminal.$("#screen")).screenshot({ path: shot });
        screenshots.push(shot);
      }
    } finally {
      await terminal.close();
    }
    const read = [];
    for (const shot of screenshots) {
      const { page, context } = await openPage(browser, { hash: "#en" });
      try {
        await setControls(page, { text: "", encoding: letters });
        await openReadBox(page);
        await chooseFile(page, shot);
        read.push((await messageText(page)) ?? await textValue(page));
      } finally {
        await context.close();
      }
    }
    assert.deepEqual(read, screenshots.map(() => pairCode));
  });
});

// ---------------------------------------------------------------------------------------------
// Very large pictures: read in the reader's worker, so that the page answers all the while, with
// the memory the browser takes bounded.

// The resident memory of the browser and all its processes.
function browserMemory(root) {
  const children = new Map();
  for (const name of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const parent = Number(readFileSync(`/proc/${name}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  let bytes = 0;
  for (const stack = [root]; stack.length > 0;) {
    const process = stack.pop();
    try {
      bytes += Number(readFileSync(`/proc/${process}/statm`, "utf8").split(" ")[1]) * 4096;
    } catch {
      // gone meanwhile
    }
    stack.push(...(children.get(process) ?? []));
  }
  return bytes;
}

describe("very large pictures", () => {
  // Today's reader blocked the page for ten seconds and more and took 1.5 to 3 GB on these.
  const kLongestAnswerMs = 5000;
  const kMostMemory = 1.2 * 2 ** 30;
  const large = [
    { name: "a noise JPEG of 8500² pixels", make: (file) => noiseJpeg(file, 8500), ending: "jpg",
      expected: "No QR code could be read in the image." },
    { name: "a grey PNG of 11000² pixels", ending: "png",
      make: (file) => uniformPng(file, { width: 11000, height: 11000, channels: 1, pixel: [255] }),
      expected: "No QR code could be read in the image." },
    { name: "an RGBA PNG of 20000² pixels", ending: "png",
      make: (file) => uniformPng(file, { width: 20000, height: 20000, channels: 4, pixel: [0, 0, 0, 0] }),
      expected: "The picture is too large: it has 20,000 × 20,000 pixels, and at most 125 megapixels are read." },
  ];
  for (const { name, make, ending, expected } of large) {
    test(`${name}: the page answers while it is read, and the memory stays bounded`, async () => {
      const picture = newFile(`large.${ending}`);
      await make(picture);
      const { page, context, record } = await openPage(browser, { hash: "#en" });
      try {
        await openReadBox(page);
        const root = browser.process().pid;
        const before = browserMemory(root);
        let most = before;
        const sampler = setInterval(() => {
          most = Math.max(most, browserMemory(root));
        }, 100);
        let longestAnswer = 0;
        try {
          await (await page.$("#qrImageFile")).uploadFile(picture);
          const start = Date.now();
          for (let done = false; !done && Date.now() - start < 120000;) {
            const asked = Date.now();
            done = await page.evaluate(() => !document.getElementById("qrReadBox").open);
            longestAnswer = Math.max(longestAnswer, Date.now() - asked);
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
        } finally {
          clearInterval(sampler);
        }
        assert.equal(await messageText(page), expected);
        assert.ok(longestAnswer < kLongestAnswerMs, `the page took ${longestAnswer} ms to answer`);
        assert.ok(most - before < kMostMemory, `the browser took ${((most - before) / 2 ** 20).toFixed(0)} MB more`);
        assert.deepEqual(beyondPage(record), [], "requests beyond the page itself");
      } finally {
        await context.close();
        rmSync(picture, { force: true });
      }
    });
  }
});

// ---------------------------------------------------------------------------------------------
// The camera: Chromium's fake one. The browser's question is held open by the test, so that the
// box can be closed and opened again while it asks.

describe("the camera", () => {
  let camera;
  before(async () => {
    camera = await puppeteer.launch({
      executablePath: process.env.VEILSCRIPT_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      args: [...chromiumArgs,
             "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream"],
    });
  });
  after(async () => {
    await camera?.close();
  });

  async function heldCameraPage() {
    const page = await camera.newPage();
    await page.evaluateOnNewDocument(() => {
      const ask = MediaDevices.prototype.getUserMedia;
      window.testStreams = [];
      window.testAsked = [];
      MediaDevices.prototype.getUserMedia = function held(constraints) {
        return new Promise((resolve, reject) => {
          window.testAsked.push(() => ask.call(this, constraints).then((stream) => {
            window.testStreams.push(stream);
            resolve(stream);
          }, reject));
        });
      };
      window.testAnswer = () => Promise.all(window.testAsked.splice(0).map((answer) => answer()));
      window.testLiveTracks = () => window.testStreams.flatMap((stream) => stream.getTracks())
        .filter((track) => track.readyState === "live").length;
    });
    await page.goto(pageUrl + "#en");
    return page;
  }
  const closeReadBox = (page) => page.click("#btnQrReadClose");

  // A video for the fake camera: YUV4MPEG2, grey, each picture (qrencode's XPM of a symbol, whose
  // pixels are text) in the middle of a light frame for `frames` frames, one picture after the other.
  function cameraVideo(xpmFiles, { width = 800, height = 600, frames = 6 } = {}) {
    const chunks = [Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`)];
    for (const xpmFile of xpmFiles) {
      const strings = [...readFileSync(xpmFile, "latin1").matchAll(/"([^"]*)"/g)].map((match) => match[1]);
      const [columns, rows, colourCount, perPixel] = strings[0].trim().split(/\s+/).map(Number);
      const dark = new Set(strings.slice(1, 1 + colourCount).filter((entry) => /c\s+#0{6}|c\s+black/i.test(entry.slice(perPixel)))
        .map((entry) => entry.slice(0, perPixel)));
      const pixels = strings.slice(1 + colourCount, 1 + colourCount + rows);
      const luma = Buffer.alloc(width * height, 235);
      const left = Math.floor((width - columns) / 2);
      const top = Math.floor((height - rows) / 2);
      for (let y = 0; y < rows; ++y) {
        for (let x = 0; x < columns; ++x) {
          if (dark.has(pixels[y].slice(x * perPixel, (x + 1) * perPixel))) luma[(top + y) * width + left + x] = 16;
        }
      }
      const frame = Buffer.concat([Buffer.from("FRAME\n"), luma, Buffer.alloc((width / 2) * (height / 2) * 2, 128)]);
      for (let count = 0; count < frames; ++count) chunks.push(frame);
    }
    const file = newFile("camera.y4m");
    writeFileSync(file, Buffer.concat(chunks));
    return file;
  }

  test("a structured-append sequence held up part after part: only the whole code goes in", async () => {
    const stem = newFile("camera-parts");
    execFileSync("qrencode", ["-l", "M", "-s", "6", "-t", "XPM", "-S", "-v", "4", "-o", `${stem}.xpm`, pairCode]);
    const parts = readdirSync(folder).map((name) => join(folder, name)).filter((name) => name.startsWith(`${stem}-`)).sort();
    assert.equal(parts.length, 2);
    const video = cameraVideo(parts);
    const filmed = await puppeteer.launch({
      executablePath: process.env.VEILSCRIPT_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      args: [...chromiumArgs,
             "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-video-capture=${video}`],
    });
    try {
      const page = await filmed.newPage();
      await page.goto(pageUrl + "#en");
      await setControls(page, { text: "the old text", encoding: letters });
      await openReadBox(page);
      await page.evaluate(() => {
        window.testNotes = [];
        const note = document.getElementById("qrReadNote");
        new MutationObserver(() => window.testNotes.push(note.textContent))
          .observe(note, { childList: true, characterData: true, subtree: true });
      });
      await page.waitForFunction(() => !document.getElementById("qrReadBox").open, { timeout: 30000 });
      await page.waitForFunction(() => document.getElementById("txtText").value !== "the old text" ||
                                 document.getElementById("messageBox").open);
      assert.equal(await messageText(page), null);
      assert.equal(await textValue(page), pairCode);
      const notes = await page.evaluate(() => window.testNotes);
      assert.ok(notes.some((note) => /^Part [12] of 2 read: read part [12] too\.$/.test(note)), JSON.stringify(notes));
      assert.equal(await page.evaluate(() => document.getElementById("qrCamera").srcObject), null, "the camera is let go");
    } finally {
      await filmed.close();
    }
  });

  const sequences = [
    { name: "opened, closed and opened again while the browser asks, then closed", steps: ["open", "close", "open", "answer", "close"] },
    { name: "closed while the browser asks", steps: ["open", "close", "answer"] },
    { name: "opened three times before the answers, then closed", steps: ["open", "close", "open", "close", "open", "answer", "close"] },
  ];
  for (const { name, steps } of sequences) {
    test(`no camera track stays live: ${name}`, async () => {
      const page = await heldCameraPage();
      try {
        for (const step of steps) {
          if (step === "open") await openReadBox(page);
          if (step === "close") await closeReadBox(page);
          if (step === "answer") {
            await page.evaluate(() => window.testAnswer());
            // The page's own work after the answer: the stream given to the video, or stopped.
            await new Promise((resolve) => setTimeout(resolve, 300));
          }
        }
        assert.ok(await page.evaluate(() => window.testStreams.length) > 0, "the camera was granted");
        await page.waitForFunction(() => window.testLiveTracks() === 0, { timeout: 5000 }).catch(() => {});
        assert.equal(await page.evaluate(() => window.testLiveTracks()), 0);
      } finally {
        await page.close();
      }
    });
  }
});
