// The page in headless Chromium, driven as a user would: every command through its button,
// checked against the command-line tool in both directions.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, it as baseIt } from "node:test";
import {
  alphabets, clickCommand, cli, launchBrowser, methods, openPage, pagePath, pageUrl, repositoryRoot, runCommand, setControls,
  textValue,
} from "./browser.mjs";
import { execFileSync } from "node:child_process";
import { statSync } from "node:fs";

// A key derivation takes seconds under load; no test here is about time.
const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);

let browser;
let opened = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function open(options) {
  const session = await openPage(browser, options);
  opened.push(session);
  return session;
}

// Every page of every test: nothing fetched (the page file itself and the worker made from its
// own text are the only loads), and nothing complained about on the console.
afterEach(async () => {
  for (const { context, record } of opened) {
    const foreign = record.requests.filter((url) => !url.startsWith(pageUrl.split("#")[0]) && !url.startsWith("blob:"));
    assert.deepEqual(foreign, [], "requests beyond the page itself");
    assert.deepEqual(record.problems, [], "console errors or warnings");
    await context.close();
  }
  opened = [];
});

const kSwedishText = "Smörgås på bänken\nÅke, Öland: 50 % rabatt!\n\n\tslut ×÷©";
const asWindowText = (text) => text.replace(/\n/g, "\r\n");

async function messageBoxShown(page) {
  await page.waitForSelector("#messageBox[open]");
  return page.evaluate(() => ({
    caption: document.getElementById("messageCaption").textContent,
    text: document.getElementById("messageText").textContent,
    kind: document.getElementById("messageBox").className,
  }));
}

async function closeMessageBox(page) {
  await page.click("#messageOk");
  await page.waitForSelector("#messageBox:not([open])");
}

const statusText = (page) => page.$eval("#lblStatus", (element) => element.textContent);
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");

describe("loading", () => {
  it("opens from file:// with no request and no console error, title and captions in English", async () => {
    const { page, record } = await open({ languages: ["en-GB"] });
    assert.equal(await page.title(), "Veilscript 3.50");
    assert.equal(await page.$eval("#caption", (e) => e.textContent), "Veilscript 3.50");
    await setControls(page, { text: "abc", encoding: 0 });
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), "616263");
    assert.ok(record.requests.some((url) => url.startsWith("blob:")), "the worker was started");
  });

  // 1.5 MB with the QR reader, and 710 KB more for the password-strength estimate's dictionary and
  // word lists.
  it("is one file under 2246 KB", () => {
    assert.ok(statSync(pagePath).size < (1536 + 710) * 1024, `${statSync(pagePath).size} bytes`);
  });

  it("carries a policy that allows no network use", async () => {
    const { page } = await open();
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (e) => e.content);
    assert.match(policy, /default-src 'none'/);
    assert.doesNotMatch(policy, /connect-src|https?:|\*/);
    // A fetch from the page is refused by the policy before it leaves the browser.
    const outcome = await page.evaluate(() => fetch("https://example.org/").then(() => "fetched", () => "refused"));
    assert.equal(outcome, "refused");
    opened.at(-1).record.problems.length = 0;  // the refusal itself is reported on the console
  });
});

describe("round trips", () => {
  for (let encoding = 0; encoding < 3; ++encoding) {
    it(`plain ${alphabets[encoding]} and back`, async () => {
      const { page } = await open({ hash: "#en" });
      await setControls(page, { text: kSwedishText, encoding });
      await runCommand(page, "btnEncodeEncrypt");
      const code = await textValue(page);
      assert.equal(code.length, 2 * asWindowText(kSwedishText).length);
      assert.equal(await focusedId(page), "btnEncodeEncrypt");
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await textValue(page), kSwedishText);
      assert.equal(await focusedId(page), "btnDecodeDecrypt");
    });
  }

  for (let method = 0; method < 5; ++method) {
    it(`${methods[method]} in every alphabet, codes differ each time and decrypt`, async () => {
      const { page } = await open({ hash: "#en" });
      for (let encoding = 0; encoding < 3; ++encoding) {
        await setControls(page, { text: kSwedishText, password: "lösen ord", encoding, encryption: method });
        await runCommand(page, "btnEncodeEncrypt");
        const code = await textValue(page);
        const blocks = method < 2 ? 16 : 8;
        const textBytes = asWindowText(kSwedishText).length;
        assert.equal(code.length, 2 * blocks * (Math.floor(textBytes / blocks) + 2), `${alphabets[encoding]}`);
        await runCommand(page, "btnDecodeDecrypt");
        assert.equal(await textValue(page), kSwedishText, `${alphabets[encoding]}`);
        await setControls(page, { text: kSwedishText });
        await runCommand(page, "btnEncodeEncrypt");
        assert.notEqual(await textValue(page), code, "a fresh IV makes another code");
      }
    });
  }
});

describe("the command-line tool", () => {
  const cases = [
    { method: 0, encoding: 1 }, { method: 1, encoding: 0 }, { method: 2, encoding: 2 },
    { method: 3, encoding: 1 }, { method: 4, encoding: 0 },
  ];
  for (const { method, encoding } of cases) {
    it(`${methods[method]}/${alphabets[encoding]}: tool codes decrypt in the page and page codes in the tool`, async () => {
      const password = "Blåbärssylt 42";
      const { page } = await open({ hash: "#sv" });
      const toolCode = cli("encode", { alphabet: encoding, method, password, input: kSwedishText }).trim();
      await setControls(page, { text: toolCode, password, encoding, encryption: method });
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await textValue(page), kSwedishText);

      await setControls(page, { text: kSwedishText });
      await runCommand(page, "btnEncodeEncrypt");
      const pageCode = await textValue(page);
      assert.equal(cli("decode", { alphabet: encoding, method, password, input: pageCode }), kSwedishText);
      assert.equal(cli("decode", { alphabet: encoding, method, password, input: pageCode, raw: true }),
                   asWindowText(kSwedishText), "typed line breaks were encrypted as CR LF");
    });
  }
});

