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

// QR codes (qr.js): what it needs of the page.
veilscriptQr.install({
  worker, txtText, cbEncoding, message, interfaceLanguage, showErrorBox, readText, closeMenus, setMenuCaption,
  busy: () => running !== null || textLocked,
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
