// Commands, run by the worker. One at a time: a click while one runs does nothing.
import { btnCopy, btnDecodeDecrypt, btnEncodeEncrypt, byId, cbEncoding, cbEncryption, frmMain, lockedInOrder, txtPassword } from "./controls.js";
import { showHistoryButtons, whileCommands, writeCommandResult } from "./command_undo.js";
import { clearStatus, interfaceLanguage, message, showStatus } from "./language.js";
import { veilscriptQr } from "./qr.js";
import { endNotice, passwordTyped, showErrorBox, showMethodWarning, showNotWholeNotice, showPassword } from "./status_boxes.js";
import { isTextLocked, lockText, readText } from "./text_box.js";

export const worker = new Worker(URL.createObjectURL(
  new Blob([byId("worker-source").textContent], { type: "text/javascript" })));
let running = null;
export const commandRunning = () => running !== null;
whileCommands(commandRunning);

function lock() {
  lockText(!isTextLocked());
  for (const control of lockedInOrder) {
    control.disabled = !control.disabled;
  }
  cbEncryption.disabled = true;
  btnCopy.disabled = true;
  veilscriptQr.lock(true);  // QR codes (qr.js)
  showHistoryButtons();
  frmMain.classList.add("busy");
}

function unlock() {
  lockText(!isTextLocked());
  for (const control of lockedInOrder) {
    control.disabled = !control.disabled;
  }
  cbEncryption.disabled = !passwordTyped();
  btnCopy.disabled = false;
  veilscriptQr.lock(false);  // QR codes (qr.js)
  frmMain.classList.remove("busy");
}

function finishCommand(whole = true) {
  const command = running;
  unlock();
  // The key step wrote in the status line; it goes back to what the choices call for, as in
  // the window: the warning again after a Blowfish command.
  showMethodWarning();
  if (!whole) {
    showNotWholeNotice();
  }
  (command.name === "encode" ? btnEncodeEncrypt : btnDecodeDecrypt).focus();
  running = null;
  showHistoryButtons();
  document.dispatchEvent(new CustomEvent("veilscript-command-end"));
}

worker.addEventListener("message", (event) => {
  const reply = event.data;
  switch (reply.kind) {
    case "refused":
    case "incomplete":
      running = null;
      showErrorBox(reply.message)
        .then(() => document.dispatchEvent(new CustomEvent("veilscript-command-end")));
      break;
    case "qr":  // answered in qr.js
      break;
    case "strength":  // answered in strength.js
    case "passphrase":
      break;
    case "locked":
      lock();
      break;
    case "key":
      showStatus(() => message("CreatingKey"));
      break;
    case "keyDone":
      clearStatus();
      break;
    case "progress":
      showStatus(() => (reply.direction === 1 ? message("ProgressEncrypting", reply.percent)
                                               : message("ProgressDecrypting", reply.percent)));
      break;
    case "done":
      writeCommandResult(reply.text);
      finishCommand(reply.whole !== false);
      break;
    case "illegal":
      showErrorBox(reply.message).then(() => finishCommand());
      break;
    default:
      if (reply.kind === "failed") {
        console.warn("The command stopped:", reply.message);
      }
      finishCommand();
      break;
  }
});

function runCommand(name) {
  if (running !== null) {
    return;
  }
  const text = readText();
  if (text === "") {
    return;
  }
  const password = txtPassword.value;
  showPassword(false);
  endNotice();
  running = { name, encrypted: password !== "", method: cbEncryption.selectedIndex };
  worker.postMessage({
    command: name, text, password, encrypted: running.encrypted,
    alphabet: cbEncoding.selectedIndex, method: running.method, language: interfaceLanguage(),
  });
}

const btnEncodeEncryptClick = () => runCommand("encode");
const btnDecodeDecryptClick = () => runCommand("decode");

// A double click or a double tap is one command: a short command is over before the second
// click comes, which would encode the code again. A second activation of the same button
// within the double-click interval of the one before is dropped; 500 ms is the common
// system default for a double click.
const kDoubleClickMs = 500;
function onSingleActivation(button, handler) {
  let last = -Infinity;
  button.addEventListener("click", (event) => {
    const previous = last;
    last = event.timeStamp;
    if (event.timeStamp - previous >= kDoubleClickMs) {
      handler();
    }
  });
}
onSingleActivation(btnEncodeEncrypt, btnEncodeEncryptClick);
onSingleActivation(btnDecodeDecrypt, btnDecodeDecryptClick);
