// The worker's messages to the page, driven in Node with the core module the page carries: what
// each command reports, in which order, before and after the window would lock.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, it as baseIt } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

// A key derivation takes seconds under load; no test here is about time.
const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);

const root = fileURLToPath(new URL("../..", import.meta.url));
const modulePath = process.env.VEILSCRIPT_CORE_MODULE ?? `${root}build/web/web/veilscript-core.js`;
const createVeilscriptCore = createRequire(import.meta.url)(modulePath);
const workerSource = readFileSync(`${root}web/page/worker.js`, "utf8");

// One worker: its script runs in a context of its own, as in a browser's worker global scope.
function startWorker() {
  const posted = [];
  let wake = null;
  const context = vm.createContext({
    createVeilscriptCore, TextDecoder, TextEncoder, Uint8Array, Uint16Array, Math, String, console,
    onmessage: null,
    postMessage: (message) => {
      posted.push(structuredClone(message));
      wake?.();
    },
  });
  vm.runInContext(workerSource, context);
  const ends = new Set(["refused", "incomplete", "done", "illegal", "unchanged", "failed", "strength", "passphrase"]);
  // Posts one request and gives every message up to the one that ends the command.
  return async (request) => {
    posted.length = 0;
    const finished = new Promise((resolve) => {
      wake = () => ends.has(posted.at(-1).kind) && resolve();
    });
    context.onmessage({ data: { password: "", encrypted: false, alphabet: 1, method: 1, ...request } });
    await finished;
    return [...posted];
  };
}

const kinds = (messages) => messages.map((message) => message.kind);

