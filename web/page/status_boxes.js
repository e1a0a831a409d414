// Password, method list and the Blowfish warning.
import { btnDecodeDecrypt, btnEncodeEncrypt, btnShowPassword, byId, cbEncoding, cbEncryption, framed, txtPassword } from "./controls.js";
import { saveChoice } from "./choices.js";
import { clearStatus, message, showStatus, statusShown } from "./language.js";

export const passwordTyped = () => txtPassword.value !== "";
const blowfishSelected = () => kMethodUsesBlowfish[cbEncryption.selectedIndex] === true;

function setButtonCaption(button, text) {
  button.querySelector(".caption-text").textContent = text;
}

export function showButtonCaptions() {
  const typed = passwordTyped();
  setButtonCaption(btnEncodeEncrypt, typed ? message("EncryptButton") : message("EncodeButton"));
  setButtonCaption(btnDecodeDecrypt, typed ? message("DecryptButton") : message("DecodeButton"));
}

export function showMethodWarning() {
  if (framed) {
    showStatus(() => message("Framed"), true);
  } else if (passwordTyped() && blowfishSelected()) {
    showStatus(() => message("BlowfishWarning"), true);
  } else {
    clearStatus();
  }
}

export function txtPasswordChange() {
  showButtonCaptions();
  cbEncryption.disabled = !passwordTyped();
  showMethodWarning();
}

txtPassword.addEventListener("input", txtPasswordChange);
cbEncryption.addEventListener("change", () => {
  showMethodWarning();
  saveChoice(cbEncryption, kEncryptionKey);
});
cbEncoding.addEventListener("change", () => {
  endNotice();
  saveChoice(cbEncoding, kEncodingKey);
});

// A decrypt that did not come out whole is said in the status line, in amber, until the
// text, the password or a choice changes or the next command; Undo brings the code back.
// On a touch screen there is no Ctrl key: the notice names the Undo button beside it.
const notWholeNotice = () => (matchMedia("(pointer: coarse)").matches ? message("NotWholeTouchNotice") : message("NotWholeTextNotice"));
export const showNotWholeNotice = () => showStatus(notWholeNotice, true);

export function endNotice() {
  if (statusShown() === notWholeNotice) {
    showMethodWarning();
  }
}

// The password can be read back before it is used; it is masked again for every command, and
// it never outlives the page being left (the browser may keep the page to show it again on
// Back). Password managers are kept out by the box's attributes.
export function showPassword(shown) {
  btnShowPassword.setAttribute("aria-pressed", String(shown));
  txtPassword.type = shown ? "text" : "password";
}

btnShowPassword.addEventListener("click", () => showPassword(btnShowPassword.getAttribute("aria-pressed") !== "true"));
window.addEventListener("pagehide", () => {
  showPassword(false);
  txtPassword.value = "";
  txtPasswordChange();
});

// ---------------------------------------------------------------------------------------------
// Message boxes: modal, one at a time, with the window's captions.

export const messageBox = byId("messageBox");
let boxesShown = Promise.resolve();

// A question has the answers [yes, no] and starts on no; it resolves to whether yes was chosen
// (Esc answers no).
export function showMessageBox(kind, boxCaption, text, note = "", answers = null) {
  boxesShown = boxesShown.then(() => new Promise((resolve) => {
    const ok = byId("messageOk");
    const no = byId("messageNo");
    messageBox.className = kind;
    byId("messageCaption").textContent = boxCaption;
    byId("messageText").textContent = text;
    byId("messageNote").textContent = note;
    byId("messageNote").hidden = note === "";
    ok.textContent = answers ? answers[0] : message("OkButton");
    no.textContent = answers ? answers[1] : "";
    no.hidden = !answers;
    messageBox.returnValue = "";
    messageBox.addEventListener("close", () => resolve(messageBox.returnValue === "ok"), { once: true });
    messageBox.showModal();
    (answers ? no : ok).focus();
  }));
  return boxesShown;
}

export const showErrorBox = (text) => showMessageBox("error", message("ErrorCaption"), text);
export const showInfoBox = (text, boxCaption, note) => showMessageBox("info", boxCaption, text, note);
