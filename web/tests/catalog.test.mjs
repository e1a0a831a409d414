// The page's texts are the core's: every caption, name and message the page shows, in each
// language the page can pick, is the text the core's catalog program gives for it, with its
// arguments filled in by the core; and the copy the build embedded is the catalog's own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { after, before, describe, it as baseIt } from "node:test";
import { clickCommand, launchBrowser, openPage, pagePath, repositoryRoot, runCommand, setControls } from "./browser.mjs";

// A key derivation takes seconds under load; no test here is about time.
const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);

const catalogTool = process.env.VEILSCRIPT_CATALOG_TOOL ?? `${repositoryRoot}/build/web/web/veilscript-catalog.js`;
const coreModule = process.env.VEILSCRIPT_CORE_MODULE ?? `${repositoryRoot}/build/web/web/veilscript-core.js`;
const runTool = (...args) => execFileSync(process.execPath, [catalogTool, ...args.map(String)], { encoding: "utf8" });

// The catalog as the core has it, and a message as the core words it (numbers as digits).
const catalog = JSON.parse(runTool());
const coreMessage = (name, language, ...args) => runTool(name, language, ...args).replace(/\n$/, "");
// The same, or null where the program refuses the request (an unknown name or language).
function messageOrNull(...request) {
  try {
    return execFileSync(process.execPath, [catalogTool, ...request.map(String)], { encoding: "utf8", stdio: "pipe" })
      .replace(/\n$/, "");
  } catch (error) {
    assert.equal(error.status, 1, String(error));
    return null;
  }
}
const column = (language) => catalog.languages.findIndex(({ code }) => code === language);
const text = (name, language) => catalog.texts[name][column(language)];
// A menu item or a box's button shows its text without the access letter's marker.
const bare = (name, language) => text(name, language).replace("&", "");

let browser;
let core;
before(async () => {
  browser = await launchBrowser();
  core = await createRequire(import.meta.url)(coreModule)();
});
after(async () => {
  await browser?.close();
});

// A refusal as the core words it, through the bridge the worker calls.
function coreRefusal(kind, language, line, column, codePoint) {
  const bytes = new TextEncoder().encode(language);
  const pointer = core._malloc(bytes.length);
  core.HEAPU8.set(bytes, pointer);
  try {
    const length = core._vs_refusal_message(kind, pointer, bytes.length, line, column, codePoint);
    assert.ok(length >= 0, `refusal ${kind} in ${language}`);
    const at = core._vs_message_text();
    return new TextDecoder().decode(core.HEAPU8.slice(at, at + length));
  } finally {
    core._free(pointer);
  }
}

// The way the page can be opened and the column it must show.
const languageCases = [
  { hash: "#sv", language: "sv" },
  { hash: "#en", language: "en" },
  { languages: ["sv-SE", "en"], language: "sv" },
  { languages: ["en-GB"], language: "en" },
  { languages: ["sv-FI"], language: "en" },
  { languages: ["sv-SE"], hash: "#en", language: "en" },
  { languages: ["en-US"], hash: "#sv", language: "sv" },
];

async function withPage(options, use) {
  const { page, context, record } = await openPage(browser, options);
  try {
    await use(page);
    // Quit's window.close(), which a tab the page did not open refuses, is the browser's own note.
    assert.deepEqual(record.problems.filter((problem) => !/Scripts may close only the windows/.test(problem)), [],
                     "console errors or warnings");
  } finally {
    await context.close();
  }
}

const shownCaptions = (page) => page.evaluate(() => {
  const one = (selector) => document.querySelector(selector);
  const attribute = (selector, name) => one(selector).getAttribute(name);
  return {
    lang: document.documentElement.lang,
    title: document.title,
    caption: one("#caption").textContent,
    menuBar: attribute("#mnuMain", "aria-label"),
    file: one("#mnuMainFile").textContent,
    help: one("#mnuMainHelp").textContent,
    quit: one("#mnuMainFileQuit .label").textContent,
    about: one("#mnuMainHelpAbout .label").textContent,
    qrShow: one("#mnuMainFileQrShow .label").textContent,
    qrRead: one("#mnuMainFileQrRead .label").textContent,
    qrButton: [attribute("#btnQrCode", "aria-label"), attribute("#btnQrCode", "title")],
    textLabel: one("#lblText").textContent,
    passwordLabel: one("#lblPassword").textContent,
    boxNames: [attribute("#txtText", "aria-label"), attribute("#txtPassword", "aria-label")],
    showPassword: [attribute("#btnShowPassword", "aria-label"), attribute("#btnShowPassword", "title")],
    encoding: attribute("#cbEncoding", "aria-label"),
    method: attribute("#cbEncryption", "aria-label"),
    undo: [attribute("#btnUndo", "aria-label"), attribute("#btnUndo", "title")],
    redo: [attribute("#btnRedo", "aria-label"), attribute("#btnRedo", "title")],
    commands: [...document.querySelectorAll(".buttons .caption-text")].map((element) => element.textContent),
    copy: one("#btnCopy .copy-text").textContent,
    status: one("#lblStatus").textContent,
  };
});