describe("worker messages", () => {
  const send = startWorker();

  it("a whole decryption is done with whole: true, a cut one with whole: false and its text", async () => {
    const [encoded] = (await send({ command: "encode", text: "Hemligt brev\r\nmed två rader", password: "horse staple", encrypted: true })).slice(-1);
    assert.equal(encoded.kind, "done");
    assert.equal(encoded.whole, true);
    const code = encoded.text;

    const good = await send({ command: "decode", text: code, password: "horse staple", encrypted: true });
    assert.deepEqual(kinds(good), ["locked", "key", "keyDone", "done"]);
    assert.equal(good.at(-1).text, "Hemligt brev\r\nmed två rader");
    assert.equal(good.at(-1).whole, true);

    // Without its last byte the envelope is no whole number of blocks: never whole.
    const cut = await send({ command: "decode", text: code.slice(0, -2), password: "horse staple", encrypted: true });
    assert.deepEqual(kinds(cut), ["locked", "key", "keyDone", "done"]);
    assert.equal(cut.at(-1).whole, false);
    assert.ok(cut.at(-1).text.startsWith("Hemligt brev"), "the text the decryption gave is kept");

    const plain = await send({ command: "decode", text: "LH" });
    assert.deepEqual(plain.at(-1), { kind: "done", text: "A", whole: true });
  });

  it("an odd code is incomplete before anything is locked; with foreign characters it is illegal", async () => {
    for (const text of ["LHGGL", "LH G\r\nGL\n", "LH\u00a0G"]) {
      assert.deepEqual(await send({ command: "decode", text, password: "pw", encrypted: true }), [{ kind: "incomplete" }], text);
    }
    // An encode of the same text is no code and goes ahead.
    assert.deepEqual(kinds(await send({ command: "encode", text: "LHGGL" })), ["locked", "done"]);
    // A character outside the alphabet is the worse fault, told after the key as ever.
    assert.deepEqual(await send({ command: "decode", text: "LH\r\n GX!" }),
      [{ kind: "locked" }, { kind: "illegal", line: 2, column: 4, codePoint: 0x21, shown: true }]);
  });

  it("a code with no-break spaces decodes like one with blanks", async () => {
    assert.deepEqual((await send({ command: "decode", text: "\u00a0L\u00a0H\u00a0\r\n" })).at(-1),
      { kind: "done", text: "A", whole: true });
  });

  it("a code with the invisible characters of copied text decodes as without them", async () => {
    for (const text of ["\ufeffLH", "L\u200bH", "L\u00adH\u2060", "\u202fL\u3000H\u200e\u200f\u2064"]) {
      assert.deepEqual((await send({ command: "decode", text })).at(-1), { kind: "done", text: "A", whole: true },
                       JSON.stringify(text));
    }
    assert.deepEqual(await send({ command: "decode", text: "L\u200bHG\u2060" }), [{ kind: "incomplete" }]);
  });

  it("a decomposed text is encoded as its Latin-1 letters", async () => {
    assert.deepEqual((await send({ command: "encode", text: "a\u030ao\u0308\u212b", alphabet: 0 })).at(-1),
      { kind: "done", text: "E5F6C5", whole: true });
    assert.deepEqual(await send({ command: "encode", text: "e\u0301\u0301" }),
      [{ kind: "refused", field: "text", line: 1, column: 3, codePoint: 0x301, shown: false }]);
  });

  it("refused characters are placed: the text's with its code point, the password's without", async () => {
    const cases = [
      { text: "one\r\ntwo\rthree\nI\u2019m", password: "", expected: { field: "text", line: 4, column: 2, codePoint: 0x2019, shown: false } },
      { text: "\u00e9\ud83d\ude00 x", password: "", expected: { field: "text", line: 1, column: 2, codePoint: 0x1f600, shown: true } },
      { text: "ok", password: "pw\u20ac", expected: { field: "password", line: 1, column: 3 } },
      { text: "ok", password: "pa\u0323", expected: { field: "password", line: 1, column: 3 } },
      { text: "\u20ac", password: "\u20ac", expected: { field: "text", line: 1, column: 1, codePoint: 0x20ac, shown: false } },
    ];
    for (const command of ["encode", "decode"]) {
      for (const { text, password, expected } of cases) {
        assert.deepEqual(await send({ command, text, password, encrypted: password !== "" }),
          [{ kind: "refused", ...expected }], `${command} ${text}`);
      }
    }
  });

  it("with the page's language, a refusal comes worded by the core as well", async () => {
    const cases = [
      [{ command: "encode", text: "a\u{1f600}", language: "sv" },
       { kind: "refused", field: "text", line: 1, column: 2, codePoint: 0x1f600, shown: true,
         message: "Programmet är endast kompatibelt med ANSI-tecken. Texten har ”\u{1f600}” (U+1F600) på rad 1, kolumn 2." }],
      [{ command: "decode", text: "ok", password: "pw\u20ac", encrypted: true, language: "en" },
       { kind: "refused", field: "password", line: 1, column: 3,
         message: "This program is only compatible with ANSI chars. The password has a character above U+00FF in column 3." }],
      [{ command: "decode", text: "LHG", language: "sv" },
       { kind: "incomplete", message: "Koden är ofullständig: den har ett udda antal tecken." }],
      [{ command: "decode", text: "LH\r\n G\u0085!", language: "en" },
       { kind: "illegal", line: 2, column: 3, codePoint: 0x85, shown: false,
         message: "The text contains illegal characters for this encoding. The first is U+0085 at line 2, column 3." }],
      // A code all in another alphabet names it; a mixture does not.
      [{ command: "decode", text: "61 62\r\n63", alphabet: 1, language: "en" },
       { kind: "illegal", line: 1, column: 1, codePoint: 0x36, shown: true,
         message: "The text contains illegal characters for this encoding. The first is “6” (U+0036) at line 1, " +
           "column 1. The code is in ENCODING_HEX: choose that encoding." }],
      [{ command: "decode", text: "nhnj", alphabet: 2, language: "sv" },
       { kind: "illegal", line: 1, column: 1, codePoint: 0x6e, shown: true,
         message: "Texten innehåller otillåtna tecken för denna kodning. Det första är ”n” (U+006E) på rad 1, " +
           "kolumn 1. Koden är skriven i ENCODING_LETTERS: välj den kodningen." }],
      [{ command: "decode", text: "61NH", alphabet: 2, language: "en" },
       { kind: "illegal", line: 1, column: 1, codePoint: 0x36, shown: true,
         message: "The text contains illegal characters for this encoding. The first is “6” (U+0036) at line 1, column 1." }],
      // A language the catalog lacks: the refusal as ever, without words.
      [{ command: "decode", text: "LHG", language: "fr" }, { kind: "incomplete" }],
    ];
    for (const [request, expected] of cases) {
      assert.deepEqual((await send(request)).at(-1), expected, JSON.stringify(request));
    }
  });

  it("illegal characters are placed in the code as typed, invisible ones too", async () => {
    const cases = [
      { text: "6162", alphabet: 1, expected: { line: 1, column: 1, codePoint: 0x36, shown: true } },
      { text: "NH\u00ad\u0085NJ", alphabet: 1, expected: { line: 1, column: 4, codePoint: 0x85, shown: false } },
      { text: "\u200bN\ufeffH\u2060N\u00a0\u00ac", alphabet: 1, expected: { line: 1, column: 8, codePoint: 0xac, shown: true } },
      { text: "41\r\n4\u00002", alphabet: 0, expected: { line: 2, column: 2, codePoint: 0, shown: false } },
      { text: "41\r42\n\tzz", alphabet: 0, expected: { line: 3, column: 2, codePoint: 0x7a, shown: true } },
    ];
    for (const { text, alphabet, expected } of cases) {
      assert.deepEqual(await send({ command: "decode", text, alphabet }),
        [{ kind: "locked" }, { kind: "illegal", ...expected }], JSON.stringify(text));
    }
  });

  it("a text of more than a megabyte reports the envelope's progress, a megabyte or less none", async () => {
    const progressOf = (messages) => {
      const kindsSeen = kinds(messages);
      const between = messages.slice(kindsSeen.indexOf("keyDone") + 1, -1);
      assert.ok(between.every((message) => message.kind === "progress"), `only progress between: ${kindsSeen}`);
      return between;
    };
    const megabyte = "x".repeat(1 << 20);
    assert.deepEqual(progressOf(await send({ command: "encode", text: megabyte, password: "p", encrypted: true, alphabet: 0 })), []);
    const encoded = await send({ command: "encode", text: megabyte + "y", password: "p", encrypted: true, alphabet: 0 });
    const code = encoded.at(-1).text;
    for (const [messages, direction] of [[encoded, 1],
                                         [await send({ command: "decode", text: code, password: "p", encrypted: true, alphabet: 0 }), 2]]) {
      const reports = progressOf(messages);
      const percents = reports.map((report) => report.percent);
      assert.equal(percents[0], 0);
      assert.equal(percents.at(-1), 100);
      assert.ok(percents.length > 10, `${percents.length} reports`);
      assert.deepEqual([...percents].sort((a, b) => a - b), percents, "rising");
      assert.ok(reports.every((report) => report.direction === direction));
    }
    // A text without a password has no envelope, and so nothing to report.
    assert.deepEqual(kinds(await send({ command: "encode", text: megabyte + "y", alphabet: 0 })), ["locked", "done"]);
  });
});

