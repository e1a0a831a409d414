// The password's strength under its box, and Suggest a passphrase in the File menu. The worker
// judges (the core's estimate and wording, as the window's and the tool's); nothing here keeps a
// password or a passphrase beyond the moment it is shown.
import { byId, cbEncryption, txtPassword } from "./controls.js";
import { copyThroughCommand } from "./copy.js";
import { interfaceLanguage, message, setMenuCaption } from "./language.js";
import { closeMenus } from "./menus.js";
import { messageBox, passwordTyped, showPassword, txtPasswordChange } from "./status_boxes.js";
import { commandRunning, worker } from "./worker_protocol.js";

const lblStrength = byId("lblStrength");

// A weak password is said while it is there, in amber; a strong one while its box has the focus.
let strengthSerial = 0;
let strengthWeak = false;

function clearStrength() {
  ++strengthSerial;  // an answer on the way is no longer wanted
  strengthWeak = false;
  lblStrength.textContent = "";
  lblStrength.classList.remove("weak");
}

function askStrength() {
  if (!passwordTyped()) {
    clearStrength();
    return;
  }
  worker.postMessage({ command: "strength", password: txtPassword.value, method: cbEncryption.selectedIndex,
                       language: interfaceLanguage(), serial: ++strengthSerial });
}

function showStrength(reply) {
  if (reply.serial !== strengthSerial) {
    return;
  }
  strengthWeak = reply.weak;
  const shown = reply.text !== "" && (reply.weak || document.activeElement === txtPassword);
  lblStrength.textContent = shown ? reply.text : "";
  lblStrength.classList.toggle("weak", shown && reply.weak);
}

txtPassword.addEventListener("input", askStrength);
txtPassword.addEventListener("focus", askStrength);
txtPassword.addEventListener("blur", () => {
  if (!strengthWeak) {
    lblStrength.textContent = "";
  }
});
cbEncryption.addEventListener("change", askStrength);

// ---------------------------------------------------------------------------------------------
// The passphrase box: the passphrase, its strength, Use, Copy, New and Close.

const passphraseBox = document.createElement("dialog");
passphraseBox.id = "passphraseBox";
passphraseBox.className = "passphrase-box";
passphraseBox.setAttribute("aria-labelledby", "passphraseCaption");
passphraseBox.innerHTML = '<div class="caption" id="passphraseCaption"></div>' +
  '<div class="passphrase-body"><input id="txtPassphrase" readonly spellcheck="false" autocomplete="off">' +
  '<p id="lblPassphraseStrength"></p></div>' +
  '<div class="dialog-buttons"><button type="button" id="btnPassphraseUse"></button>' +
  '<button type="button" id="btnPassphraseCopy"></button><button type="button" id="btnPassphraseNew"></button>' +
  '<button type="button" id="btnPassphraseClose"></button></div>';
document.body.append(passphraseBox);
const txtPassphrase = passphraseBox.querySelector("#txtPassphrase");
const mnuSuggestPassphrase = document.createElement("button");
mnuSuggestPassphrase.type = "button";
mnuSuggestPassphrase.id = "mnuMainFileSuggestPassphrase";
mnuSuggestPassphrase.setAttribute("role", "menuitem");
mnuSuggestPassphrase.tabIndex = -1;
mnuSuggestPassphrase.innerHTML = '<span class="label"></span><span class="shortcut"></span>';

export function applyStrengthLanguage() {
  // Placed at the first wording, after the QR code's items as in the window.
  if (!mnuSuggestPassphrase.isConnected) {
    byId("mnuMainFileQuit").before(mnuSuggestPassphrase);
  }
  setMenuCaption(mnuSuggestPassphrase, message("MenuSuggestPassphrase"));
  passphraseBox.querySelector("#passphraseCaption").textContent = message("PassphraseTitle");
  txtPassphrase.setAttribute("aria-label", message("PassphraseName"));
  for (const [id, name] of [["btnPassphraseUse", message("PassphraseUseButton")],
                            ["btnPassphraseCopy", message("PassphraseCopyButton")],
                            ["btnPassphraseNew", message("PassphraseNewButton")],
                            ["btnPassphraseClose", message("PassphraseCloseButton")]]) {
    const button = passphraseBox.querySelector("#" + id);
    button.textContent = name.replace("&", "");
  }
  if (passwordTyped()) {
    askStrength();
  }
}

function askPassphrase() {
  worker.postMessage({ command: "passphrase", words: 5, method: cbEncryption.selectedIndex,
                       language: interfaceLanguage() });
}

function showPassphrase(reply) {
  txtPassphrase.value = reply.passphrase;
  passphraseBox.querySelector("#lblPassphraseStrength").textContent = reply.strength;
}

function mnuMainFileSuggestPassphraseClick() {
  closeMenus();
  if (commandRunning() || messageBox.open) {
    return;
  }
  txtPassphrase.value = "";
  askPassphrase();
  passphraseBox.showModal();
  passphraseBox.querySelector("#btnPassphraseUse").focus();
}

mnuSuggestPassphrase.addEventListener("click", mnuMainFileSuggestPassphraseClick);
passphraseBox.querySelector("#btnPassphraseNew").addEventListener("click", askPassphrase);
// Forgotten as the box closes (its close event comes later, and after Esc as well).
function forgetPassphrase() {
  txtPassphrase.value = "";
  passphraseBox.querySelector("#lblPassphraseStrength").textContent = "";
}
function closePassphraseBox() {
  forgetPassphrase();
  passphraseBox.close();
}
passphraseBox.querySelector("#btnPassphraseClose").addEventListener("click", closePassphraseBox);
passphraseBox.querySelector("#btnPassphraseCopy").addEventListener("click", async () => {
  const text = txtPassphrase.value;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    copyThroughCommand(text);
  }
});
// Use: into the password box, shown, so that the user sees what the box now holds.
passphraseBox.querySelector("#btnPassphraseUse").addEventListener("click", () => {
  if (txtPassphrase.value === "") {
    return;
  }
  txtPassword.value = txtPassphrase.value;
  showPassword(true);
  txtPasswordChange();
  closePassphraseBox();
  txtPassword.focus();
  askStrength();
});
passphraseBox.addEventListener("close", forgetPassphrase);

worker.addEventListener("message", (event) => {
  if (event.data.kind === "strength") {
    showStrength(event.data);
  } else if (event.data.kind === "passphrase" && passphraseBox.open) {
    showPassphrase(event.data);
  }
});
