// The window in a page: the same controls, texts, rules and messages, with the commands run by
// the WebAssembly core in a worker so the page stays responsive while a key is made.
(() => {
  "use strict";

  const byId = (id) => document.getElementById(id);
  const facts = JSON.parse(byId("page-facts").textContent);
  const frmMain = document.body;
  const caption = byId("caption");
  const txtText = byId("txtText");
  const txtPassword = byId("txtPassword");
  const cbEncoding = byId("cbEncoding");
  const cbEncryption = byId("cbEncryption");
  const lblPassword = byId("lblPassword");
  const lblStatus = byId("lblStatus");
  const btnEncodeEncrypt = byId("btnEncodeEncrypt");
  const btnDecodeDecrypt = byId("btnDecodeDecrypt");
  const lockedInOrder = [txtText, txtPassword, cbEncoding, btnEncodeEncrypt, btnDecodeDecrypt];

  // ---------------------------------------------------------------------------------------------
  // Language: "#sv" or "#en" at the end of the address decides, like the window's switches;
  // otherwise the browser's first preferred language, Swedish only for Swedish in Sweden.

  function firstPreferredLanguage() {
    const languages = navigator.languages;
    return (languages && languages.length > 0 ? languages[0] : navigator.language) || "";
  }

  function isSwedishInterface() {
    const switchText = location.hash.toLowerCase();
    if (switchText === "#sv") {
      return true;
    }
    if (switchText === "#en") {
      return false;
    }
    // A bare "sv" stands for Swedish as spoken in Sweden, as a bare locale name does.
    const [language, region] = firstPreferredLanguage().toLowerCase().split(/[-_]/);
    return language === "sv" && (region === undefined || region === "se");
  }

  const pickText = (swedish, english) => (isSwedishInterface() ? swedish : english);
  const applicationTitle = () => pickText("Gömskrift ", "Veilscript ") + facts.version;

  const messages = {
    notAnsi: () => pickText("Programmet är endast kompatibelt med ANSI-tecken.",
                            "This program is only compatible with ANSI chars."),
    illegal: () => pickText("Texten innehåller otillåtna tecken för denna kodning.",
                            "The text contains illegal characters for this encoding."),
    creatingKey: () => pickText("Skapar nyckel...", "Creating key..."),
    blowfishWarning: () => pickText(
      "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.",
      "Warning: Blowfish codes can be read without the password. Choose AES to protect the text."),
  };

  // "&Arkiv" shows "Arkiv" with its access letter underlined.
  function setMenuCaption(element, text) {
    const marker = text.indexOf("&");
    const target = element.querySelector(".label") || element;
    target.textContent = "";
    target.append(text.slice(0, marker));
    const letter = document.createElement("u");
    letter.textContent = text.charAt(marker + 1);
    target.append(letter, text.slice(marker + 2));
    element.accessKey = text.charAt(marker + 1).toLowerCase();
  }

  // The status line shows one of these, picked in the language of the moment. A warning stands
  // out in amber, as in the window, so that it is seen at a glance.
  let statusText = () => "";
  function showStatus(textOf, warning = false) {
    statusText = textOf;
    lblStatus.textContent = textOf();
    lblStatus.classList.toggle("warning", warning);
  }
  const clearStatus = () => showStatus(() => "");

  function applyLanguage() {
    const title = applicationTitle();
    document.title = title;
    caption.textContent = title;
    document.documentElement.lang = isSwedishInterface() ? "sv" : "en";
    setMenuCaption(byId("mnuMainFile"), pickText("&Arkiv", "&File"));
    setMenuCaption(byId("mnuMainFileQuit"), pickText("&Avsluta!", "&Quit!"));
    setMenuCaption(byId("mnuMainHelp"), pickText("&Hjälp", "&Help"));
    setMenuCaption(byId("mnuMainHelpAbout"), pickText("&Om...", "&About..."));
    lblPassword.textContent = pickText("Lösenord:", "Password:");
    showButtonCaptions();
    lblStatus.textContent = statusText();
  }

  // ---------------------------------------------------------------------------------------------
  // The two choices, kept in the browser with the window's defaults and reading rules.

  const kEncodingKey = "veilscript.Main.Encoding";
  const kEncryptionKey = "veilscript.Main.Encryption";

  // Leading blanks, a sign, then decimal digits or hexadecimal ones after "$", "x" or "X" ("0x"
  // counts as "$" in a text of three or more characters); anything else gives the default.
  function parseSettingInteger(text, defaultValue) {
    const marked = text.length >= 3 && text[0] === "0" && (text[1] === "x" || text[1] === "X")
      ? "$" + text.slice(2) : text;
    const match = /^ *([+-]?)(?:[$xX]([0-9A-Fa-f]+)|([0-9]+))$/.exec(marked);
    if (!match) {
      return defaultValue;
    }
    const negative = match[1] === "-";
    const hex = match[2] !== undefined;
    const magnitude = hex ? BigInt("0x" + match[2]) : BigInt(match[3]);
    const limit = hex ? 0xFFFFFFFFn : negative ? 0x80000000n : 0x7FFFFFFFn;
    if (magnitude > limit) {
      return defaultValue;
    }
    // Hexadecimal magnitudes are 32-bit two's complement, so "$FFFFFFFF" is -1.
    return Number(BigInt.asIntN(32, negative ? -magnitude : magnitude));
  }

  function readSetting(key, defaultValue) {
    try {
      const text = localStorage.getItem(key);
      return text === null ? defaultValue : parseSettingInteger(text, defaultValue);
    } catch {
      return defaultValue;  // storage switched off: the design selection stays
    }
  }

  function writeSetting(key, value) {
    try {
      localStorage.setItem(key, String(value));
    } catch {
      // storage full or switched off: the choice is not kept, and nothing is shown
    }
  }

  // A number that names no item leaves the list with none selected, as in the window.
  function selectPosition(list, position) {
    list.selectedIndex = position >= 0 && position < list.options.length ? position : -1;
  }

  function restoreChoices() {
    selectPosition(cbEncoding, readSetting(kEncodingKey, cbEncoding.selectedIndex));
    selectPosition(cbEncryption, readSetting(kEncryptionKey, cbEncryption.selectedIndex));
  }

  function saveChoices() {
    writeSetting(kEncodingKey, cbEncoding.selectedIndex);
    writeSetting(kEncryptionKey, cbEncryption.selectedIndex);
  }

  // ---------------------------------------------------------------------------------------------
  // The text box. The browser turns every line break into LF; window text has CR LF. A text a
  // command wrote is kept exactly (lone CR, lone LF, NUL) until the user edits it.

  let writtenText = null;
  let writtenShown = null;
  let writtenLineSymbols = 0;  // symbols per visual line of a code shown with display breaks

  function readText() {
    if (writtenText !== null && txtText.value === writtenShown) {
      return writtenText;
    }
    return txtText.value.replace(/\r\n|\r|\n/g, "\r\n");
  }

  // Breaking at word boundaries costs the browser dearly on a code of a megabyte, one long run
  // without blanks; such texts wrap anywhere, which is what they would come to anyway.
  const kLongestWordWrappedRun = 1024;
  const longRun = new RegExp(`\\S{${kLongestWordWrappedRun + 1}}`);

  // The browser lays out a whole text area at once, and one paragraph of two million symbols
  // costs it about twice what the same symbols cost in paragraphs of a few thousand. So a long
  // code, one run of symbols as a command writes it, is shown in paragraphs of whole visual
  // lines, as the window shows it. The breaks are for display only: commands read the code
  // without them, copying gives it without them, and decoding an edited code ignores them as it
  // ignores any line break in a code.
  const kLongestSingleParagraphCode = 8192;
  const kVisualLinesPerParagraph = 64;
  const isLongCode = (text) => text.length > kLongestSingleParagraphCode && !/[\s\x00-\x1f]/.test(text);

  // How many symbols fill a line of the box, from laying out a run of them as the box does (the
  // font's advance may be rounded to whole pixels in layout).
  function symbolsPerLine(code) {
    const style = getComputedStyle(txtText);
    const width = txtText.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const probe = document.createElement("span");
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
    probe.style.font = style.font;
    probe.textContent = code.slice(0, 256);
    document.body.append(probe);
    const advance = probe.getBoundingClientRect().width / probe.textContent.length;
    probe.remove();
    return width > 0 && advance > 0 ? Math.max(1, Math.floor(width / advance)) : 64;
  }

  function withDisplayBreaks(code, lineSymbols) {
    const paragraph = lineSymbols * kVisualLinesPerParagraph;
    const pieces = [];
    for (let start = 0; start < code.length; start += paragraph) {
      pieces.push(code.slice(start, start + paragraph));
    }
    return pieces.join("\n");
  }

  function writeText(text) {
    // Measured before the box changes at all: a measure after a change lays out the old text.
    writtenLineSymbols = isLongCode(text) ? symbolsPerLine(text) : 0;
    txtText.classList.toggle("long-runs", longRun.test(text));
    txtText.value = writtenLineSymbols > 0 ? withDisplayBreaks(text, writtenLineSymbols) : text;
    writtenText = text;
    writtenShown = txtText.value;
  }

  const showsWrittenText = () => writtenText !== null && txtText.value === writtenShown;

  // A box that became wider or narrower holds other lines: the paragraphs follow.
  new ResizeObserver(() => {
    if (writtenLineSymbols > 0 && showsWrittenText() && symbolsPerLine(writtenText) !== writtenLineSymbols) {
      writeText(writtenText);
    }
  }).observe(txtText);

  txtText.addEventListener("input", () => {
    writtenText = null;
    writtenLineSymbols = 0;
    if (txtText.value.length <= kLongestWordWrappedRun) {
      txtText.classList.remove("long-runs");
    }
  });

  // What a copy of the selection gives, when that differs from the shown text: the whole written
  // text exactly (lone CR, NUL and all, as decoded), or a part of a code without display breaks.
  function exactSelection() {
    if (!showsWrittenText()) {
      return null;
    }
    const { selectionStart: start, selectionEnd: end } = txtText;
    if (start === 0 && end === txtText.value.length) {
      return writtenText;
    }
    return writtenLineSymbols > 0 && start !== end ? txtText.value.slice(start, end).replace(/\n/g, "") : null;
  }

  function copyExactly(event, cut) {
    const exact = exactSelection();
    if (exact === null) {
      return;
    }
    event.preventDefault();
    event.clipboardData.setData("text/plain", exact);
    if (cut) {
      // Through the editing commands, so that Undo brings the cut text back.
      document.execCommand("delete");
    }
  }

  txtText.addEventListener("copy", (event) => copyExactly(event, false));
  txtText.addEventListener("cut", (event) => copyExactly(event, true));

  txtText.addEventListener("keydown", (event) => {
    if (event.key.toLowerCase() === "a" && event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey) {
      txtText.select();
    }
  });

  // ---------------------------------------------------------------------------------------------
  // Password, method list and the Blowfish warning.

  const passwordTyped = () => txtPassword.value !== "";
  const blowfishSelected = () => cbEncryption.selectedIndex >= 2;

  function setButtonCaption(button, text) {
    button.querySelector(".caption-text").textContent = text;
  }

  function showButtonCaptions() {
    const typed = passwordTyped();
    setButtonCaption(btnEncodeEncrypt, typed ? pickText("Kryptera!", "Encrypt!") : pickText("Koda!", "Encode!"));
    setButtonCaption(btnDecodeDecrypt, typed ? pickText("Dekryptera!", "Decrypt!") : pickText("Avkoda!", "Decode!"));
  }

  function showMethodWarning() {
    if (passwordTyped() && blowfishSelected()) {
      showStatus(messages.blowfishWarning, true);
    } else {
      clearStatus();
    }
  }

  function txtPasswordChange() {
    showButtonCaptions();
    cbEncryption.disabled = !passwordTyped();
    showMethodWarning();
  }

  txtPassword.addEventListener("input", txtPasswordChange);
  cbEncryption.addEventListener("change", () => {
    showMethodWarning();
    saveChoices();
  });
  cbEncoding.addEventListener("change", saveChoices);
  window.addEventListener("pagehide", saveChoices);

  // ---------------------------------------------------------------------------------------------
  // Message boxes: modal, one at a time, with the window's captions.

  const messageBox = byId("messageBox");
  let boxesShown = Promise.resolve();

  function showMessageBox(kind, boxCaption, text) {
    boxesShown = boxesShown.then(() => new Promise((resolve) => {
      messageBox.className = kind;
      byId("messageCaption").textContent = boxCaption;
      byId("messageText").textContent = text;
      messageBox.addEventListener("close", () => resolve(), { once: true });
      messageBox.showModal();
      byId("messageOk").focus();
    }));
    return boxesShown;
  }

  const showErrorBox = (message) => showMessageBox("error", pickText("Fel", "Error"), message);
  const showInfoBox = (message, boxCaption) => showMessageBox("info", boxCaption, message);

  // ---------------------------------------------------------------------------------------------
  // Commands, run by the worker. One at a time: a click while one runs does nothing.

  const worker = new Worker(URL.createObjectURL(
    new Blob([byId("worker-source").textContent], { type: "text/javascript" })));
  let running = null;

  function lock() {
    for (const control of lockedInOrder) {
      control.disabled = !control.disabled;
    }
    cbEncryption.disabled = true;
    frmMain.classList.add("busy");
  }

  function unlock() {
    for (const control of lockedInOrder) {
      control.disabled = !control.disabled;
    }
    cbEncryption.disabled = !passwordTyped();
    frmMain.classList.remove("busy");
  }

  function finishCommand() {
    const command = running;
    unlock();
    // The key step wrote in the status line; it goes back to what the choices call for, as in
    // the window: the warning again after a Blowfish command.
    showMethodWarning();
    (command.name === "encode" ? btnEncodeEncrypt : btnDecodeDecrypt).focus();
    running = null;
    document.dispatchEvent(new CustomEvent("veilscript-command-end"));
  }

  worker.addEventListener("message", (event) => {
    const reply = event.data;
    switch (reply.kind) {
      case "refused":
        running = null;
        showErrorBox(messages.notAnsi()).then(() => document.dispatchEvent(new CustomEvent("veilscript-command-end")));
        break;
      case "locked":
        lock();
        break;
      case "key":
        showStatus(messages.creatingKey);
        break;
      case "keyDone":
        clearStatus();
        break;
      case "done":
        writeText(reply.text);
        finishCommand();
        break;
      case "illegal":
        showErrorBox(messages.illegal()).then(finishCommand);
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
    running = { name, encrypted: password !== "", method: cbEncryption.selectedIndex };
    worker.postMessage({
      command: name, text, password, encrypted: running.encrypted,
      alphabet: cbEncoding.selectedIndex, method: running.method,
    });
  }

  const btnEncodeEncryptClick = () => runCommand("encode");
  const btnDecodeDecryptClick = () => runCommand("decode");
  btnEncodeEncrypt.addEventListener("click", btnEncodeEncryptClick);
  btnDecodeDecrypt.addEventListener("click", btnDecodeDecryptClick);

  // ---------------------------------------------------------------------------------------------
  // Menu.

  const menuTitles = [byId("mnuMainFile"), byId("mnuMainHelp")];

  function closeMenus() {
    for (const title of menuTitles) {
      title.setAttribute("aria-expanded", "false");
      title.nextElementSibling.hidden = true;
    }
  }

  for (const title of menuTitles) {
    title.addEventListener("click", (event) => {
      event.stopPropagation();
      const wasOpen = title.getAttribute("aria-expanded") === "true";
      closeMenus();
      if (!wasOpen) {
        title.setAttribute("aria-expanded", "true");
        title.nextElementSibling.hidden = false;
        title.nextElementSibling.querySelector("button").focus();
      }
    });
  }
  document.addEventListener("click", closeMenus);

  function mnuMainHelpAboutClick() {
    closeMenus();
    showInfoBox(pickText("Skapat av ", "Created by ") + facts.author + " (" + facts.homepage + ")",
                pickText("Om", "About") + " " + applicationTitle());
  }

  // A page cannot always close itself; then quitting at least leaves nothing of the session.
  function mnuMainFileQuitClick() {
    closeMenus();
    saveChoices();
    window.close();
    if (running === null) {
      writeText("");
      writtenText = null;
      txtPassword.value = "";
      txtPasswordChange();
    }
  }

  byId("mnuMainHelpAbout").addEventListener("click", mnuMainHelpAboutClick);
  byId("mnuMainFileQuit").addEventListener("click", mnuMainFileQuitClick);

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      closeMenus();
    } else if (event.key === "F1" && !messageBox.open) {
      event.preventDefault();
      mnuMainHelpAboutClick();
    } else if (event.key.toLowerCase() === "q" && event.ctrlKey && !event.shiftKey && !event.altKey && !messageBox.open) {
      event.preventDefault();
      mnuMainFileQuitClick();
    }
  });

  // ---------------------------------------------------------------------------------------------
  // Start: texts in the language, then the remembered choices, then the password rule.

  applyLanguage();
  restoreChoices();
  txtPasswordChange();
  window.addEventListener("hashchange", applyLanguage);
  txtText.focus();
})();