const expectedCaptions = (language, { typed = false, status = "" } = {}) => ({
  lang: language,
  title: text("WindowTitle", language),
  caption: text("WindowTitle", language),
  menuBar: text("MenuName", language),
  file: bare("MenuFile", language),
  help: bare("MenuHelp", language),
  quit: bare("MenuQuit", language),
  about: bare("MenuAbout", language),
  qrShow: bare("QrShowAction", language),
  qrRead: bare("QrReadAction", language),
  qrButton: [bare("QrShowAction", language), `${bare("QrShowAction", language)} (Ctrl+R)`],
  textLabel: text("TextLabel", language),
  passwordLabel: text("PasswordLabel", language),
  boxNames: [text("TextName", language), text("PasswordName", language)],
  showPassword: [text("ShowPasswordName", language), text("ShowPasswordName", language)],
  encoding: text("EncodingName", language),
  method: text("EncryptionMethodName", language),
  undo: [text("UndoName", language), `${text("UndoName", language)} (Ctrl+Z)`],
  redo: [text("RedoName", language), `${text("RedoName", language)} (Ctrl+Shift+Z)`],
  commands: typed ? [text("EncryptButton", language), text("DecryptButton", language)]
    : [text("EncodeButton", language), text("DecodeButton", language)],
  copy: text("CopyButton", language),
  status,
});

async function openBox(page, open) {
  await open();
  await page.waitForSelector("#messageBox[open]");
  const box = await page.evaluate(() => ({
    caption: document.getElementById("messageCaption").textContent,
    text: document.getElementById("messageText").textContent,
    note: document.getElementById("messageNote").textContent,
    answers: [...document.querySelectorAll("#messageBox .dialog-buttons button")]
      .filter((button) => !button.hidden).map((button) => button.textContent),
  }));
  await page.keyboard.press("Escape");
  await page.waitForSelector("#messageBox:not([open])");
  return box;
}

describe("the page's captions are the catalog's", () => {
  for (const { language, ...options } of languageCases) {
    it(`${options.languages?.join(",") ?? "(browser default)"} ${options.hash ?? ""}: the ${language} column`, async () => {
      await withPage(options, async (page) => {
        assert.deepEqual(await shownCaptions(page), expectedCaptions(language));
        // With a password the commands encrypt; with a Blowfish method the status line warns.
        await setControls(page, { password: "p", encryption: 2 });
        assert.deepEqual(await shownCaptions(page),
                         expectedCaptions(language, { typed: true, status: text("BlowfishWarning", language) }));
      });
    });
  }

  it("follow a switch of the address's ending to the other column", async () => {
    await withPage({ languages: ["en-US"] }, async (page) => {
      for (const language of ["sv", "en", "sv"]) {
        await page.evaluate((hash) => { location.hash = hash; }, `#${language}`);
        await page.waitForFunction((lang) => document.documentElement.lang === lang, {}, language);
        assert.deepEqual(await shownCaptions(page), expectedCaptions(language));
      }
    });
  });
});