describe("messages", () => {
  const cases = [
    { language: "en", caption: "Error", notAnsi: "This program is only compatible with ANSI chars.",
      inText: "The text has U+20AC at line 1, column 8.", inPassword: "The password has a character above U+00FF in column 6.",
      illegal: "The text contains illegal characters for this encoding.", illegalPlace: "The first is “0” (U+0030) at line 1, column 5.",
      key: "Creating key..." },
    { language: "sv", caption: "Fel", notAnsi: "Programmet är endast kompatibelt med ANSI-tecken.",
      inText: "Texten har U+20AC på rad 1, kolumn 8.", inPassword: "Lösenordet har ett tecken över U+00FF i kolumn 6.",
      illegal: "Texten innehåller otillåtna tecken för denna kodning.", illegalPlace: "Det första är ”0” (U+0030) på rad 1, kolumn 5.",
      key: "Skapar nyckel..." },
  ];
  for (const expected of cases) {
    it(`characters above U+00FF are refused and change nothing (${expected.language})`, async () => {
      const { page } = await open({ hash: `#${expected.language}` });
      for (const [values, place] of [[{ text: "pris 5 €", password: "" }, expected.inText],
                                     [{ text: "pris 5 kr", password: "lösen€" }, expected.inPassword]]) {
        await setControls(page, values);
        await clickCommand(page, "btnEncodeEncrypt");
        assert.deepEqual(await messageBoxShown(page),
                         { caption: expected.caption, text: `${expected.notAnsi} ${place}`, kind: "error" });
        assert.equal(await page.$eval("#txtText", (e) => e.disabled), false, "nothing is locked");
        await closeMessageBox(page);
        assert.equal(await textValue(page), values.text);
      }
    });

    it(`a code outside the alphabet is refused after the key is made (${expected.language})`, async () => {
      const { page } = await open({ hash: `#${expected.language}` });
      await setControls(page, { text: "GHJK0", password: "x", encoding: 1, encryption: 0 });
      const statuses = [];
      await page.exposeFunction("noteStatus", (text) => statuses.push(text));
      await page.evaluate(() => new MutationObserver(() => window.noteStatus(document.getElementById("lblStatus").textContent))
        .observe(document.getElementById("lblStatus"), { childList: true, characterData: true, subtree: true }));
      const ended = page.evaluate(() => new Promise((resolve) =>
        document.addEventListener("veilscript-command-end", resolve, { once: true })));
      await clickCommand(page, "btnDecodeDecrypt");
      assert.deepEqual(await messageBoxShown(page),
                       { caption: expected.caption, text: `${expected.illegal} ${expected.illegalPlace}`, kind: "error" });
      assert.equal(await statusText(page), "");
      await closeMessageBox(page);
      await ended;
      assert.deepEqual(statuses, [expected.key, ""], "the key was made first");
      assert.equal(await textValue(page), "GHJK0");
      assert.equal(await focusedId(page), "btnDecodeDecrypt");
      assert.equal(await page.$eval("#cbEncryption", (e) => e.disabled), false);
    });
  }

  it("About names the author in a box captioned with the title", async () => {
    const { page } = await open({ hash: "#sv" });
    await page.keyboard.press("F1");
    const box = await messageBoxShown(page);
    assert.equal(box.caption, "Om Gömskrift 3.50");
    assert.match(box.text, /^Skapat av .+ \(.+\)$/);
    assert.equal(box.kind, "info");
    await closeMessageBox(page);
    await page.click("#mnuMainHelp");
    await page.click("#mnuMainHelpAbout");
    assert.equal((await messageBoxShown(page)).caption, "Om Gömskrift 3.50");
    await closeMessageBox(page);
  });
});

describe("about", () => {
  // The commit the page must name, worked out here as a user would from the repository.
  function expectedCommit() {
    const git = (...args) => execFileSync("git", args, { cwd: repositoryRoot, encoding: "utf8" });
    try {
      const modified = git("status", "--porcelain", "--untracked-files=no") !== "";
      return git("rev-parse", "HEAD").slice(0, 7) + (modified ? "-modified" : "");
    } catch {
      return null;
    }
  }

  const cases = [
    { hash: "#sv", expected: (commit) => "Sidan fungerar utan nätverk och skickar ingenting någonstans. " +
                                         `Version 3.50, byggd från incheckning ${commit.replace(/-modified$/, "-ändrad")}. ` +
                                         "QR-koder görs med qrcode-generator (Kazuhiko Arase, MIT-licens) och läses med zxing-cpp " +
                                         "(Apache-licens 2.0) genom zxing-wasm (Ze-Zheng Wu, MIT-licens); licenstexterna finns i sidans källa. " +
                                         "Lösenordens styrka: zxcvbn-c (MIT) med dess ordlistor och Viggo Kanns svenska " +
                                         "synonymlexikon; lösenfraser: EFF:s stora ordlista (CC BY 3.0) och samma synonymlexikon." },
    { hash: "#en", expected: (commit) => "This page works offline and sends nothing anywhere. " +
                                         `Version 3.50, built from commit ${commit}. ` +
                                         "QR codes are made with qrcode-generator (Kazuhiko Arase, MIT licence) and read with zxing-cpp " +
                                         "(Apache License 2.0) through zxing-wasm (Ze-Zheng Wu, MIT licence); their licence texts are in the page's source. " +
                                         "Password strength: zxcvbn-c (MIT) with its word lists and Viggo Kann's Swedish " +
                                         "thesaurus; passphrases: EFF's large word list (CC BY 3.0) and the same thesaurus." },
  ];
  for (const { hash, expected } of cases) {
    it(`${hash}: says the page works offline and sends nothing, with the version and the commit`, async () => {
      const { page } = await open({ hash });
      await page.keyboard.press("F1");
      await messageBoxShown(page);
      const note = await page.$eval("#messageNote", (e) => ({ text: e.textContent, shown: e.checkVisibility() }));
      assert.equal(note.shown, true);
      const commit = expectedCommit();
      if (commit === null) {
        assert.match(note.text, /(incheckning|commit) ([0-9a-f]{7}|unknown)\. QR-/);
      } else {
        assert.equal(note.text, expected(commit));
      }
      await closeMessageBox(page);
      // The other boxes carry no such line.
      await setControls(page, { text: "x", encoding: 0 });
      await clickCommand(page, "btnDecodeDecrypt");
      await messageBoxShown(page);
      assert.equal(await page.$eval("#messageNote", (e) => e.checkVisibility()), false);
      await closeMessageBox(page);
    });
  }
});

describe("language", () => {
  const cases = [
    { languages: ["sv-SE", "en"], hash: "", swedish: true },
    { languages: ["sv"], hash: "", swedish: true },
    { languages: ["sv-FI", "sv-SE"], hash: "", swedish: false },
    { languages: ["en-US", "sv-SE"], hash: "", swedish: false },
    { languages: ["de-DE"], hash: "", swedish: false },
    { languages: ["sv-SE"], hash: "#en", swedish: false },
    { languages: ["en-US"], hash: "#sv", swedish: true },
    { languages: ["en-US"], hash: "#SV", swedish: true },
    { languages: ["en-US"], hash: "#sv2", swedish: false },
  ];
  for (const { languages, hash, swedish } of cases) {
    it(`${languages.join(",")} ${hash || "(no switch)"}: ${swedish ? "Swedish" : "English"}`, async () => {
      const { page } = await open({ languages, hash });
      const texts = await page.evaluate(() => ({
        title: document.title,
        password: document.getElementById("lblPassword").textContent,
        file: document.getElementById("mnuMainFile").textContent,
        help: document.getElementById("mnuMainHelp").textContent,
        about: document.querySelector("#mnuMainHelpAbout .label").textContent,
        quit: document.querySelector("#mnuMainFileQuit .label").textContent,
        encode: document.querySelector("#btnEncodeEncrypt .caption-text").textContent,
        decode: document.querySelector("#btnDecodeDecrypt .caption-text").textContent,
      }));
      assert.deepEqual(texts, swedish
        ? { title: "Gömskrift 3.50", password: "Lösenord:", file: "Arkiv", help: "Hjälp", about: "Om...",
            quit: "Avsluta!", encode: "Koda!", decode: "Avkoda!" }
        : { title: "Veilscript 3.50", password: "Password:", file: "File", help: "Help", about: "About...",
            quit: "Quit!", encode: "Encode!", decode: "Decode!" });
    });
  }

  it("switches when the address's ending changes, and the captions follow the password", async () => {
    const { page } = await open({ languages: ["en-US"] });
    await setControls(page, { password: "p" });
    const captions = () => page.$$eval("button .caption-text", (list) => list.map((e) => e.textContent));
    assert.deepEqual(await captions(), ["Encrypt!", "Decrypt!"]);
    assert.equal(await page.$eval("#cbEncryption", (e) => e.disabled), false);
    await page.evaluate(() => { location.hash = "#sv"; });
    await page.waitForFunction(() => document.title === "Gömskrift 3.50");
    assert.deepEqual(await captions(), ["Kryptera!", "Dekryptera!"]);
    await setControls(page, { password: "" });
    assert.deepEqual(await captions(), ["Koda!", "Avkoda!"]);
    assert.equal(await page.$eval("#cbEncryption", (e) => e.disabled), true);
  });
});

