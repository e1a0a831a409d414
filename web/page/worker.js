// The worker runs one command at a time in the WebAssembly core and reports each step, so that
// the page can show the locked window and the status line while the key is made. The texts are
// copied into the module's memory for a command and wiped there when it ends, with the key.
//
// The page posts { command: "encode" | "decode", text, password, encrypted, alphabet, method,
// language }. The worker answers with these messages, in this order:
//   Before anything is locked, at most one of these, which ends the command:
//     { kind: "refused", field: "text", line, column, codePoint, shown }
//         the text holds a character above U+00FF; the first such character and where it stands
//         (line and column from 1, CR LF, lone CR and lone LF each one line break, a surrogate
//         pair one column; codePoint is the whole character's)
//     { kind: "refused", field: "password", line, column }
//         the same for the password, whose character is never told
//     { kind: "incomplete" }
//         a code to decode has an odd number of symbols (whitespace not counted): its end is
//         missing; only for a text made of the alphabet's symbols, else "illegal" comes later
//   Otherwise:
//     { kind: "locked" }                          the window locks
//     { kind: "key" }, { kind: "keyDone" }         around the key step, only with a password
//     { kind: "progress", percent, direction }    the envelope's progress (0 to 100; direction 1
//                                                 encrypting, 2 decrypting), only with a password
//                                                 and a text of more than 1 MB
//   and then one of these, which ends the command:
//     { kind: "done", text, whole }
//         the new text; whole is false when a decryption did not end in a valid closing block
//         (a wrong password, method or code), true otherwise; the text is what it gave all the same
//     { kind: "illegal", line, column, codePoint, shown }
//         the code holds a character outside the alphabet; the first one, placed in the code as
//         typed (its whitespace counted); the text stays
//     { kind: "unchanged" }                        no alphabet or no method selected: the text stays
//     { kind: "failed", message }                  the core stopped; the text stays
// With a language of the catalog ("sv", "en"), every refusal ("refused", "incomplete",
// "illegal") also carries message: the refusal worded in full by the core in that language, as
// the window words it (whether the character is shown as itself is the core's to decide); for a
// code all in another alphabet it ends by naming that one.
//
// For a QR code (qr.js) the page posts { command: "qr", text, alphabet, language }, locking nothing, and
// the worker answers with one message:
//     { kind: "qr", payload }        the code as the QR code holds it (see PageCommands::QrPayload)
//     { kind: "qr", refusal: "illegal", line, column, codePoint, shown }
//     { kind: "qr", refusal: "incomplete" | "unchanged" }
"use strict";

const kStatus = { done: 0, notAnsi: 1, illegalChars: 2, unchanged: 3, notWhole: 4 };
const kCheck = { ready: 0, notAnsiText: 1, notAnsiPassword: 2, incomplete: 3 };
// The engine's optimised code for the long hash chains is ready before the user's first command
// (see PageCommands::WarmUp).
// The envelope's percentages, passed on for a text of more than a megabyte; a short one is done
// before the page could show them.
const kProgressFrom = 1 << 20;
let reportsProgress = false;
const corePromise = createVeilscriptCore({
  veilscriptProgress: (percent, direction) => {
    if (reportsProgress) {
      postMessage({ kind: "progress", percent, direction });
    }
  },
}).then((core) => {
  core._vs_warm_up();
  return core;
});

function copyIn(core, text) {
  const units = text.length;
  const pointer = core._malloc(Math.max(2, units * 2));
  const view = new Uint16Array(core.HEAPU8.buffer, pointer, units);
  for (let k = 0; k < units; ++k) {
    view[k] = text.charCodeAt(k);
  }
  return { pointer, units };
}

function wipeAndFree(core, buffer) {
  new Uint8Array(core.HEAPU8.buffer, buffer.pointer, buffer.units * 2).fill(0);
  core._free(buffer.pointer);
}

function resultText(core) {
  const units = core._vs_result_length();
  if (units === 0) {
    return "";
  }
  const bytes = new Uint8Array(core.HEAPU8.buffer, core._vs_result(), units * 2);
  return new TextDecoder("utf-16le").decode(bytes);
}

function place(core) {
  return { line: core._vs_place_line(), column: core._vs_place_column() };
}

// The refusal's words from the core's catalog (see page_messages.h): kind 1 a text's character
// above U+00FF, 2 the password's, 3 an odd code, 4 a code's illegal character. Nothing without a
// language. The text may name a character of the user's text; vs_forget wipes the core's copy.
const kRefusal = { notAnsiText: 1, notAnsiPassword: 2, incomplete: 3, illegal: 4 };
function refusalWords(core, language, kind, { line = 0, column = 0, codePoint = 0 } = {}) {
  if (language === undefined) {
    return {};
  }
  const bytes = new TextEncoder().encode(language);
  const pointer = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, pointer);
  try {
    const length = core._vs_refusal_message(kind, pointer, bytes.length, line, column, codePoint);
    if (length < 0) {
      return {};
    }
    const at = core._vs_message_text();
    return { message: new TextDecoder().decode(core.HEAPU8.subarray(at, at + length)) };
  } finally {
    core._free(pointer);
  }
}

// After a decode refused for its characters, the sentence naming the alphabet the code is all
// in, if it is; appended to the refusal's words.
function withOtherAlphabet(core, language, words) {
  if (words.message === undefined) {
    return words;
  }
  const bytes = new TextEncoder().encode(language);
  const pointer = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, pointer);
  try {
    const length = core._vs_other_alphabet_message(pointer, bytes.length);
    if (length < 0) {
      return words;
    }
    const at = core._vs_message_text();
    return { message: words.message + " " + new TextDecoder().decode(core.HEAPU8.subarray(at, at + length)) };
  } finally {
    core._free(pointer);
  }
}