describe("the page's boxes and messages are the core's", () => {
  for (const language of ["sv", "en"]) {
    it(`About, Quit and the refusals (${language})`, async () => {
      await withPage({ hash: `#${language}` }, async (page) => {
        const facts = await page.$eval("#page-facts", (element) => JSON.parse(element.textContent));
        const commit = facts.commit === "unknown" ? text("PageCommitUnknown", language)
          : facts.commit.endsWith("-modified") ? coreMessage("PageCommitModified", language, facts.commit.replace(/-modified$/, ""))
            : facts.commit;
        assert.deepEqual(await openBox(page, () => page.keyboard.press("F1")), {
          caption: coreMessage("AboutCaption", language, text("WindowTitle", language)),
          text: coreMessage("PageCreatedBy", language, language === "sv" ? facts.authorSwedish : facts.author, facts.homepage),
          note: `${coreMessage("PageAboutNote", language, facts.version, commit)} ${text("PageQrLibraries", language)} ${text("AboutWordLists", language)}`,
          answers: [text("OkButton", language)],
        });

        await setControls(page, { text: "kvar" });
        assert.deepEqual(await openBox(page, () => page.evaluate(() => document.getElementById("mnuMainFileQuit").click())), {
          caption: text("QuitCaption", language), text: text("QuitQuestion", language), note: "",
          answers: [text("YesButton", language), text("NoButton", language)],
        });

        // A character that can be seen is shown as itself, by the core's rule and in its words.
        await setControls(page, { text: "ok \u{1F600}", password: "" });
        assert.deepEqual(await openBox(page, () => clickCommand(page, "btnEncodeEncrypt")), {
          caption: text("ErrorCaption", language), text: coreRefusal(1, language, 1, 4, 0x1F600), note: "",
          answers: [text("OkButton", language)],
        });
        await setControls(page, { text: "ok", password: "p\u20AC" });
        assert.equal((await openBox(page, () => clickCommand(page, "btnEncodeEncrypt"))).text,
                     coreRefusal(2, language, 0, 2, 0));
        await setControls(page, { text: "LHG", password: "" });
        assert.equal((await openBox(page, () => clickCommand(page, "btnDecodeDecrypt"))).text, coreRefusal(3, language, 0, 0, 0));
        await setControls(page, { text: "LH\nG\u00AC", encoding: 1 });
        assert.equal((await openBox(page, () => clickCommand(page, "btnDecodeDecrypt"))).text,
                     coreRefusal(4, language, 2, 2, 0xAC));
        // A decryption that is not whole.
        await setControls(page, { text: "LHLH", password: "p", encryption: 1 });
        await runCommand(page, "btnDecodeDecrypt");
        assert.equal(await page.$eval("#lblStatus", (element) => element.textContent), text("NotWholeTextNotice", language));
      });
    });

    it(`QR codes: too long, the box, its print line and the reader (${language})`, async () => {
      await withPage({ hash: `#${language}` }, async (page) => {
        await page.evaluate(() => { window.print = () => {}; });
        // One symbol more than a version-40 symbol holds: figures grouped as the core groups them.
        await setControls(page, { text: "0".repeat(3392), encoding: 0 });
        assert.equal((await openBox(page, () => page.click("#btnQrCode"))).text, coreMessage("QrTooLong", language, 3392, 3391));
        await setControls(page, { text: " \r\n" });
        assert.equal((await openBox(page, () => page.click("#btnQrCode"))).text, text("QrNoCode", language));

        await setControls(page, { text: "00FF 10", encoding: 0 });
        await page.click("#btnQrCode");
        await page.waitForSelector("#qrBox[open]");
        await page.click("#chkQrPrintChoices");
        await page.click("#btnQrPrint");
        const alphabet = await page.$eval("#cbEncoding", (element) => element.options[element.selectedIndex].text);
        assert.deepEqual(await page.evaluate(() => {
          const of = (id) => document.getElementById(id).textContent;
          return {
            caption: of("qrCaption"), picture: document.getElementById("qrPicture").getAttribute("aria-label"),
            count: of("qrCount"), choices: of("lblQrPrintChoices"), printed: of("qrPrintChoices"),
            buttons: ["btnQrSavePng", "btnQrSaveSvg", "btnQrPrint", "btnQrClose"].map(of),
          };
        }), {
          caption: text("QrDialogTitle", language), picture: text("QrPictureName", language),
          count: coreMessage("QrCaption", language, 6), choices: bare("QrPrintChoices", language),
          printed: coreMessage("QrNotEncrypted", language, alphabet),
          buttons: [text("QrSavePngButton", language), text("QrSaveSvgButton", language), bare("QrPrintButton", language),
                    bare("QrCloseButton", language)],
        });
        await page.click("#btnQrClose");

        await page.click("#mnuMainFile");
        await page.click("#mnuMainFileQrRead");
        await page.waitForSelector("#qrReadBox[open]");
        // A headless browser has no camera: the note says so once asking for one has failed.
        await page.waitForFunction((words) => document.getElementById("qrReadNote").textContent === words, {},
                                   text("QrNoCamera", language));
        assert.deepEqual(await page.evaluate(() => ({
          caption: document.getElementById("qrReadCaption").textContent,
          camera: document.getElementById("qrCamera").getAttribute("aria-label"),
          buttons: ["btnQrImageFile", "btnQrReadClose"].map((id) => document.getElementById(id).textContent),
        })), {
          caption: text("QrReadTitle", language), camera: text("QrCameraName", language),
          buttons: [text("QrChooseImage", language), bare("QrCloseButton", language)],
        });
      });
    });
  }
});

