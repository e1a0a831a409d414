// The web edition's speed beside the native code, in one run on one machine:
// - the three key derivations in the page's worker in headless Chromium, beside the native
//   portable path (SHA extensions off) of the benchmark program;
// - encrypting and decrypting 1 MB of text through the page's buttons, beside the window's own
//   benchmark on the same number of characters.
// Derivations are compared in processor time on both sides; see README.md here for how to run it.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, openPage, runCommand, setControls, textValue } from "../../web/tests/browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const benchProgram = process.env.VEILSCRIPT_BENCH ?? join(root, "build/bench/bench/veilscript_bench");
// The window's benchmark, from the build folder the main README names or from a default build
// with the benchmarks on.
const windowBenchProgram = process.env.VEILSCRIPT_WINDOW_BENCH ??
  ["build/bench-window", "build/default"].map((folder) => join(root, folder, "bench/window/veilscript_window_bench"))
    .find((path) => existsSync(path)) ?? join(root, "build/bench-window/bench/window/veilscript_window_bench");
const rounds = Number(process.env.VEILSCRIPT_WEB_BENCH_ROUNDS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Processor time (ms) of the browser's threads whose name starts with `prefix` (all of them for
// ""), read from /proc: the machine is shared, and the native side is timed in processor time
// too, so both sides are measured alike. Wall time on a loaded machine charges other processes'
// slices to whichever side happened to be running.
function browserThreadsMs(browserPid, prefix) {
  const parentOf = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = pid; p > 1; p = parentOf.get(p) ?? 1) {
      if (p === browserPid) return true;
    }
    return false;
  };
  let nanoseconds = 0;
  for (const pid of parentOf.keys()) {
    if (!descends(pid)) continue;
    try {
      for (const thread of readdirSync(`/proc/${pid}/task`)) {
        const task = `/proc/${pid}/task/${thread}`;
        if (readFileSync(`${task}/comm`, "utf8").startsWith(prefix)) {
          nanoseconds += Number(readFileSync(`${task}/schedstat`, "utf8").split(" ")[0]);
        }
      }
    } catch {
      // gone meanwhile
    }
  }
  return nanoseconds / 1e6;
}

// The worker of the page, driven directly, one derivation per round: the wall time from its
// "key" report to "keyDone", and the processor time its thread used in the round (the
// derivation and a one-letter command around it).
async function pageKeyTimes(page, method, browserPid) {
  await page.evaluate(() => {
    const source = document.getElementById("worker-source").textContent;
    window.benchWorker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  });
  const wall = [];
  const processor = [];
  for (let round = 0; round <= rounds; ++round) {
    const before = browserThreadsMs(browserPid, "DedicatedWorker");
    const elapsed = await page.evaluate((method) => new Promise((resolve) => {
      const marks = {};
      window.benchWorker.onmessage = (event) => {
        marks[event.data.kind] = performance.now();
        if (!["locked", "key", "keyDone"].includes(event.data.kind)) resolve(marks.keyDone - marks.key);
      };
      window.benchWorker.postMessage({ command: "encode", text: "a", password: "password", encrypted: true, alphabet: 1, method });
    }), method);
    const used = browserThreadsMs(browserPid, "DedicatedWorker") - before;
    if (round > 0) {  // round 0 compiles and warms up
      wall.push(elapsed);
      processor.push(used);
    }
  }
  await page.evaluate(() => window.benchWorker.terminate());
  return { wall, processor };
}

// The first key of a fresh page, made by the page's own worker through its button a moment after
// the page opened (as a user types the password): the processor time of the worker threads for
// the command, a one-letter text around the derivation. A fresh browser each time, since the
// browser shares a module's optimised code between the workers of a process; the medians above
// leave out each worker's first round.
async function firstKeyTimes(method) {
  const times = [];
  for (let round = 0; round < Math.min(rounds, 3); ++round) {
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser, { hash: "#en" });
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await setControls(page, { text: "a", password: "password", encoding: 1, encryption: method });
      const before = browserThreadsMs(browser.process().pid, "DedicatedWorker");
      await runCommand(page, "btnEncodeEncrypt");
      times.push(browserThreadsMs(browser.process().pid, "DedicatedWorker") - before);
    } finally {
      await browser.close();
    }
  }
  return median(times);
}

function nativeKeyTimes() {
  if (!existsSync(benchProgram)) {
    console.warn(`${benchProgram} is missing (cmake --preset bench && cmake --build --preset bench); native figures left out`);
    return null;
  }
  const output = execFileSync(benchProgram, ["--benchmark_filter=^BM_DeriveKey(128|256|384)/", "--benchmark_format=json",
                                             `--benchmark_repetitions=${rounds}`, "--benchmark_report_aggregates_only=true"],
                              { env: { ...process.env, VEILSCRIPT_DISABLE_SHA_EXTENSIONS: "1" }, encoding: "utf8" });
  // Each row runs ours and the OpenSSL peer; the counter ours_ms is ours alone.
  const results = {};
  for (const row of JSON.parse(output).benchmarks) {
    if (row.aggregate_name === "median") {
      results[row.run_name.split("/")[0]] = row.ours_ms;
    }
  }
  return results;
}

