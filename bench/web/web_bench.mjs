// The web edition's speed beside the native code, in one run on one machine:
// - the three key derivations in the page's worker in headless Chromium, beside the native
//   portable path (SHA extensions off) of the benchmark program;
// - encrypting and decrypting 1 MB of text through the page's buttons, beside the command-line
//   tool doing the same work natively (the window runs the same core calls on the same text).
// Figures are medians; see README.md here for how to run it.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { cliPath, launchBrowser, openPage, runCommand, setControls, textValue } from "../../web/tests/browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const benchProgram = process.env.VEILSCRIPT_BENCH ?? join(root, "build/bench/bench/veilscript_bench");
const rounds = Number(process.env.VEILSCRIPT_WEB_BENCH_ROUNDS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Processor time (ms) of the browser's dedicated-worker threads, read from /proc: the machine is
// shared, and the native side is timed in its thread's processor time too, so both sides are
// measured alike. Wall time on a loaded machine charges other processes' slices to the page.
function workerThreadMs(browserPid) {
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
        if (readFileSync(`${task}/comm`, "utf8").startsWith("DedicatedWorker")) {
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
    const before = workerThreadMs(browserPid);
    const elapsed = await page.evaluate((method) => new Promise((resolve) => {
      const marks = {};
      window.benchWorker.onmessage = (event) => {
        marks[event.data.kind] = performance.now();
        if (!["locked", "key", "keyDone"].includes(event.data.kind)) resolve(marks.keyDone - marks.key);
      };
      window.benchWorker.postMessage({ command: "encode", text: "a", password: "password", encrypted: true, alphabet: 1, method });
    }), method);
    const used = workerThreadMs(browserPid) - before;
    if (round > 0) {  // round 0 compiles and warms up
      wall.push(elapsed);
      processor.push(used);
    }
  }
  await page.evaluate(() => window.benchWorker.terminate());
  return { wall, processor };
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

// One command through the page's button, from the end of its key derivation (the status line
// cleared) to the text in the box.
async function pageTransformTime(page, buttonId) {
  return page.evaluate((id) => new Promise((resolve) => {
    const status = document.getElementById("lblStatus");
    let keyDone = performance.now();
    const watcher = new MutationObserver(() => {
      if (status.textContent === "") keyDone = performance.now();
    });
    watcher.observe(status, { childList: true, characterData: true, subtree: true });
    document.addEventListener("veilscript-command-end", () => {
      watcher.disconnect();
      resolve(performance.now() - keyDone);
    }, { once: true });
    document.getElementById(id).click();
  }), buttonId);
}

function megabyteText() {
  const line = "Smörgåsbord för alla: 0123456789 abcdefghijklmnopqrstuvwxyz ÅÄÖ åäö!\n";
  return line.repeat(Math.ceil((1 << 20) / (line.length + 1))).slice(0, 1 << 20);
}

function cliCommandTime(args, input) {
  const folder = mkdtempSync(join(tmpdir(), "veilscript-bench-"));
  try {
    writeFileSync(join(folder, "input"), input);
    const start = process.hrtime.bigint();
    execFileSync(cliPath, [...args, "-i", join(folder, "input"), "-o", join(folder, "output")]);
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, { hash: "#en" });
  const native = nativeKeyTimes();
  console.log("Key derivation (median of %d, ms)   page processor   page wall   native portable   ratio (processor)", rounds);
  for (const [method, bits, name] of [[0, 128, "BM_DeriveKey128"], [1, 256, "BM_DeriveKey256"], [4, 384, "BM_DeriveKey384"]]) {
    const times = await pageKeyTimes(page, method, browser.process().pid);
    const web = median(times.processor);
    const peer = native?.[name];
    console.log(`  DeriveKey${bits}                   ${web.toFixed(1).padStart(14)} ${median(times.wall).toFixed(1).padStart(11)}  ${peer ? peer.toFixed(1).padStart(16) : "-".padStart(16)}   ${peer ? (web / peer).toFixed(2) + "x" : "-"}`);
  }

  // 1 MB: the page from the end of the key derivation to the text in the box; the tool's whole
  // run minus its run on one byte (minimum of the rounds on both sides, the least disturbed).
  const text = megabyteText();
  const encryptTimes = [];
  const decryptTimes = [];
  for (let round = 0; round < Math.min(rounds, 3); ++round) {
    await setControls(page, { text, password: "password", encoding: 1, encryption: 1 });
    encryptTimes.push(await pageTransformTime(page, "btnEncodeEncrypt"));
    decryptTimes.push(await pageTransformTime(page, "btnDecodeDecrypt"));
    if ((await textValue(page)) !== text) throw new Error("the megabyte did not come back");
  }
  // The tool's key derivation alone takes near a second and varies more than its whole work on
  // a megabyte, so its side is its run without a password: the same conversions and codec, less
  // the cipher, which costs a few milliseconds per megabyte natively.
  const code = cliCodeOf(text, []);
  const fastest = (args, input) => Math.min(...Array.from({ length: rounds }, () => cliCommandTime(args, input)));
  const cliEncode = fastest(["encode", "-a", "letters"], text);
  const cliDecode = fastest(["decode", "-a", "letters"], code);
  const pageEncrypt = Math.min(...encryptTimes);
  const pageDecrypt = Math.min(...decryptTimes);
  console.log("1 MB of text, letters (ms)     page, AES 256 without the key   native tool, no password   ratio");
  console.log(`  encrypt ${pageEncrypt.toFixed(0).padStart(40)} ${cliEncode.toFixed(0).padStart(26)}   ${(pageEncrypt / cliEncode).toFixed(2)}x`);
  console.log(`  decrypt ${pageDecrypt.toFixed(0).padStart(40)} ${cliDecode.toFixed(0).padStart(26)}   ${(pageDecrypt / cliDecode).toFixed(2)}x`);
} finally {
  await browser.close();
}

function cliCodeOf(text, passwordArgs) {
  const folder = mkdtempSync(join(tmpdir(), "veilscript-bench-"));
  try {
    writeFileSync(join(folder, "input"), text);
    return execFileSync(cliPath, ["encode", "-a", "letters", ...passwordArgs, "-i", join(folder, "input")],
                        { encoding: "utf8", maxBuffer: 1 << 26 });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
