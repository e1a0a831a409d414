// The cost of one keystroke in a long code in the page, in headless Chromium: a code of 2 million
// symbols shown in pieces, after the code was edited, a symbol typed, Backspace, and Undo of a
// word typed into it. For each, the page's own input handling (its listeners on the box for
// beforeinput and input) and the whole keystroke, from the key press until the frame after it
// is painted.
// VEILSCRIPT_PAGE points it at another build of the page, to compare; see README.md here.
import { launchBrowser, openPage, runCommand, setControls, textValue } from "../../web/tests/browser.mjs";

const rounds = Number(process.env.VEILSCRIPT_WEB_BENCH_ROUNDS ?? 21);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (values) => `median ${median(values).toFixed(2)} ms, fastest ${Math.min(...values).toFixed(2)} ms, ` +
  `slowest ${Math.max(...values).toFixed(2)} ms`;

// The page's listeners on the box run between a capturing listener on the document and a
// bubbling one; the frame after the edit is over once a task after the next animation frame runs.
async function watchEdits(page) {
  await page.evaluate(() => {
    window.benchTimes = { handler: [], keystroke: [] };
    let keyDown = 0;
    let handlerStart = 0;
    let handlerTime = 0;
    document.addEventListener("keydown", () => { keyDown = performance.now(); }, true);
    for (const kind of ["beforeinput", "input"]) {
      document.addEventListener(kind, () => { handlerStart = performance.now(); }, true);
      document.addEventListener(kind, () => { handlerTime += performance.now() - handlerStart; });
    }
    document.addEventListener("input", () => {
      window.benchTimes.handler.push(handlerTime);
      handlerTime = 0;
      requestAnimationFrame(() => setTimeout(() => window.benchTimes.keystroke.push(performance.now() - keyDown), 0));
    });
  });
}

async function measured(page, act) {
  const count = await page.evaluate(() => window.benchTimes.keystroke.length);
  await act();
  await page.waitForFunction((count) => window.benchTimes.keystroke.length > count, {}, count);
  return page.evaluate(() => ({ handler: window.benchTimes.handler.at(-1), keystroke: window.benchTimes.keystroke.at(-1) }));
}

// Plain hex of a megabyte: a code of 2 million symbols, written into the box by Encode.
async function showCodeOfMegabyte(page) {
  const line = "Veilscript edit bench: 0123456789 abcdefghijklmnopqrstuvwxyz!\n";
  await setControls(page, { text: line.repeat(Math.ceil((1 << 20) / line.length)).slice(0, 1 << 20), encoding: 0 });
  await runCommand(page, "btnEncodeEncrypt");
  return textValue(page);
}

async function keystrokes(page) {
  const shown = await showCodeOfMegabyte(page);
  const middle = Math.floor(shown.length / 2);
  await page.focus("#txtText");
  await page.evaluate((at) => document.getElementById("txtText").setSelectionRange(at, at), middle);
  await measured(page, () => page.keyboard.type("7"));  // the code is edited from here on
  const typed = [];
  const deleted = [];
  const undone = [];
  for (let round = 0; round < rounds; ++round) {
    typed.push(await measured(page, () => page.keyboard.type("7")));
    deleted.push(await measured(page, () => page.keyboard.press("Backspace")));
    // Twenty symbols typed are one undo step, which the page finds again twenty edits back.
    await page.keyboard.type("0123456789ABCDEF0123");
    undone.push(await measured(page, async () => {
      await page.keyboard.down("Control");
      await page.keyboard.press("KeyZ");
      await page.keyboard.up("Control");
    }));
  }
  return { typed, deleted, undone, breaks: shown.split("\n").length - 1 };
}

const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, { hash: "#en" });
  await watchEdits(page);
  const { typed, deleted, undone, breaks } = await keystrokes(page);
  console.log(`A code of 2 million symbols in ${breaks + 1} pieces, edited, ${rounds} rounds:`);
  for (const [name, times] of [["typing a symbol", typed], ["Backspace", deleted], ["Undo of 20 typed symbols", undone]]) {
    console.log(`  ${name}: the page's input handling ${format(times.map((time) => time.handler))}`);
    console.log(`  ${name}: key press to painted ${format(times.map((time) => time.keystroke))}`);
  }
} finally {
  await browser.close();
}