// One command through the page's button, as the window bench times the window's: from the click
// to the result painted in the box, the key derivation included; the part after the key (the
// status line cleared) apart; and the processor time of every thread of the browser meanwhile.
async function pageCommandTimes(page, buttonId, browserPid) {
  const before = browserThreadsMs(browserPid, "");
  const wall = await page.evaluate((id) => new Promise((resolve) => {
    const status = document.getElementById("lblStatus");
    const start = performance.now();
    let keyDone = start;
    const watcher = new MutationObserver(() => {
      if (status.textContent === "") keyDone = performance.now();
    });
    watcher.observe(status, { childList: true, characterData: true, subtree: true });
    document.addEventListener("veilscript-command-end", () => {
      watcher.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        const end = performance.now();
        resolve({ whole: end - start, afterKey: end - keyDone });
      }, 0));
    }, { once: true });
    document.getElementById(id).click();
  }), buttonId);
  return { ...wall, processor: browserThreadsMs(browserPid, "") - before };
}

// The window's figures for the same number of characters from its own benchmark, fastest of the
// runs: whole command (key included) in wall time, and processor time beyond the key.
function windowCommandTimes(characters) {
  if (!existsSync(windowBenchProgram)) {
    console.warn(`${windowBenchProgram} is missing (see the main README, "Benchmarks"); window figures left out`);
    return null;
  }
  const runs = Array.from({ length: Math.min(rounds, 3) }, () => {
    const output = execFileSync(windowBenchProgram, [String(characters / 1e6)], { encoding: "utf8" });
    // Columns by their heading, which may gain neighbours: the figures stand right-aligned under
    // their headings, so each heading is the text above the figure back to the figure before.
    const lines = output.trimEnd().split("\n");
    const headingLine = lines.find((line) => line.trim().startsWith("size"));
    const figures = {};
    let previousEnd = 0;
    for (const figure of lines.at(-1).matchAll(/\S+/g)) {
      const end = figure.index + figure[0].length;
      figures[headingLine.slice(previousEnd, end).trim()] = Number(figure[0]);
      previousEnd = end;
    }
    const seconds = (heading) => {
      if (!(heading in figures)) throw new Error(`the window's benchmark has no column "${heading}"`);
      return figures[heading] * 1e3;
    };
    return { key: seconds("key s"), encrypt: seconds("encrypt"), decrypt: seconds("decrypt"),
             encryptBeyondKey: seconds("enc cpu-key"), decryptBeyondKey: seconds("dec cpu-key") };
  });
  const fastest = (field) => Math.min(...runs.map((run) => run[field]));
  return Object.fromEntries(Object.keys(runs[0]).map((field) => [field, fastest(field)]));
}

function megabyteText() {
  const line = "Smörgåsbord för alla: 0123456789 abcdefghijklmnopqrstuvwxyz ÅÄÖ åäö!\n";
  return line.repeat(Math.ceil((1 << 20) / (line.length + 1))).slice(0, 1 << 20);
}


const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, { hash: "#en" });
  const native = nativeKeyTimes();
  let pageKey256Processor = null;
  console.log("Key derivation (median of %d, ms)   page processor   page wall   native portable   ratio (processor)   first key of a fresh page   its ratio", rounds);
  for (const [method, bits, name] of [[0, 128, "BM_DeriveKey128"], [1, 256, "BM_DeriveKey256"], [4, 384, "BM_DeriveKey384"]]) {
    const times = await pageKeyTimes(page, method, browser.process().pid);
    const web = median(times.processor);
    if (bits === 256) pageKey256Processor = web;
    const peer = native?.[name];
    const first = await firstKeyTimes(method);
    console.log(`  DeriveKey${bits}                   ${web.toFixed(1).padStart(14)} ${median(times.wall).toFixed(1).padStart(11)}  ${peer ? peer.toFixed(1).padStart(16) : "-".padStart(16)}   ${(peer ? (web / peer).toFixed(2) + "x" : "-").padStart(17)}   ${first.toFixed(1).padStart(25)}   ${peer ? (first / peer).toFixed(2) + "x" : "-"}`);
  }

  // 1 MB through the buttons, beside the window's benchmark on as many characters; fastest of
  // the rounds on both sides, the least disturbed. The page's processor time beyond the key is
  // that of all its threads less the worker's median for the same derivation above.
  const text = megabyteText();
  const encrypts = [];
  const decrypts = [];
  for (let round = 0; round < Math.min(rounds, 3); ++round) {
    await setControls(page, { text, password: "password", encoding: 1, encryption: 1 });
    encrypts.push(await pageCommandTimes(page, "btnEncodeEncrypt", browser.process().pid));
    decrypts.push(await pageCommandTimes(page, "btnDecodeDecrypt", browser.process().pid));
    if ((await textValue(page)) !== text) throw new Error("the megabyte did not come back");
  }
  const fastest = (list, field) => Math.min(...list.map((entry) => entry[field]));
  const window = windowCommandTimes(text.length);
  const cell = (value, width) => (value === undefined || value === null ? "-" : value.toFixed(0)).padStart(width);
  const ratio = (a, b) => (b ? (a / b).toFixed(2) + "x" : "-");
  console.log("1 MB of text, AES 256, letters (ms)   page whole   window whole   ratio   page after key   page processor beyond key   window processor beyond key");
  for (const [name, list, whole, beyond] of [["encrypt", encrypts, "encrypt", "encryptBeyondKey"], ["decrypt", decrypts, "decrypt", "decryptBeyondKey"]]) {
    const pageWhole = fastest(list, "whole");
    const pageBeyond = fastest(list, "processor") - (pageKey256Processor ?? 0);
    console.log(`  ${name}  ${cell(pageWhole, 32)} ${cell(window?.[whole], 14)}   ${ratio(pageWhole, window?.[whole]).padStart(5)} ${cell(fastest(list, "afterKey"), 16)} ${cell(pageBeyond, 27)} ${cell(window?.[beyond], 29)}`);
  }
  if (window) {
    console.log(`  (window key derivation alone: ${window.key.toFixed(0)} ms wall, on the processor's fastest path)`);
  }
} finally {
  await browser.close();
}