describe("text fidelity", () => {
  it("a decoded text with lone CR, lone LF, tabs, U+00A0 and NUL encodes to the same code", async () => {
    const { page } = await open({ hash: "#en" });
    const exact = "a\rb\nc\r\nd\te\u00a0f\u0000g\r";
    const bytes = [...exact].map((c) => c.charCodeAt(0).toString(16).padStart(2, "0").toUpperCase()).join("");
    await setControls(page, { text: bytes, encoding: 0 });
    await runCommand(page, "btnDecodeDecrypt");
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), bytes);
  });

  it("with a password too: a decoded text goes into the envelope exactly", async () => {
    const { page } = await open({ hash: "#en" });
    const exact = "x\ry\u0000z\n";
    const hex = [...exact].map((c) => c.charCodeAt(0).toString(16).padStart(2, "0")).join("");
    await setControls(page, { text: hex, encoding: 0 });
    await runCommand(page, "btnDecodeDecrypt");
    await setControls(page, { password: "p", encryption: 1 });  // the password box leaves the text alone
    await runCommand(page, "btnEncodeEncrypt");
    const code = await textValue(page);
    assert.equal(cli("decode", { alphabet: 0, method: 1, password: "p", input: code, raw: true }), exact);
  });

  it("typed line breaks count as CR LF, and an edit drops the kept text", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { encoding: 0 });
    await page.click("#txtText");
    await page.keyboard.type("a");
    await page.keyboard.press("Enter");
    await page.keyboard.type("b");
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), "610D0A62");
    await setControls(page, { text: "610D62" });
    await runCommand(page, "btnDecodeDecrypt");  // a lone CR, shown by the browser as a line break
    await page.click("#txtText");
    await page.keyboard.press("End");
    await page.keyboard.type("c");
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), "610D0A6263", "after the edit the shown text counts");
  });

  it("codes pasted with blanks, tabs and line breaks decode", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: kSwedishText, password: "pw", encoding: 1, encryption: 3 });
    await runCommand(page, "btnEncodeEncrypt");
    const code = await textValue(page);
    const wrapped = " " + code.match(/.{1,10}/g).join("\r\n\t") + " \n";
    await setControls(page, { text: wrapped.toLowerCase() });
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), kSwedishText);
  });
});

