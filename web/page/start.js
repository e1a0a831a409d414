// Start: the page's modules, the texts in the language, the remembered choices.
import { btnCopy, btnRedo, btnShowPassword, btnUndo, byId, caption, cbEncoding, cbEncryption, facts, framed, lblPassword, lblStatus,
  txtPassword, txtText } from "./controls.js";
import { restoreChoices } from "./choices.js";
import { writeCommandResult } from "./command_undo.js";
import "./copy.js";
import { interfaceLanguage, message, setMenuCaption, statusShown } from "./language.js";
import { closeMenus } from "./menus.js";
import { veilscriptQr } from "./qr.js";
import { endNotice, messageBox, showButtonCaptions, showErrorBox, showMessageBox, showMethodWarning, txtPasswordChange }
  from "./status_boxes.js";
import { applyStrengthLanguage } from "./strength.js";
import { isTextLocked, readText } from "./text_box.js";
import { commandRunning, worker } from "./worker_protocol.js";

// A page in a frame says why nothing can be used. (A policy inside the page cannot forbid
// framing; a host's headers can.)
function refuseFrame() {
  for (const control of document.querySelectorAll(".client :is(textarea, input, select, button)")) {
    control.disabled = true;
  }
  showMethodWarning();
}

// ---------------------------------------------------------------------------------------------
// Start: texts in the language, then the remembered choices, then the password rule.

function applyLanguage() {
  const title = message("WindowTitle");
  document.title = title;
  caption.textContent = title;
  document.documentElement.lang = interfaceLanguage();
  setMenuCaption(byId("mnuMainFile"), message("MenuFile"));
  setMenuCaption(byId("mnuMainFileQuit"), message("MenuQuit"));
  setMenuCaption(byId("mnuMainHelp"), message("MenuHelp"));
  setMenuCaption(byId("mnuMainHelpAbout"), message("MenuAbout"));
  byId("lblText").textContent = message("TextLabel");
  lblPassword.textContent = message("PasswordLabel");
  // Named as the window names them to a screen reader: the word without the label's colon.
  txtText.setAttribute("aria-label", message("TextName"));
  txtPassword.setAttribute("aria-label", message("PasswordName"));
  cbEncoding.setAttribute("aria-label", message("EncodingName"));
  cbEncryption.setAttribute("aria-label", message("EncryptionMethodName"));
  const showPasswordLabel = message("ShowPasswordName");
  btnShowPassword.setAttribute("aria-label", showPasswordLabel);
  btnShowPassword.title = showPasswordLabel;
  showButtonCaptions();
  applyPageLanguage();
  veilscriptQr.applyLanguage();  // QR codes (qr.js)
  applyStrengthLanguage();  // the password's strength and passphrases (strength.js)
  lblStatus.textContent = statusShown()();
}

// The Copy button, the history buttons and the menu bar's name.
function applyPageLanguage() {
  btnCopy.querySelector(".copy-text").textContent = message("CopyButton");
  byId("mnuMain").setAttribute("aria-label", message("MenuName"));
  for (const [button, name, keys] of [[btnUndo, message("UndoName"), "Ctrl+Z"],
                                      [btnRedo, message("RedoName"), "Ctrl+Shift+Z"]]) {
    button.setAttribute("aria-label", name);
    button.title = `${name} (${keys})`;
  }
}

// QR codes (qr.js): what it needs of the page.
veilscriptQr.install({
  worker, txtText, cbEncoding, message, interfaceLanguage, showErrorBox, readText, closeMenus, setMenuCaption,
  busy: () => commandRunning() || isTextLocked(),
  // A code read from a QR code takes the box's place as a command's result: one step of Undo.
  replaceText: (text) => {
    writeCommandResult(text);
    endNotice();
  },
  messageOpen: () => messageBox.open,
  askQuestion: (boxCaption, text) => showMessageBox("question", boxCaption, text, "", [message("YesButton"), message("NoButton")]),
  alphabetName: () => cbEncoding.options[cbEncoding.selectedIndex]?.text ?? "",
  methodName: () => (txtPassword.value === "" ? "" : cbEncryption.options[cbEncryption.selectedIndex]?.text ?? ""),
});
applyLanguage();
restoreChoices();
txtPasswordChange();
if (framed) {
  refuseFrame();
}
window.addEventListener("hashchange", applyLanguage);
txtText.focus();

// The site's page, once opened from its host, keeps itself for use with no network. Without
// the worker (a host without HTTPS, a browser that refuses it) it works as before, only not
// offline, so a failure is not the user's concern.
if (facts.site && /^https?:$/.test(location.protocol) && "serviceWorker" in navigator) {
  navigator.serviceWorker.register("service-worker.js").catch(() => {});
}