// The catalog as the worker reaches it: refusals worded in full. (The page's other texts are
// embedded by its build from the catalog program: see catalog.test.mjs.)
describe("message catalog through the bridge", async () => {
  const core = await createVeilscriptCore();
  const withBytes = (text, use) => {
    const bytes = new TextEncoder().encode(text);
    const pointer = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, pointer);
    try {
      return use(pointer, bytes.length);
    } finally {
      core._free(pointer);
    }
  };
  // Read after the call: memory may have grown under it.
  const textOf = (length) => (length < 0 ? null
    : new TextDecoder().decode(core.HEAPU8.slice(core._vs_message_text(), core._vs_message_text() + length)));
  const refusal = (kind, language, line, column, codePoint) =>
    withBytes(language, (pointer, length) => textOf(core._vs_refusal_message(kind, pointer, length, line, column, codePoint)));

  it("refusals worded in full, the character shown only where it can be seen", () => {
    const cases = [
      [[1, "sv", 2, 3, 0x1f642], "Programmet är endast kompatibelt med ANSI-tecken. Texten har ”\u{1f642}” (U+1F642) på rad 2, kolumn 3."],
      [[1, "sv", 2, 3, 0x2019], "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+2019 på rad 2, kolumn 3."],
      [[1, "en", 1, 7, 0x1f600], "This program is only compatible with ANSI chars. The text has “\u{1f600}” (U+1F600) at line 1, column 7."],
      [[1, "en", 4, 1, 0x2028], "This program is only compatible with ANSI chars. The text has U+2028 at line 4, column 1."],
      [[1, "en", 0, 0, 0], "This program is only compatible with ANSI chars."],
      [[2, "sv", 0, 9, 0], "Programmet är endast kompatibelt med ANSI-tecken. Lösenordet har ett tecken över U+00FF i kolumn 9."],
      [[2, "en", 0, 0, 0], "This program is only compatible with ANSI chars. The password has a character above U+00FF."],
      [[3, "sv", 0, 0, 0], "Koden är ofullständig: den har ett udda antal tecken."],
      [[4, "en", 1, 4, 0x85], "The text contains illegal characters for this encoding. The first is U+0085 at line 1, column 4."],
      [[4, "sv", 3, 2, 0x7a], "Texten innehåller otillåtna tecken för denna kodning. Det första är ”z” (U+007A) på rad 3, kolumn 2."],
      [[4, "en", 0, 0, 0], "The text contains illegal characters for this encoding."],
      [[5, "en", 1, 1, 0x41], null],
      [[1, "xx", 1, 1, 0x2019], null],
      [[1, "en", 1, 1, 0x110000], null],
    ];
    for (const [args, expected] of cases) {
      assert.equal(refusal(...args), expected, JSON.stringify(args));
    }
  });
});