describe("long codes", () => {
  // Plain hex of a text of 12 000 bytes: a code of 24 000 symbols, long enough to be shown in
  // paragraphs, and one whose exact form is known.
  const longText = (kSwedishText + "\n").repeat(200);
  const hexOf = (text) =>
    [...asWindowText(text)].map((c) => c.charCodeAt(0).toString(16).padStart(2, "0").toUpperCase()).join("");

  // What a copy or cut by the keyboard put on the clipboard, and whether the page replaced the
  // browser's own text.
  async function keyboardClipboard(page, command) {
    const result = page.evaluate((kind) => new Promise((resolve) => {
      window.addEventListener(kind, (event) => resolve({
        text: event.clipboardData.getData("text/plain"), replaced: event.defaultPrevented,
      }), { once: true });
    }), command.toLowerCase());
    await page.focus("#txtText");
    await page.keyboard.press("KeyC", { commands: [command] });
    return result;
  }

  const select = (page, start, end) =>
    page.evaluate((start, end) => document.getElementById("txtText").setSelectionRange(start, end), start, end);

  // Paragraphs end on whole lines when the box needs as many lines for them as for the code in
  // one paragraph.
  const lineCounts = (page) => page.evaluate(() => {
    const box = document.getElementById("txtText");
    const probe = box.cloneNode();
    probe.removeAttribute("id");
    box.after(probe);
    const heightOf = (text) => {
      probe.value = text;
      return probe.scrollHeight;
    };
    const counts = { inPieces: heightOf(box.value), inOne: heightOf(box.value.replace(/\n/g, "")) };
    probe.remove();
    return counts;
  });

  async function showLongCode(page) {
    await setControls(page, { text: longText, encoding: 0 });
    await runCommand(page, "btnEncodeEncrypt");
    return textValue(page);
  }

  it("is shown in paragraphs of whole lines, and read and copied without the display breaks", async () => {
    const { page } = await open({ hash: "#en" });
    const shown = await showLongCode(page);
    const pieces = shown.split("\n");
    assert.ok(pieces.length > 2, "shown in paragraphs");
    assert.equal(pieces.join(""), hexOf(longText));
    assert.ok(pieces.slice(0, -1).every((piece) => piece.length === pieces[0].length));
    const counts = await lineCounts(page);
    assert.equal(counts.inPieces, counts.inOne);

    await select(page, 0, shown.length);
    assert.deepEqual(await keyboardClipboard(page, "Copy"), { text: hexOf(longText), replaced: true });
    const across = pieces[0].length - 5;  // a part that spans the first display break
    await select(page, across, across + 20);
    assert.deepEqual(await keyboardClipboard(page, "Copy"),
                     { text: hexOf(longText).slice(across, across + 19), replaced: true });
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), longText);
  });

  it("follows the box's width, and a cut takes the part without breaks and leaves the rest to decode", async () => {
    const { page } = await open({ hash: "#en", width: 1280 });
    const wide = (await showLongCode(page)).indexOf("\n");
    await page.setViewport({ width: 360, height: 740 });
    await page.waitForFunction((wide) => document.getElementById("txtText").value.indexOf("\n") !== wide, {}, wide);
    const counts = await lineCounts(page);
    assert.equal(counts.inPieces, counts.inOne);

    // Cut whole bytes from just before the first break, so that the rest is still a code.
    const shown = await textValue(page);
    const start = shown.indexOf("\n") - 4;
    await select(page, start, start + 9);
    assert.deepEqual(await keyboardClipboard(page, "Cut"), { text: hexOf(longText).slice(start, start + 8), replaced: true });
    assert.equal(await textValue(page), shown.slice(0, start) + shown.slice(start + 9));
    await runCommand(page, "btnDecodeDecrypt");  // the edited box: its breaks count as blanks
    const expected = asWindowText(longText);
    assert.equal(await textValue(page), (expected.slice(0, start / 2) + expected.slice(start / 2 + 4)).replace(/\r\n/g, "\n"));
  });

  it("a whole decoded text is copied exactly, lone CR and NUL included", async () => {
    const { page } = await open({ hash: "#en" });
    const exact = "a\rb\u0000c\n";
    await setControls(page, { text: "610D6200630A", encoding: 0 });
    await runCommand(page, "btnDecodeDecrypt");
    await select(page, 0, (await textValue(page)).length);
    assert.deepEqual(await keyboardClipboard(page, "Copy"), { text: exact, replaced: true });
    await select(page, 0, 2);
    assert.equal((await keyboardClipboard(page, "Copy")).replaced, false, "a part is the browser's to copy");
  });

  describe("edited", () => {
    // The box's value as the user sees it, and where its display breaks are.
    const breaksOf = (shown) => [...shown.matchAll(/\n/g)].map((match) => match.index);
    // Where an offset in the shown value falls in the code.
    const inCode = (breaks, offset) => offset - breaks.filter((at) => at < offset).length;
    const insertedAt = (code, at, text) => code.slice(0, at) + text + code.slice(at);
    const removedAt = (code, from, to) => code.slice(0, from) + code.slice(to);

    async function caretAt(page, start, end = start) {
      await page.focus("#txtText");
      await select(page, start, end);
    }

    async function press(page, key, modifiers = []) {
      for (const modifier of modifiers) await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
    }

    // Copied from another field, as a user puts a text on the clipboard.
    async function putOnClipboard(page, text) {
      await page.evaluate((text) => {
        const source = document.createElement("textarea");
        source.id = "clipboardSource";
        source.value = text;
        document.body.append(source);
        source.focus();
        source.select();
      }, text);
      await page.keyboard.press("KeyC", { commands: ["Copy"] });
      await page.evaluate(() => document.getElementById("clipboardSource").remove());
    }

    async function paste(page, text, start) {
      await putOnClipboard(page, text);
      await caretAt(page, start);
      await page.keyboard.press("KeyV", { commands: ["Paste"] });
    }

    // Presses a key until the box shows `value`, as a user repeats Undo until the text is back
    // (at least once: an edit may leave the value as it was).
    async function pressUntilShown(page, key, modifiers, value) {
      await press(page, key, modifiers);
      for (let presses = 1; presses < 4 && (await textValue(page)) !== value; ++presses) {
        await press(page, key, modifiers);
      }
      assert.equal(await textValue(page), value, `${modifiers.join("+")}+${key} brought the value back`);
    }

    const undo = (page, value) => pressUntilShown(page, "KeyZ", ["Control"], value);
    const redo = (page, value) => pressUntilShown(page, "KeyZ", ["Control", "Shift"], value);

    // What the box reads, seen through Encode (plain hex) and the command-line tool.
    async function readThroughEncode(page) {
      await setControls(page, { encoding: 0 });
      await runCommand(page, "btnEncodeEncrypt");
      return cli("decode", { alphabet: 0, input: await textValue(page), raw: true });
    }

    // Equal texts; of unequal ones, where they part (a code is too long to show whole).
    function sameText(actual, expected, label) {
      if (actual !== expected) {
        let at = 0;
        while (actual[at] === expected[at]) ++at;
        const around = (text) => JSON.stringify(text.slice(Math.max(0, at - 8), at + 8));
        assert.fail(`${label}: ${actual.length} characters for ${expected.length}, parting at ${at}: ` +
                    `${around(actual)} for ${around(expected)}`);
      }
    }

    // A copy of the whole box and of a part across its last display break, which the edits here
    // leave alone: the user's own breaks as the browser copies them (LF), display breaks left out.
    async function checkCopies(page, expected, label) {
      const shown = await textValue(page);
      await select(page, 0, shown.length);
      sameText((await keyboardClipboard(page, "Copy")).text, expected.replace(/\r\n/g, "\n"), `${label}, the whole box`);
      const at = shown.lastIndexOf("\n");
      await select(page, at - 3, at + 4);
      sameText((await keyboardClipboard(page, "Copy")).text, shown.slice(at - 3, at) + shown.slice(at + 1, at + 4),
               `${label}, a part across a display break`);
    }

    // Each edit acts on the long code shown in pieces (`breaks` in `shown`) and gives the text the
    // box must read then, from the code without breaks.
    const edits = [
      {
        name: "a symbol typed in the middle of a piece",
        act: async (page, breaks) => { await caretAt(page, breaks[0] + 101); await page.keyboard.type("F"); },
        read: (code, breaks) => insertedAt(code, inCode(breaks, breaks[0] + 101), "F"),
      },
      {
        name: "a symbol deleted",
        act: async (page, breaks) => { await caretAt(page, breaks[0] + 101); await page.keyboard.press("Delete"); },
        read: (code, breaks) => removedAt(code, inCode(breaks, breaks[0] + 101), inCode(breaks, breaks[0] + 102)),
      },
      {
        name: "Backspace right after a display break, twice, deleting across it",
        act: async (page, breaks) => {
          await caretAt(page, breaks[1] + 1);
          await page.keyboard.press("Backspace");
          await page.keyboard.press("Backspace");
        },
        read: (code, breaks) => removedAt(code, inCode(breaks, breaks[1]) - 1, inCode(breaks, breaks[1])),
      },
      {
        name: "Enter typed where a display break was removed",
        act: async (page, breaks) => {
          await caretAt(page, breaks[1] + 1);
          await page.keyboard.press("Backspace");
          await page.keyboard.press("Enter");
        },
        read: (code, breaks) => insertedAt(code, inCode(breaks, breaks[1]), "\r\n"),
      },
      {
        name: "a short text with a line break pasted",
        act: (page, breaks) => paste(page, "ab\ncd", breaks[0] + 101),
        read: (code, breaks) => insertedAt(code, inCode(breaks, breaks[0] + 101), "ab\r\ncd"),
      },
      {
        name: "a text that begins with a line break pasted right before a display break",
        act: (page, breaks) => paste(page, "\nab", breaks[0]),
        read: (code, breaks) => insertedAt(code, inCode(breaks, breaks[0]), "\r\nab"),
      },
      {
        name: "most of the code, across many display breaks, replaced by a typed symbol",
        act: async (page, breaks) => { await caretAt(page, 0, breaks.at(-2) + 1); await page.keyboard.type("F"); },
        read: (code, breaks) => `F${code.slice(inCode(breaks, breaks.at(-2) + 1))}`,
      },
      {
        name: "a part across a display break cut",
        act: async (page, breaks) => {
          await select(page, breaks[1] - 6, breaks[1] + 7);
          const cut = await keyboardClipboard(page, "Cut");
          assert.equal(cut.text.length, 12, "the cut part without its display break");
        },
        read: (code, breaks) => removedAt(code, inCode(breaks, breaks[1]) - 6, inCode(breaks, breaks[1]) + 6),
      },
    ];

    for (const { name, act, read } of edits) {
      it(`${name}: read and copied without display breaks, also after Undo and Redo`, async () => {
        const { page } = await open({ hash: "#en" });
        const code = hexOf(longText);
        const shown = await showLongCode(page);
        const breaks = breaksOf(shown);
        assert.ok(breaks.length > 3, "the code is shown in pieces");
        const expected = read(code, breaks);

        await act(page, breaks);
        const edited = await textValue(page);
        await checkCopies(page, expected, "edited");
        sameText(await readThroughEncode(page), expected, "edited");

        await showLongCode(page);
        await act(page, breaks);
        await undo(page, shown);
        await checkCopies(page, code, "after Undo");
        sameText(await readThroughEncode(page), code, "after Undo, Encode gives the code's code again");

        await showLongCode(page);
        await act(page, breaks);
        await undo(page, shown);
        await redo(page, edited);
        await checkCopies(page, expected, "after Redo");
        sameText(await readThroughEncode(page), expected, "after Redo");
      });
    }

    it("edits that are undo steps of their own, undone one by one and redone", async () => {
      const { page } = await open({ hash: "#en" });
      const code = hexOf(longText);
      const shown = await showLongCode(page);
      const breaks = breaksOf(shown);
      // From the end towards the start, so that each edit leaves the places of the next alone.
      for (const at of [breaks[3] + 1, breaks[1] + 1]) {
        await caretAt(page, at);
        await page.keyboard.press("Backspace");
      }
      await caretAt(page, breaks[0] + 50);
      await page.keyboard.type("A");
      const edited = await textValue(page);
      const expected = insertedAt(code, inCode(breaks, breaks[0] + 50), "A");
      await checkCopies(page, expected, "edited");
      await undo(page, shown);
      await checkCopies(page, code, "all undone");
      await redo(page, edited);
      await checkCopies(page, expected, "all redone");
      sameText(await readThroughEncode(page), expected, "all redone");
    });

    it("a display break deleted, the deletion undone and redone, then Enter typed there", async () => {
      const { page } = await open({ hash: "#en" });
      const code = hexOf(longText);
      const shown = await showLongCode(page);
      const breaks = breaksOf(shown);
      await caretAt(page, breaks[2] + 1);
      await page.keyboard.press("Backspace");
      const joined = await textValue(page);
      await undo(page, shown);
      await redo(page, joined);
      await caretAt(page, breaks[2]);
      await page.keyboard.press("Enter");
      assert.equal(await textValue(page), shown, "the box shows what it showed before the edits");
      await checkCopies(page, insertedAt(code, inCode(breaks, breaks[2]), "\r\n"), "a typed break");
      sameText(await readThroughEncode(page), insertedAt(code, inCode(breaks, breaks[2]), "\r\n"), "a typed break");
    });
  });
});

