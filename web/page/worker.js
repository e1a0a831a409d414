// The worker runs one command at a time in the WebAssembly core and reports each step, so that
// the page can show the locked window and the status line while the key is made. The texts are
// copied into the module's memory for a command and wiped there when it ends, with the key.
"use strict";

const kStatus = { done: 0, notAnsi: 1, illegalChars: 2, unchanged: 3 };
// The engine's optimised code for the long hash chains is ready before the user's first command
// (see PageCommands::WarmUp).
const corePromise = createVeilscriptCore().then((core) => {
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

function run(core, request, text, password) {
  if (!core._vs_acceptable(text.pointer, text.units, password.pointer, password.units)) {
    postMessage({ kind: "refused" });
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
  if (status === kStatus.done) {
    postMessage({ kind: "done", text: resultText(core) });
  } else if (status === kStatus.illegalChars) {
    postMessage({ kind: "illegal" });
  } else {
    postMessage({ kind: "unchanged" });
  }
}

onmessage = async (event) => {
  const core = await corePromise;
  const request = event.data;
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