// What the build embeds and the tests above hold the page against.
describe("the catalog program", () => {
  it("a message by name and language, figures grouped as the language groups them", () => {
    const cases = [
      [["NonAnsi", "sv"], "Programmet är endast kompatibelt med ANSI-tecken."],
      [["NonAnsi", "en"], "This program is only compatible with ANSI chars."],
      [["CreatingKey", "sv"], "Skapar nyckel..."],
      [["QrTooLong", "sv", 3391, 2953], "Koden är för lång för en QR-kod: den har 3\u00a0391 tecken, och en QR-kod rymmer högst 2\u00a0953."],
      [["QrTooLong", "en", 1234567, 2953], "The code is too long for a QR code: it has 1,234,567 symbols, and a QR code holds at most 2,953."],
      [["PlaceLineColumn", "en", 12, 1], "at line 12, column 1"],
      // Not a plain figure, so given as it stands.
      [["QrTooLong", "en", "010", "1e3"], "The code is too long for a QR code: it has 010 symbols, and a QR code holds at most 1e3."],
      [["PageAboutNote", "sv", "3.50", "abc123"], "Sidan fungerar utan nätverk och skickar ingenting någonstans. Version 3.50, byggd från incheckning abc123."],
      [["QrSaveFailed", "en", "a\u00e4\u{1f600}.png", "{2}"], "The image could not be saved in a\u00e4\u{1f600}.png: {2}"],
      [["PageCommitModified", "sv", "abc1234"], "abc1234-ändrad"],
      [["NonAnsi", "de"], null],
      [["nonansi", "en"], null],
      [["NonAnsi"], null],
    ];
    for (const [request, expected] of cases) {
      assert.equal(messageOrNull(...request), expected, request.join(" "));
    }
  });

  it("every text in both languages, the same placeholders in each", () => {
    assert.deepEqual(catalog.languages, [{ code: "sv", groupSeparator: "\u00a0" }, { code: "en", groupSeparator: "," }]);
    assert.equal(column("fr"), -1);
    assert.deepEqual(catalog.texts.MenuFile, ["&Arkiv", "&File"]);
    assert.equal(text("QrTooLong", "en"), "The code is too long for a QR code: it has {1:n} symbols, and a QR code holds at most {2:n}.");
    assert.equal(text("QuitQuestion", "sv"), "Sidan kan inte stänga sig själv. Tömma texten och lösenordet?");
    // The window's usage and the tool's texts stay out of the page, which shows none of them.
    for (const name of ["WindowUsage", "ControlCharactersShown", "HelpFooter", "QrNoPng"]) {
      assert.equal(catalog.texts[name], undefined, name);
    }
    const placeholders = (words) => (words.match(/\{\d+(:n)?\}/g) ?? []).sort();
    for (const [name, texts] of Object.entries(catalog.texts)) {
      assert.equal(texts.length, catalog.languages.length, name);
      for (const words of texts) {
        assert.notEqual(words, "", name);
        assert.deepEqual(placeholders(words), placeholders(texts.at(-1)), name);
      }
    }
  });
});

describe("the copy of the catalog in the page", () => {
  const html = readFileSync(pagePath, "utf8");
  const embedded = JSON.parse(/const messageCatalog = (\{.*\});\n/.exec(html)[1]);

  it("is the catalog's, text for text and language for language", () => {
    assert.deepEqual(embedded.languages, catalog.languages);
    assert.ok(Object.keys(embedded.texts).length > 0);
    for (const [name, texts] of Object.entries(embedded.texts)) {
      assert.deepEqual(texts, catalog.texts[name], name);
    }
    // Only what the page asks for: none of the window's own file dialogs.
    for (const name of ["QrSaveFailed", "QrPngFilter", "AboutText"]) {
      assert.equal(embedded.texts[name], undefined, name);
    }
  });

  it("fills the template with the first language before the script runs", () => {
    const first = catalog.languages[0].code;
    assert.match(html, new RegExp(`<html lang="${first}">`));
    assert.ok(html.includes(`<title>${text("WindowTitle", first)}</title>`));
    assert.ok(html.includes(`id="lblPassword">${text("PasswordLabel", first)}</label>`));
    assert.ok(html.includes(`aria-controls="mnuMainFileItems"><span class="label">${bare("MenuFile", first)}</span></button>`));
    assert.ok(html.includes(`<textarea id="txtText" aria-label="${text("TextName", first)}"`));
    assert.doesNotMatch(html, /@TEXT:/);
  });
});