describe("remembered choices", () => {
  const cases = [
    { stored: { Encoding: "2", Encryption: "4" }, encoding: 2, encryption: 4 },
    { stored: { Encoding: "0x2", Encryption: "$3" }, encoding: 2, encryption: 3 },
    { stored: { Encoding: "0X0", Encryption: " +2" }, encoding: 0, encryption: 2 },
    { stored: { Encoding: "x2", Encryption: "X0" }, encoding: 2, encryption: 0 },
    { stored: { Encoding: "3", Encryption: "-1" }, encoding: -1, encryption: -1 },
    { stored: { Encoding: "abc", Encryption: "2.0" }, encoding: 1, encryption: 1 },
    { stored: { Encoding: "0x", Encryption: "2147483648" }, encoding: 1, encryption: 1 },
    { stored: { Encoding: "", Encryption: "$FFFFFFFF" }, encoding: 1, encryption: -1 },
    { stored: {}, encoding: 1, encryption: 1 },
  ];
  for (const { stored, encoding, encryption } of cases) {
    it(`stored ${JSON.stringify(stored)} selects ${encoding}, ${encryption}`, async () => {
      const { page } = await open();
      // The page writes its choices when it goes away, so the stored values go in after that.
      await page.evaluate((values) => window.addEventListener("pagehide", () => {
        localStorage.clear();
        for (const [key, value] of Object.entries(values)) localStorage.setItem(`veilscript.Main.${key}`, value);
      }), stored);
      await page.reload();
      const selected = await page.evaluate(() => [document.getElementById("cbEncoding").selectedIndex,
                                                   document.getElementById("cbEncryption").selectedIndex]);
      assert.deepEqual(selected, [encoding, encryption]);
    });
  }

  it("a choice survives a reload; the list stays disabled without a password; no selection writes -1", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { password: "p", encryption: 4, encoding: 0 });
    await setControls(page, { password: "" });
    await page.reload();
    assert.deepEqual(await page.evaluate(() => [document.getElementById("cbEncoding").selectedIndex,
      document.getElementById("cbEncryption").selectedIndex, document.getElementById("cbEncryption").disabled]),
    [0, 4, true]);
    await page.evaluate(() => window.addEventListener("pagehide", () => localStorage.setItem("veilscript.Main.Encoding", "7")));
    await page.reload();
    assert.equal(await page.$eval("#cbEncoding", (e) => e.selectedIndex), -1);
    await page.reload();
    assert.equal(await page.evaluate(() => localStorage.getItem("veilscript.Main.Encoding")), "-1");
  });

  it("without an encoding selected the commands leave the text as it is", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: "abc", encoding: -1 });
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), "abc");
    assert.equal(await focusedId(page), "btnEncodeEncrypt");
  });
});

describe("Blowfish warning", () => {
  const warning = "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.";

  it("follows the method and the password, in amber, and comes back after every Blowfish command", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { encryption: 2 });
    assert.equal(await statusText(page), "", "no password, no warning");
    await setControls(page, { password: "p" });
    assert.equal(await statusText(page), warning);
    await setControls(page, { encryption: 0 });
    assert.equal(await statusText(page), "");
    await setControls(page, { encryption: 4 });
    assert.equal(await statusText(page), warning);
    await setControls(page, { text: "hemlis" });
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await statusText(page), warning);
    assert.equal(await page.$eval("#lblStatus", (element) => element.classList.contains("warning")), true,
      "in amber, as in the window");
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await statusText(page), warning, "the line follows the choices, as in the window");
    assert.equal(await textValue(page), "hemlis");
    await setControls(page, { encryption: 1 });
    assert.equal(await page.$eval("#lblStatus", (element) => element.classList.contains("warning")), false);
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await statusText(page), "");
    await page.evaluate(() => { location.hash = "#sv"; });
    await setControls(page, { encryption: 3 });
    assert.equal(await statusText(page),
      "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.");
  });
});

describe("working in a worker", () => {
  it("locks the window and shows the status while the key is made; a second click starts nothing", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: "once", password: "p", encoding: 0, encryption: 4 });
    const ended = page.evaluate(() => new Promise((resolve) =>
      document.addEventListener("veilscript-command-end", resolve, { once: true })));
    await page.evaluate(() => {
      const button = document.getElementById("btnEncodeEncrypt");
      button.click();
      button.click();
    });
    await page.waitForFunction(() => document.getElementById("lblStatus").textContent === "Creating key...");
    // The page answers while the worker derives the key.
    const during = await page.evaluate(() => ({
      busy: document.body.classList.contains("busy"),
      locked: ["txtPassword", "btnShowPassword", "cbEncoding", "cbEncryption", "btnEncodeEncrypt",
               "btnDecodeDecrypt"].map((id) => document.getElementById(id).disabled),
    }));
    assert.deepEqual(during, { busy: true, locked: [true, true, true, true, true, true] });
    // The text box is locked without being disabled (which would lay out its text again): it
    // is named disabled, Tab passes it by, and nothing typed, pasted, cut or undone changes it.
    const box = await page.accessibility.snapshot({ root: await page.$("#txtText"), interestingOnly: false });
    assert.equal(box.disabled, true, "announced as disabled");
    await page.focus("#txtPassword");  // disabled: the focus stays where it was
    await page.evaluate(() => document.getElementById("txtText").focus());
    await page.keyboard.type("typed");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Backspace");
    for (const command of ["SelectAll", "Cut", "Paste", "Undo"]) {
      await page.keyboard.press("KeyX", { commands: [command] });
    }
    assert.equal(await textValue(page), "once", "the text while locked");
    assert.equal(await page.$eval("#txtText", (e) => e.tabIndex), -1);
    await clickCommand(page, "btnDecodeDecrypt");
    await ended;
    const code = await textValue(page);
    assert.equal(code.length, 2 * 16, "one encryption of four bytes");
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), "once");
  });

  it("keeps the password out of storage and the address", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: "t", password: "SecretWord", encoding: 1, encryption: 1 });
    await runCommand(page, "btnEncodeEncrypt");
    const kept = await page.evaluate(() => JSON.stringify({ ...localStorage }) + location.href + document.cookie);
    assert.doesNotMatch(kept, /SecretWord/);
  });
});

