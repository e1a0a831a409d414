// Commands, run by the worker. One at a time: a click while one runs does nothing.

const worker = new Worker(URL.createObjectURL(
  new Blob([byId("worker-source").textContent], { type: "text/javascript" })));
let running = null;

// Disabling the text box, or any change of its style, has the browser lay out its whole text
// again (a second for ten megabytes on a slow phone, twice per command). So the box is locked
// by refusing every edit and taking it out of the Tab order, and it is named disabled for
// screen readers; its look stays.
let textLocked = false;
function lockText(locked) {
  textLocked = locked;
  txtText.tabIndex = locked ? -1 : 0;
  txtText.setAttribute("aria-disabled", String(locked));
  if (locked && document.activeElement === txtText) {
    txtText.blur();
  }
}
txtText.addEventListener("beforeinput", (event) => {
  if (textLocked) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}, true);

function lock() {
  lockText(!textLocked);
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
  lockText(!textLocked);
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
