// A text of 10 MB on a phone (360 × 740, touch, 3× pixels) with the processor four times slower:
// for Encode and Decode through the buttons, the tasks of the page's main thread over 50 ms, in
// order, from a trace of the browser (the click; the lock, when the worker says it has locked;
// writing the result with the unlock; painting it), and the renderer's memory after each step
// and once the box is emptied: the JavaScript heap (Performance.getMetrics) and the resident
// memory of the browser's renderer processes (/proc).
// VEILSCRIPT_PAGE names another page to measure; VEILSCRIPT_LARGE_MB another size.
import { readdirSync, readFileSync } from "node:fs";
import { launchBrowser, openPage, setControls } from "../../web/tests/browser.mjs";

const megabytes = Number(process.env.VEILSCRIPT_LARGE_MB ?? 10);

// The resident memory of this browser's renderers (its descendants; other browsers may run).
function rendererMegabytes(browserPid) {
  const processes = new Map();
  for (const name of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const status = readFileSync(`/proc/${name}/status`, "utf8");
      processes.set(Number(name), {
        parent: Number(/PPid:\s+(\d+)/.exec(status)[1]), rss: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0),
        renderer: readFileSync(`/proc/${name}/cmdline`, "utf8").includes("--type=renderer"),
      });
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at > 1; at = processes.get(at)?.parent ?? 1) {
      if (at === browserPid) return true;
    }
    return false;
  };
  let kilobytes = 0;
  for (const [pid, { rss, renderer }] of processes) {
    if (renderer && ours(pid)) kilobytes += rss;
  }
  return kilobytes / 1024;
}

const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, { hash: "#en", width: 360, height: 740 });
  await page.setViewport({ width: 360, height: 740, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const memory = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    return `JS heap ${(metrics.JSHeapUsedSize / 2 ** 20).toFixed(0)} MB, renderers ${rendererMegabytes(browser.process().pid).toFixed(0)} MB`;
  };
  console.log(`opened: ${await memory()}`);
  const line = "Smörgåsbord för alla: 0123456789 abcdefghijklmnopqrstuvwxyz ÅÄÖ åäö!\n";
  const text = line.repeat(Math.ceil((megabytes << 20) / line.length)).slice(0, megabytes << 20);
  await setControls(page, { text, encoding: 1 });
  console.log(`${megabytes} MB typed in: ${await memory()}`);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  for (const button of ["btnEncodeEncrypt", "btnDecodeDecrypt"]) {
    await new Promise((resolve) => setTimeout(resolve, 600));
    await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
    const whole = await page.evaluate((id) => new Promise((resolve) => {
      const start = performance.now();
      document.addEventListener("veilscript-command-end", () =>
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0)), { once: true });
      document.getElementById(id).click();
    }), button);
    await new Promise((resolve) => setTimeout(resolve, 500));
    const events = JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents;
    // The page's main thread: the renderer thread that laid the page out.
    const mainThread = events.find((event) => event.name === "Layout")?.tid;
    const tasks = events.filter((event) => event.name === "RunTask" && event.tid === mainThread && event.dur > 50_000)
      .sort((a, b) => a.ts - b.ts).map((event) => Math.round(event.dur / 1000));
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    console.log(`${button}: ${whole.toFixed(0)} ms click to painted; long tasks ${JSON.stringify(tasks)} ms, ` +
                `longest ${Math.max(...tasks)} ms; ${await memory()}`);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  }
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  // Emptied as a user does it, through the editing commands (the browser's Undo keeps the text).
  await page.focus("#txtText");
  await page.keyboard.press("KeyA", { commands: ["SelectAll"] });
  await page.keyboard.press("Delete");
  if ((await page.$eval("#txtText", (box) => box.value.length)) !== 0) throw new Error("the box is not empty");
  console.log(`box emptied: ${await memory()}`);
} finally {
  await browser.close();
}