describe("keyboard and size", () => {
  it("tabs through the controls in the window's order and Ctrl+A selects all text only", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: "line one\nline two", password: "p" });
    await page.focus("#txtText");
    const order = [await focusedId(page)];
    for (let k = 0; k < 7; ++k) {
      await page.keyboard.press("Tab");
      order.push(await focusedId(page));
    }
    // The page's QR code button stands beside Undo and Redo (disabled here), in the status row.
    assert.deepEqual(order, ["txtText", "txtPassword", "btnShowPassword", "cbEncoding", "cbEncryption", "btnQrCode",
                             "btnEncodeEncrypt", "btnDecodeDecrypt"]);
    const selection = () => page.$eval("#txtText", (e) => [e.selectionStart, e.selectionEnd]);
    await page.focus("#txtText");
    await page.evaluate(() => document.getElementById("txtText").setSelectionRange(3, 3));
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("KeyA");
    await page.keyboard.up("Shift");
    assert.deepEqual(await selection(), [3, 3], "Ctrl+Shift+A selects nothing");
    await page.keyboard.press("KeyA");
    await page.keyboard.up("Control");
    assert.deepEqual(await selection(), [0, 17]);
  });

  for (const width of [360, 1280]) {
    it(`fits a ${width} px wide screen without sideways scrolling`, async () => {
      const { page } = await open({ hash: "#en", width, height: 740 });
      const layout = await page.evaluate(() => {
        const box = (id) => {
          const { left, right } = document.getElementById(id).getBoundingClientRect();
          return { left, right };
        };
        return { scroll: document.documentElement.scrollWidth, text: box("txtText"), encode: box("btnEncodeEncrypt"),
                 decode: box("btnDecodeDecrypt") };
      });
      assert.ok(layout.scroll <= width, `page ${layout.scroll} px wide`);
      assert.ok(layout.text.right <= width && layout.decode.right <= width);
      assert.ok(layout.encode.right <= layout.decode.left, "the buttons stand side by side");
    });
  }
});

describe("after a command", () => {
  const kNote = "Meet me at the station at nine.\nBring the map!";
  const notices = {
    en: "The code did not decrypt to a whole text: check the password, the method and the code. Ctrl+Z brings the code back.",
    sv: "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden.",
  };

  // Whether the command-line tool finds that a code decrypts to a whole text (exit 0) or not (3).
  function toolDecryptsWhole(options) {
    try {
      cli("decode", options);
      return true;
    } catch (error) {
      if (error.status === 3) {
        return false;
      }
      throw error;
    }
  }

  // A code of the note under `right` that does not decrypt whole under `wrong` once damaged:
  // a wrong key gives a valid end now and then, so codes are drawn until one does not.
  function codeNotWholeWith(right, wrong, damage = (code) => code) {
    for (let attempt = 0; attempt < 40; ++attempt) {
      const code = damage(cli("encode", { alphabet: 1, ...right, input: kNote }).trim());
      if (!toolDecryptsWhole({ alphabet: 1, ...right, ...wrong, input: code })) {
        return code;
      }
    }
    throw new Error("every code decrypted whole");
  }

  async function press(page, key, modifiers = []) {
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
  }

  const undo = (page) => press(page, "KeyZ", ["Control"]);
  const redo = (page) => press(page, "KeyZ", ["Control", "Shift"]);
  // The Undo of the context menu (or a phone's Edit command): the browser's own command, not a key.
  const menuUndo = (page) => page.keyboard.press("Shift", { commands: ["Undo"] });
  const isAmber = (page) => page.$eval("#lblStatus", (element) => element.classList.contains("warning"));

  async function typeInto(page, id, text) {
    await page.click(`#${id}`, { clickCount: 3 });
    await page.evaluate((id) => document.getElementById(id).select(), id);
    await page.keyboard.type(text);
  }

  describe("Undo", () => {
    it("the typo: the note, \"horse stapel\", Encrypt!, Decrypt! with \"horse staple\"; Ctrl+Z brings the code back", async () => {
      const { page } = await open({ hash: "#en" });
      await typeInto(page, "txtText", kNote);
      await typeInto(page, "txtPassword", "horse stapel");
      await runCommand(page, "btnEncodeEncrypt");
      const code = await textValue(page);
      await typeInto(page, "txtPassword", "horse staple");
      await runCommand(page, "btnDecodeDecrypt");
      const unreadable = await textValue(page);
      assert.notEqual(unreadable, kNote);
      const whole = toolDecryptsWhole({ alphabet: 1, method: 1, password: "horse staple", input: code });
      assert.equal(await statusText(page), whole ? "" : notices.en, "the notice as the tool judges the code");

      assert.equal(await focusedId(page), "btnDecodeDecrypt");
      await undo(page);
      assert.equal(await textValue(page), code, "Ctrl+Z with the focus still on the button");
      assert.equal(await statusText(page), "", "the notice went with the text");
      await undo(page);
      assert.equal(await textValue(page), code, "Undo goes no further back than the command");
      await redo(page);
      assert.equal(await textValue(page), unreadable);
      await page.focus("#txtText");
      await menuUndo(page);
      assert.equal(await textValue(page), code, "the browser's Undo command in the text box");
      await press(page, "KeyY", ["Control"]);
      assert.equal(await textValue(page), unreadable, "Ctrl+Y redoes");
      await undo(page);

      await typeInto(page, "txtPassword", "horse stapel");
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await textValue(page), kNote);
    });

    it("gives back exactly what a command replaced and wrote, lone CR and NUL included; edits after it undo as ever", async () => {
      const { page } = await open({ hash: "#en" });
      const code = "610D6200630A0D";  // "a", CR, "b", NUL, "c", LF, CR
      await setControls(page, { text: code, encoding: 0 });
      await runCommand(page, "btnDecodeDecrypt");
      const decoded = await textValue(page);
      await runCommand(page, "btnEncodeEncrypt");
      assert.equal(await textValue(page), code);
      await undo(page);
      assert.equal(await textValue(page), decoded);
      await runCommand(page, "btnEncodeEncrypt");
      assert.equal(await textValue(page), code, "the text Undo brought back is the exact one");

      // Edits after Undo: they undo in the browser, and the text is exact again.
      await undo(page);
      await page.focus("#txtText");
      await page.keyboard.press("End");
      await page.keyboard.type("yz");
      assert.equal(await textValue(page), decoded + "yz");
      await undo(page);
      assert.equal(await textValue(page), decoded);
      await redo(page);
      assert.equal(await textValue(page), decoded + "yz", "the edit is redone, not the command");
      await undo(page);
      await runCommand(page, "btnEncodeEncrypt");
      assert.equal(await textValue(page), code);

      // Edits after the command itself, undone, then the command.
      await page.focus("#txtText");
      await page.keyboard.press("End");
      await page.keyboard.type("F");
      await undo(page);
      assert.equal(await textValue(page), code);
      await undo(page);
      assert.equal(await textValue(page), decoded);
      await redo(page);
      assert.equal(await textValue(page), code);
    });

    it("brings back a long code as it was shown, in its display pieces, read without them", async () => {
      const { page } = await open({ hash: "#en" });
      const text = (kNote + "\n").repeat(300);
      await setControls(page, { text, encoding: 0 });
      await runCommand(page, "btnEncodeEncrypt");
      const shown = await textValue(page);
      assert.ok(shown.split("\n").length > 2, "the code is shown in pieces");
      await runCommand(page, "btnDecodeDecrypt");
      await undo(page);
      assert.ok(await textValue(page) === shown, "the same pieces");
      const copied = page.evaluate(() => new Promise((resolve) => {
        window.addEventListener("copy", (event) => resolve(event.clipboardData.getData("text/plain")), { once: true });
      }));
      await page.focus("#txtText");
      await page.keyboard.press("KeyA", { commands: ["SelectAll"] });
      await page.keyboard.press("KeyC", { commands: ["Copy"] });
      assert.ok(await copied === shown.replace(/\n/g, ""), "copied without the display breaks");
      await runCommand(page, "btnDecodeDecrypt");
      assert.ok(await textValue(page) === text, "decoded again");
      await undo(page);
      await redo(page);
      assert.ok(await textValue(page) === text, "redone");
    });
  });

  describe("the notice of a decrypt that is not whole", () => {
    const right = { method: 1, password: "horse staple" };
    const cases = [
      { name: "a wrong password", wrong: { password: "horse stapel" } },
      { name: "a wrong method", wrong: { method: 0 } },
      { name: "a code cut short", wrong: {}, damage: (code) => code.slice(0, -2) },
    ];
    for (const language of ["en", "sv"]) {
      it(`for ${cases.map((c) => c.name).join(", ")}, in amber, and none for a good decrypt (${language})`, async () => {
        const { page } = await open({ hash: `#${language}` });
        for (const { name, wrong, damage } of cases) {
          const code = codeNotWholeWith(right, wrong, damage);
          const { password, method } = { ...right, ...wrong };
          await setControls(page, { text: code, password, encoding: 1, encryption: method });
          await runCommand(page, "btnDecodeDecrypt");
          assert.equal(await statusText(page), notices[language], name);
          assert.equal(await isAmber(page), true, name);
          assert.notEqual(await textValue(page), code, `${name}: the box holds what the decryption gave`);
          await undo(page);
          assert.equal(await textValue(page), code, name);
          assert.equal(await statusText(page), "", name);
        }
        await setControls(page, { text: cli("encode", { alphabet: 1, ...right, input: kNote }).trim(), ...right });
        await setControls(page, { encryption: right.method });
        await runCommand(page, "btnDecodeDecrypt");
        assert.equal(await textValue(page), kNote);
        assert.equal(await statusText(page), "");
      });
    }

    it("lasts until the text, the password or a choice changes, or the next command; follows the language", async () => {
      const { page } = await open({ hash: "#en" });
      const code = codeNotWholeWith(right, { password: "horse stapel" });
      const changes = [
        ["a typed character", async () => {
          await page.focus("#txtText");
          await page.keyboard.press("End");
          await page.keyboard.type("x");
        }],
        ["the password", () => setControls(page, { password: "horse staple" })],
        ["the encoding", () => setControls(page, { encoding: 0 })],
        ["the method", () => setControls(page, { encryption: 0 })],
        ["the next command", () => runCommand(page, "btnEncodeEncrypt")],
      ];
      for (const [change, act] of changes) {
        await setControls(page, { text: code, password: "horse stapel", encoding: 1, encryption: 1 });
        await runCommand(page, "btnDecodeDecrypt");
        assert.equal(await statusText(page), notices.en, change);
        await page.focus("#txtText");
        assert.equal(await statusText(page), notices.en, `${change}: a move of the focus leaves it`);
        if (change === "the password") {
          await page.evaluate(() => { location.hash = "#sv"; });
          await page.waitForFunction((text) => document.getElementById("lblStatus").textContent === text, {}, notices.sv);
          await page.evaluate(() => { location.hash = "#en"; });
          await page.waitForFunction((text) => document.getElementById("lblStatus").textContent === text, {}, notices.en);
        }
        await act();
        assert.equal(await statusText(page), "", change);
      }
    });
  });

  describe("an odd number of symbols", () => {
    const cases = [
      { language: "en", caption: "Error", text: "The code is incomplete: it has an odd number of symbols." },
      { language: "sv", caption: "Fel", text: "Koden är ofullständig: den har ett udda antal tecken." },
    ];
    for (const expected of cases) {
      it(`is refused before anything is locked, and the text stays (${expected.language})`, async () => {
        const { page } = await open({ hash: `#${expected.language}` });
        const statuses = [];
        await page.exposeFunction("noteStatus", (text) => statuses.push(text));
        await page.evaluate(() => new MutationObserver(() => window.noteStatus(document.getElementById("lblStatus").textContent))
          .observe(document.getElementById("lblStatus"), { childList: true, characterData: true, subtree: true }));
        for (const values of [{ text: "LHGGL", password: "" }, { text: " LHG\nGLHG ", password: "p" }]) {
          await setControls(page, { ...values, encoding: 1, encryption: 1 });
          await clickCommand(page, "btnDecodeDecrypt");
          assert.deepEqual(await messageBoxShown(page), { caption: expected.caption, text: expected.text, kind: "error" });
          assert.equal(await page.$eval("#txtText", (e) => e.disabled), false, "nothing is locked");
          await closeMessageBox(page);
          assert.equal(await textValue(page), values.text);
        }
        assert.deepEqual(statuses, [], "no key was made");
      });
    }
  });
});