function placed(core) {
  return { ...place(core), codePoint: core._vs_place_code_point(), shown: core._vs_place_shown() === 1 };
}

function run(core, request, text, password) {
  const decodingAlphabet = request.command === "decode" ? request.alphabet : -1;
  const check = core._vs_check(text.pointer, text.units, password.pointer, password.units, decodingAlphabet);
  if (check === kCheck.notAnsiText) {
    const at = placed(core);
    postMessage({ kind: "refused", field: "text", ...at, ...refusalWords(core, request.language, kRefusal.notAnsiText, at) });
    return;
  }
  if (check === kCheck.notAnsiPassword) {
    // Only the column: the password's character is never named.
    const at = place(core);
    postMessage({ kind: "refused", field: "password", ...at,
                  ...refusalWords(core, request.language, kRefusal.notAnsiPassword, { column: at.column }) });
    return;
  }
  if (check === kCheck.incomplete) {
    postMessage({ kind: "incomplete", ...refusalWords(core, request.language, kRefusal.incomplete) });
    return;
  }
  postMessage({ kind: "locked" });
  if (request.encrypted) {
    postMessage({ kind: "key" });
    core._vs_make_key(password.pointer, password.units, request.method);
    postMessage({ kind: "keyDone" });
  }
  const transform = request.command === "encode" ? core._vs_encode : core._vs_decode;
  const status = transform(text.pointer, text.units, request.alphabet, request.encrypted ? 1 : 0, request.method);
  if (status === kStatus.done || status === kStatus.notWhole) {
    postMessage({ kind: "done", text: resultText(core), whole: status === kStatus.done });
  } else if (status === kStatus.illegalChars) {
    const at = placed(core);
    const words = refusalWords(core, request.language, kRefusal.illegal, at);
    postMessage({ kind: "illegal", ...at, ...withOtherAlphabet(core, request.language, words) });
  } else {
    postMessage({ kind: "unchanged" });
  }
}

const kQrStatus = { [kStatus.done]: "", [kStatus.illegalChars]: "illegal", 5: "incomplete" };

function runQr(core, request) {
  const code = copyIn(core, request.text);
  request.text = "";
  try {
    const status = core._vs_qr_payload(code.pointer, code.units, request.alphabet);
    const refusal = kQrStatus[status] ?? "unchanged";
    if (refusal === "") {
      postMessage({ kind: "qr", payload: resultText(core) });
    } else if (refusal === "illegal") {
      const at = placed(core);
      const words = refusalWords(core, request.language, kRefusal.illegal, at);
      // The hint alone too, for a code read from a QR code, whose places mean nothing in the box.
      const hinted = withOtherAlphabet(core, request.language, { message: "" });
      postMessage({ kind: "qr", refusal, ...at, ...withOtherAlphabet(core, request.language, words),
                    otherAlphabet: hinted.message.trim() || undefined });
    } else {
      postMessage({ kind: "qr", refusal,
                    ...(refusal === "incomplete" ? refusalWords(core, request.language, kRefusal.incomplete) : {}) });
    }
  } finally {
    wipeAndFree(core, code);
    core._vs_forget();
  }
}

// The password's strength (strength.js) and a suggested passphrase, locking nothing; each answered
// with one message:
//   { command: "strength", password, method, language, serial }
//     -> { kind: "strength", serial, text, weak }   text "" without a verdict (empty password,
//                                                   a character above U+00FF)
//   { command: "passphrase", words, method, language }
//     -> { kind: "passphrase", passphrase, strength }
function messageWords(core, length) {
  if (length < 0) {
    return "";
  }
  const at = core._vs_message_text();
  return new TextDecoder().decode(core.HEAPU8.subarray(at, at + length));
}

function withLanguage(core, language, use) {
  const bytes = new TextEncoder().encode(language ?? "");
  const pointer = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, pointer);
  try {
    return use(pointer, bytes.length);
  } finally {
    core._free(pointer);
  }
}

function runStrength(core, request) {
  const password = copyIn(core, request.password);
  request.password = "";
  try {
    const length = withLanguage(core, request.language, (language, languageLength) =>
      core._vs_strength(password.pointer, password.units, request.method, language, languageLength));
    postMessage({ kind: "strength", serial: request.serial, text: messageWords(core, length),
                  weak: length >= 0 && core._vs_strength_weak() === 1 });
  } finally {
    wipeAndFree(core, password);
    core._vs_forget();
  }
}

function runPassphrase(core, request) {
  try {
    withLanguage(core, request.language, (language, languageLength) => {
      const passphrase = messageWords(core, core._vs_passphrase(request.words, language, languageLength));
      const strength = messageWords(core, core._vs_passphrase_strength(request.method, language, languageLength));
      postMessage({ kind: "passphrase", passphrase, strength });
    });
  } finally {
    core._vs_forget();
  }
}

onmessage = async (event) => {
  const core = await corePromise;
  const request = event.data;
  if (request.command === "qr") {
    runQr(core, request);
    return;
  }
  if (request.command === "strength") {
    runStrength(core, request);
    return;
  }
  if (request.command === "passphrase") {
    runPassphrase(core, request);
    return;
  }
  reportsProgress = request.text.length > kProgressFrom;
  const text = copyIn(core, request.text);
  const password = copyIn(core, request.password);
  request.text = request.password = "";
  try {
    run(core, request, text, password);
  } catch (error) {
    postMessage({ kind: "failed", message: String(error) });
  } finally {
    wipeAndFree(core, text);
    wipeAndFree(core, password);
    core._vs_forget();
  }
};