// The password table every front end shares (tests/data/password_strength.txt): the worker's
// verdict is the window's and the tool's, word for word.
describe("password strength and passphrases through the worker", () => {
  const send = startWorker();
  const methods = { aes128: 0, aes256: 1, blowfish128: 2, blowfish256: 3, blowfish384: 4 };
  const rows = readFileSync(`${root}tests/data/password_strength.txt`, "utf8").split("\n")
    .filter((line) => line !== "" && !line.startsWith("#"))
    .map((line) => line.split("\t"))
    .filter((fields) => fields.length === 4)
    .map(([password, method, duration, what]) => ({ password, method, duration, what }));
  const verdict = (duration) => (duration === "at once" ? "Found at once: it is among the most common passwords."
    : `One graphics card would find this password in ${duration}.`);

  it("every password of the table gets its written verdict, weak unless more than a thousand years", async () => {
    assert.ok(rows.length >= 40);
    let serial = 0;
    for (const row of rows) {
      const [reply] = await send({ command: "strength", password: row.password, method: methods[row.method],
                                   language: "en", serial: ++serial });
      assert.equal(reply.kind, "strength");
      assert.equal(reply.serial, serial);
      assert.equal(reply.text, verdict(row.duration), `${row.password} (${row.what})`);
      assert.equal(reply.weak, row.duration !== "more than a thousand years", row.password);
    }
  });

  it("in Swedish too, and nothing for an empty password or one beyond Latin-1", async () => {
    const [swedish] = await send({ command: "strength", password: "kalle1985!x", method: 1, language: "sv" });
    assert.equal(swedish.text, "Ett grafikkort skulle hitta lösenordet på ungefär 2 timmar.");
    assert.equal(swedish.weak, true);
    for (const password of ["", "5€uro"]) {
      const [none] = await send({ command: "strength", password, method: 1, language: "en" });
      assert.equal(none.text, "");
      assert.equal(none.weak, false);
    }
  });

  it("a passphrase: five words of the language's list with their exact strength", async () => {
    const [english] = await send({ command: "passphrase", words: 5, method: 0, language: "en" });
    assert.equal(english.passphrase.split(" ").length, 5);
    assert.match(english.passphrase, /^[a-z-]+( [a-z-]+){4}$/);
    assert.equal(english.strength, "5 words from a list of 7,776: 64.6 bits. One graphics card would find this password in more than a thousand years.");
    const [swedish] = await send({ command: "passphrase", words: 3, method: 1, language: "sv" });
    assert.match(swedish.passphrase, /^[a-zåäö]+( [a-zåäö]+){2}$/);
    assert.equal(swedish.strength, "3 ord ur en lista med 4\u00a0096 ord: 36,0 bitar. Ett grafikkort skulle hitta lösenordet på ungefär 5 månader.");
    const [again] = await send({ command: "passphrase", words: 5, method: 0, language: "en" });
    assert.notEqual(again.passphrase, english.passphrase);
  });

  it("every suggested passphrase round-trips through every method and alphabet", async () => {
    const phrases = [(await send({ command: "passphrase", words: 5, method: 1, language: "en" }))[0].passphrase];
    for (let attempt = 0; attempt < 200 && phrases.length < 2; ++attempt) {
      const [swedish] = await send({ command: "passphrase", words: 5, method: 1, language: "sv" });
      if (/[åäö]/.test(swedish.passphrase)) {
        phrases.push(swedish.passphrase);
      }
    }
    assert.equal(phrases.length, 2);
    for (const password of phrases) {
      for (let method = 0; method < 5; ++method) {
        for (let alphabet = 0; alphabet < 3; ++alphabet) {
          const encoded = (await send({ command: "encode", text: "Hemligt möte", password, encrypted: true, method, alphabet })).at(-1);
          assert.equal(encoded.kind, "done");
          const decoded = (await send({ command: "decode", text: encoded.text, password, encrypted: true, method, alphabet })).at(-1);
          assert.equal(decoded.text, "Hemligt möte", `${password} ${method} ${alphabet}`);
          assert.equal(decoded.whole, true);
        }
      }
    }
  });
});