describe("the password box", () => {
  const pressed = (page) => page.evaluate(() => ({
    pressed: document.getElementById("btnShowPassword").getAttribute("aria-pressed"),
    type: document.getElementById("txtPassword").type,
  }));
  const hidden = { pressed: "false", type: "password" };
  const shown = { pressed: "true", type: "text" };

  it("has a show/hide toggle after it, by keyboard, labelled in the language, off after each command and on reload", async () => {
    const { page } = await open({ hash: "#en" });
    assert.deepEqual(await pressed(page), hidden);
    const label = () => page.$eval("#btnShowPassword", (e) => [e.getAttribute("aria-label"), e.title]);
    assert.deepEqual(await label(), ["Show password", "Show password"]);
    await setControls(page, { text: "note", encoding: 1 });
    await page.focus("#txtPassword");
    await page.keyboard.type("horse stapel");
    await page.keyboard.press("Tab");
    assert.equal(await focusedId(page), "btnShowPassword");
    await page.keyboard.press("Space");
    assert.deepEqual(await pressed(page), shown);
    assert.equal(await page.$eval("#txtPassword", (e) => e.value), "horse stapel", "the password stays");
    await page.keyboard.press("Enter");
    assert.deepEqual(await pressed(page), hidden);
    await page.click("#btnShowPassword");
    assert.deepEqual(await pressed(page), shown);
    await runCommand(page, "btnEncodeEncrypt");
    assert.deepEqual(await pressed(page), hidden, "masked again by the command");
    await page.click("#btnShowPassword");
    await page.evaluate(() => { location.hash = "#sv"; });
    await page.waitForFunction(() => document.getElementById("btnShowPassword").title === "Visa lösenord");
    assert.deepEqual(await label(), ["Visa lösenord", "Visa lösenord"]);
    page.once("dialog", (dialog) => dialog.accept());  // leaving with a text asks first
    await page.reload();
    assert.deepEqual(await pressed(page), hidden);
  });

  it("keeps password managers out", async () => {
    const { page } = await open();
    assert.equal(await page.$eval("#txtPassword", (e) => e.autocomplete), "new-password");
  });

  it("is empty when the page comes back from the back-forward cache", async () => {
    const { createServer } = await import("node:http");
    const { readFileSync } = await import("node:fs");
    const pageText = readFileSync(pagePath);
    // The browser keeps pages for Back only when they come from a server.
    const server = createServer((request, response) => {
      response.setHeader("Content-Type", "text/html; charset=utf-8");
      response.end(request.url.startsWith("/veilscript.html") ? pageText : "<!DOCTYPE html><title>elsewhere</title>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const base = `http://127.0.0.1:${server.address().port}`;
      await page.goto(`${base}/veilscript.html#en`);
      await page.evaluate(() => {
        window.kept = "the same page";
        window.addEventListener("pageshow", (event) => { window.restored = event.persisted; });
      });
      await page.focus("#txtText");
      await page.keyboard.type("note");
      await page.focus("#txtPassword");
      await page.keyboard.type("horse staple");
      page.once("dialog", (dialog) => dialog.accept());  // leaving with a text asks first
      await page.goto(`${base}/elsewhere.html`);
      await page.goBack();
      const state = await page.evaluate(() => ({
        kept: window.kept, restored: window.restored, password: document.getElementById("txtPassword").value,
        type: document.getElementById("txtPassword").type, text: document.getElementById("txtText").value,
        caption: document.querySelector("#btnEncodeEncrypt .caption-text").textContent,
      }));
      assert.deepEqual(state, { kept: "the same page", restored: true, password: "", type: "password", text: "note",
                                caption: "Encode!" });
    } finally {
      await context.close();
      server.close();
    }
  });
});

describe("codes and names", () => {
  it("a code with no-break spaces, as HTML mail pastes it, decodes", async () => {
    const { page } = await open({ hash: "#en" });
    const code = cli("encode", { alphabet: 1, method: 1, password: "pw", input: kSwedishText }).trim();
    const pasted = "\u00a0" + code.match(/.{1,8}/g).join("\u00a0\u00a0") + "\u00a0\n";
    await setControls(page, { text: pasted, password: "pw", encoding: 1, encryption: 1 });
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), kSwedishText);
  });

  // What the box says after the message, for a text or a code with a refused character somewhere
  // in lines typed in the page (which read as CR LF).
  const places = [
    { name: "a curly apostrophe", command: "btnEncodeEncrypt", text: "Hi,\n\nSee you\nat noon, it’s the café",
      en: "This program is only compatible with ANSI chars. The text has U+2019 at line 4, column 12.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+2019 på rad 4, kolumn 12." },
    { name: "a character beyond U+FFFF after another", command: "btnEncodeEncrypt", text: "a\n\u{1F600}\u{1F600}",
      en: "This program is only compatible with ANSI chars. The text has “\u{1F600}” (U+1F600) at line 2, column 1.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Texten har ”\u{1F600}” (U+1F600) på rad 2, kolumn 1." },
    { name: "a password", command: "btnEncodeEncrypt", text: "note", password: "horse’staple",
      en: "This program is only compatible with ANSI chars. The password has a character above U+00FF in column 6.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Lösenordet har ett tecken över U+00FF i kolumn 6." },
    { name: "a control character after an invisible soft hyphen in a code", command: "btnDecodeDecrypt",
      text: "GHJK\n GH\u00ad\u0085JK",
      en: "The text contains illegal characters for this encoding. The first is U+0085 at line 2, column 5.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Det första är U+0085 på rad 2, kolumn 5." },
    { name: "an emoji in a code after a zero-width space", command: "btnDecodeDecrypt", text: "GH\u200b\u{1F44B}JK",
      en: "This program is only compatible with ANSI chars. The text has “\u{1F44B}” (U+1F44B) at line 1, column 4.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Texten har ”\u{1F44B}” (U+1F44B) på rad 1, kolumn 4." },
    { name: "a mark that composes with nothing", command: "btnEncodeEncrypt", text: "Hej\nde\u0301\u0301",
      en: "This program is only compatible with ANSI chars. The text has U+0301 at line 2, column 4.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+0301 på rad 2, kolumn 4." },
    { name: "an invisible character the codec ignores only in a code", command: "btnEncodeEncrypt", text: "a\u200bb",
      en: "This program is only compatible with ANSI chars. The text has U+200B at line 1, column 2.",
      sv: "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+200B på rad 1, kolumn 2." },
    { name: "a letter with a stroke in a code", command: "btnDecodeDecrypt", text: "GH\nJ\u00d8GH",
      en: "The text contains illegal characters for this encoding. The first is “\u00d8” (U+00D8) at line 2, column 2.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Det första är ”\u00d8” (U+00D8) på rad 2, kolumn 2." },
    { name: "a control character in a code", command: "btnDecodeDecrypt", text: "GHJK\u0007",
      en: "The text contains illegal characters for this encoding. The first is U+0007 at line 1, column 5.",
      sv: "Texten innehåller otillåtna tecken för denna kodning. Det första är U+0007 på rad 1, kolumn 5." },
  ];
  for (const language of ["en", "sv"]) {
    it(`a refusal says where the character is, and which unless it is the password's (${language})`, async () => {
      const { page } = await open({ hash: `#${language}` });
      for (const place of places) {
        await setControls(page, { text: place.text, password: place.password ?? "", encoding: 1 });
        await clickCommand(page, place.command);
        assert.equal((await messageBoxShown(page)).text, place[language], place.name);
        await closeMessageBox(page);
        await page.waitForFunction(() => !document.getElementById("txtText").disabled);
        assert.equal(await textValue(page), place.text, place.name);
      }
    });
  }

  for (const { language, names } of [
    { language: "sv", names: ["Kodning", "Krypteringsmetod", "Visa lösenord"] },
    { language: "en", names: ["Encoding", "Encryption method", "Show password"] },
  ]) {
    it(`the lists and the toggle are announced in the interface language (${language})`, async () => {
      const { page } = await open({ hash: `#${language}` });
      const nameOf = async (id) => (await page.accessibility.snapshot({ root: await page.$(`#${id}`) })).name;
      assert.deepEqual([await nameOf("cbEncoding"), await nameOf("cbEncryption"), await nameOf("btnShowPassword")], names);
    });
  }
});

