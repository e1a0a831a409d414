// Shared by the browser tests and the benchmark: the system Chromium driven through
// puppeteer-core (which never downloads a browser), the built page, and the built command-line
// tool.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const repositoryRoot = root;
export const pagePath = process.env.VEILSCRIPT_PAGE ?? join(root, "build/web/veilscript.html");
export const cliPath = process.env.VEILSCRIPT_CLI ?? join(root, "build/default/src/cli/veilscript-cli");
export const pageUrl = pathToFileURL(pagePath).href;
const chromiumPath = process.env.VEILSCRIPT_CHROMIUM ?? "/usr/bin/chromium";

// Chromium will not start as root with its sandbox, and a user keeps it: it is turned off for
// root alone.
export const chromiumArgs = [
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  "--disable-gpu", "--no-first-run", "--disable-background-networking",
];

export async function launchBrowser(extraArgs = []) {
  if (!existsSync(pagePath)) {
    throw new Error(`${pagePath} is missing: build the preset web first`);
  }
  return puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [...chromiumArgs, ...extraArgs],
  });
}

// A page in a fresh profile context (own storage), with every request and every console
// complaint recorded. languages, when given, stands in for the browser's preferred languages.
export async function openPage(browser, { hash = "", languages, width = 800, height = 720 } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const record = { requests: [], problems: [] };
  page.on("request", (request) => record.requests.push(request.url()));
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") {
      record.problems.push(`${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => record.problems.push(`page error: ${error.message}`));
  if (languages) {
    await page.evaluateOnNewDocument((list) => {
      Object.defineProperty(Navigator.prototype, "languages", { get: () => list });
      Object.defineProperty(Navigator.prototype, "language", { get: () => list[0] });
    }, languages);
  }
  await page.setViewport({ width, height });
  await page.goto(pageUrl + hash);
  return { page, context, record };
}

// The page takes a second click of a command button within this time for a double click.
export const kDoubleClickMs = 500;
// Waits until a click of the button counts as a command of its own again. The page times clicks
// by the events' own stamps, so this does too, in the page: a click that the test asked for may
// reach the page long after, on a busy machine.
export async function afterDoubleClickTime(page, buttonId) {
  await page.evaluate(async (id, interval) => {
    if (!window.testLastClicks) {
      window.testLastClicks = new Map();
      document.addEventListener("click", (event) => {
        if (event.target instanceof Element) window.testLastClicks.set(event.target.closest("[id]")?.id, event.timeStamp);
      }, true);
    }
    const last = window.testLastClicks.get(id) ?? -Infinity;
    const wait = last + interval + 50 - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  }, buttonId, kDoubleClickMs);
}

// A click of a command button that counts as a command of its own.
export async function clickCommand(page, buttonId) {
  await afterDoubleClickTime(page, buttonId);
  await page.click(`#${buttonId}`);
}

// Runs a command by its button and waits until the page has finished it. A message box that
// opens instead is a failure here; tests that expect one click the button themselves.
export async function runCommand(page, buttonId) {
  await afterDoubleClickTime(page, buttonId);
  const outcome = await page.evaluate((id) => new Promise((resolve) => {
    const box = document.getElementById("messageBox");
    const watcher = new MutationObserver(() => {
      if (box.open) resolve(`message box: ${document.getElementById("messageText").textContent}`);
    });
    watcher.observe(box, { attributes: true, attributeFilter: ["open"] });
    document.addEventListener("veilscript-command-end", () => resolve("done"), { once: true });
    document.getElementById(id).click();
  }), buttonId);
  if (outcome !== "done") {
    throw new Error(outcome);
  }
}

export async function setControls(page, { text, password, encoding, encryption }) {
  await page.evaluate((values) => {
    const set = (id, property, value) => {
      if (value === undefined) return;
      const element = document.getElementById(id);
      element[property] = value;
      element.dispatchEvent(new Event(element.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    };
    set("txtText", "value", values.text);
    set("txtPassword", "value", values.password);
    set("cbEncoding", "selectedIndex", values.encoding);
    set("cbEncryption", "selectedIndex", values.encryption);
  }, { text, password, encoding, encryption });
}

export const textValue = (page) => page.$eval("#txtText", (element) => element.value);

export const alphabets = ["hex", "letters", "symbols"];
export const methods = ["aes128", "aes256", "blowfish128", "blowfish256", "blowfish384"];

// The command-line tool on a text; the password goes through a file, never the command line.
// Without a password nothing is encrypted. raw: the tool's bytes as they are (Latin-1), without
// its text conversion.
export function cli(command, { alphabet, method = 0, password, input, raw = false }) {
  const folder = mkdtempSync(join(tmpdir(), "veilscript-web-"));
  try {
    const passwordFile = join(folder, "password");
    const inputFile = join(folder, "input");
    const outputFile = join(folder, "output");
    if (password !== undefined) {
      writeFileSync(passwordFile, password);
    }
    writeFileSync(inputFile, input);
    execFileSync(cliPath, [command, "-a", alphabets[alphabet],
                           ...(password === undefined ? [] : ["-m", methods[method], "--password-file", passwordFile]),
                           "-i", inputFile, "-o", outputFile, ...(raw ? ["--bytes"] : [])]);
    return readFileSync(outputFile, raw ? "latin1" : "utf8");
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