describe("copied text", () => {
  // What messengers, web pages and Windows text files leave in copied text, unseen.
  const invisible = ["\u00ad", "\u2000", "\u2007", "\u200a", "\u200b", "\u200c", "\u200d", "\u200e", "\u200f",
                     "\u202f", "\u205f", "\u2060", "\u2064", "\u3000", "\ufeff"];

  it("a code with invisible characters in it decodes as without them, as the tool decodes it", async () => {
    const { page } = await open({ hash: "#en" });
    const code = cli("encode", { alphabet: 1, method: 1, password: "pw", input: kSwedishText }).trim();
    // One invisible character between every two symbols, a byte-order mark first, as a Windows
    // file has it.
    const symbols = [...code];
    const pasted = "\ufeff" + symbols.map((symbol, i) => symbol + invisible[i % invisible.length]).join("") + "\r\n";
    await setControls(page, { text: pasted, password: "pw", encoding: 1, encryption: 1 });
    await runCommand(page, "btnDecodeDecrypt");
    assert.equal(await textValue(page), kSwedishText);
    for (const character of invisible) {
      await setControls(page, { text: `${character}NH${character}NJ${character}`, password: "", encoding: 1 });
      await runCommand(page, "btnDecodeDecrypt");
      assert.equal(await textValue(page), "ab", `U+${character.codePointAt(0).toString(16)}`);
    }
  });

  it("invisible characters are no symbols: a code short of one is still incomplete", async () => {
    const { page } = await open({ hash: "#en" });
    await setControls(page, { text: "NH\u200bN\u2060", password: "", encoding: 1 });
    await page.click("#btnDecodeDecrypt");
    assert.equal((await messageBoxShown(page)).text, "The code is incomplete: it has an odd number of symbols.");
    await closeMessageBox(page);
    assert.equal(await textValue(page), "NH\u200bN\u2060");
  });

  // Letters as macOS, phones and file names give them: a base and a combining mark.
  it("decomposed letters are encoded as the Latin-1 letters they look like, in the text and the password", async () => {
    const { page } = await open({ hash: "#sv" });
    const decomposed = kSwedishText.normalize("NFD");
    assert.notEqual(decomposed, kSwedishText);
    await setControls(page, { text: decomposed, password: "", encoding: 0 });
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(await textValue(page), cli("encode", { alphabet: 0, input: kSwedishText }).trim());
    await setControls(page, { text: "\u212Bngstr\u00f6m, cafe\u0301", password: "ra\u0308ksmo\u0308rga\u030as",
                              encoding: 1, encryption: 0 });
    await runCommand(page, "btnEncodeEncrypt");
    assert.equal(cli("decode", { alphabet: 1, method: 0, password: "räksmörgås", input: await textValue(page) }),
                 "Ångström, café");
  });
});
