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

  const showsWrittenText = () => writtenText !== null && txtText.value === writtenShown;

  function readText() {
    if (showsWrittenText()) {
      return writtenText;
    }
    return shownWithoutDisplayBreaks(0, txtText.value.length).replace(/\r\n|\r|\n/g, "\r\n");
  }

  // Breaking at word boundaries costs the browser dearly on a code of a megabyte, one long run
  // without blanks; such texts wrap anywhere, which is what they would come to anyway.
  const kLongestWordWrappedRun = 1024;
  const longRun = new RegExp(`\\S{${kLongestWordWrappedRun + 1}}`);

  // The browser lays out a whole text area at once, and one paragraph of two million symbols
  // costs it about twice what the same symbols cost in paragraphs of a few thousand. So a long
  // code, one run of symbols as a command writes it, is shown in paragraphs of whole visual
  // lines, as the window shows it. The breaks are for display only: commands read the code
  // without them and copying gives it without them, also after the code was edited.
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

  // A code in paragraphs of the given number of symbols, and where its display breaks are.
  function inPieces(code, paragraph) {
    const pieces = [];
    const breaks = [];
    for (let start = 0; start < code.length; start += paragraph) {
      if (start !== 0) {
        breaks.push(start + pieces.length - 1);
      }
      pieces.push(code.slice(start, start + paragraph));
    }
    return { shown: pieces.join("\n"), breaks };
  }

  function writeText(text) {
    // Measured before the box changes at all: a measure after a change lays out the old text.
    writtenLineSymbols = isLongCode(text) ? symbolsPerLine(text) : 0;
    txtText.classList.toggle("long-runs", longRun.test(text));
    const { shown, breaks } = writtenLineSymbols > 0
      ? inPieces(text, writtenLineSymbols * kVisualLinesPerParagraph) : { shown: text, breaks: [] };
    txtText.value = shown;
    writtenText = text;
    writtenShown = txtText.value;
    followDisplayBreaks(writtenShown, breaks);
  }

  // A box that became wider or narrower holds other lines: the paragraphs follow.
  new ResizeObserver(() => {
    if (writtenLineSymbols > 0 && showsWrittenText() && symbolsPerLine(writtenText) !== writtenLineSymbols) {
      writeText(writtenText);
    }
  }).observe(txtText);

  // ---------------------------------------------------------------------------------------------
  // Display breaks through edits. They are "\n" in the box's value, like the user's own breaks,
  // so where they are is kept beside the value and follows every edit; a break the user types
  // or pastes is content, even where a display break was before. The browser's Undo and Redo
  // bring back earlier values, display breaks included: such a value is found again by walking
  // back or forth through what each edit removed and inserted. Whole values are never kept, as
  // a code may be two million characters; and a box that never held display breaks does none of
  // this work.

  const kMostEditSteps = 1000;
  const kMostKeptCharacters = 1 << 24;

  let displayBreaks = [];  // ascending offsets of the display breaks in the box's value
  let edits = null;        // the edit history, while the box or its history holds display breaks
  let editHint = null;     // the selection an edit replaces, noted before the browser makes it

  // A part sliced off the box's value keeps the whole value alive as long as the part lives, so
  // a kept part is copied out.
  const detached = (text) => JSON.parse(JSON.stringify(text));

  // The display breaks once the `length` characters from `start` are replaced by
  // `insertedLength` others holding the display breaks `insertedBreaks` (offsets from start).
  function replaceBreaks(breaks, start, length, insertedBreaks, insertedLength) {
    const shift = insertedLength - length;
    return [
      ...breaks.filter((offset) => offset < start),
      ...insertedBreaks.map((offset) => start + offset),
      ...breaks.filter((offset) => offset >= start + length).map((offset) => offset + shift),
    ];
  }

  const breaksWithin = (breaks, start, end) =>
    breaks.filter((offset) => offset >= start && offset < end).map((offset) => offset - start);

  // A value as a list of parts (slices of flat strings), so that walking through many edits of a
  // long value never copies it whole.
  function replaceInParts(parts, start, end, text) {
    const before = [];
    const after = [];
    let offset = 0;
    for (const part of parts) {
      const next = offset + part.length;
      if (offset < start) {
        before.push(part.slice(0, start - offset));
      }
      if (next > end) {
        after.push(part.slice(Math.max(0, end - offset)));
      }
      offset = next;
    }
    return [...before, text, ...after].filter((part) => part.length > 0);
  }

  function partsEqual(parts, value) {
    let offset = 0;
    for (const part of parts) {
      if (value.slice(offset, offset + part.length) !== part) {
        return false;
      }
      offset += part.length;
    }
    return offset === value.length;
  }

  class EditHistory {
    constructor(value) {
      this.value = value;  // the box's value as last seen
      this.steps = [];     // steps[k] turns the value after k steps into the value after k + 1
      this.position = 0;   // how many steps lead to the value shown
      this.keptCharacters = 0;
    }

    static size(step) {
      return step.removed.length + step.inserted.length + step.removedBreaks.length;
    }

    // A new edit: steps that Redo could have brought back are gone, as they are for the browser.
    record(step, value) {
      for (const dropped of this.steps.splice(this.position)) {
        this.keptCharacters -= EditHistory.size(dropped);
      }
      this.steps.push(step);
      this.keptCharacters += EditHistory.size(step);
      while (this.steps.length > kMostEditSteps || (this.steps.length > 1 && this.keptCharacters > kMostKeptCharacters)) {
        this.keptCharacters -= EditHistory.size(this.steps.shift());
      }
      this.position = this.steps.length;
      this.value = value;
    }

    // The kept value nearest the shown one, walking back (Undo) or forth (Redo), that equals
    // `value`: its place and its display breaks, or null.
    find(value, breaks, back) {
      let parts = [this.value];
      let length = this.value.length;
      for (let k = back ? this.position - 1 : this.position; k >= 0 && k < this.steps.length; k += back ? -1 : 1) {
        const step = this.steps[k];
        // What an edit inserted is the user's: it holds no display breaks.
        const [gone, come, comeBreaks] = back
          ? [step.inserted, step.removed, step.removedBreaks] : [step.removed, step.inserted, []];
        parts = replaceInParts(parts, step.start, step.start + gone.length, come);
        breaks = replaceBreaks(breaks, step.start, gone.length, comeBreaks, come.length);
        length += come.length - gone.length;
        if (length === value.length && partsEqual(parts, value)) {
          return { position: back ? k : k + 1, breaks };
        }
      }
      return null;
    }

    moveTo(position, value) {
      this.position = position;
      this.value = value;
    }

    holdsBreaks() {
      return this.steps.some((step) => step.removedBreaks.length > 0);
    }
  }

  function followDisplayBreaks(value, breaks) {
    displayBreaks = breaks;
    edits = breaks.length > 0 ? new EditHistory(value) : null;
    editHint = null;
  }

  // The display breaks of the value shown; none if the value changed unseen.
  const currentBreaks = () => (edits !== null && edits.value === txtText.value ? displayBreaks : []);

  function shownWithoutDisplayBreaks(start, end) {
    const value = txtText.value;
    const parts = [];
    let from = start;
    for (const offset of currentBreaks()) {
      if (offset >= start && offset < end) {
        parts.push(value.slice(from, offset));
        from = offset + 1;
      }
    }
    parts.push(value.slice(from, end));
    return parts.join("");
  }

  const commonPrefixLength = (a, b, limit) => commonLength(limit, (from, to) => a.slice(from, to) === b.slice(from, to));
  const commonSuffixLength = (a, b, limit) =>
    commonLength(limit, (from, to) => a.slice(a.length - to, a.length - from) === b.slice(b.length - to, b.length - from));

  // The longest common length up to limit, halving the range still open: the engine compares
  // the slices natively, and the compared lengths add up to at most the limit.
  function commonLength(limit, sameWithin) {
    let low = 0;
    let high = limit;
    while (low < high) {
      const middle = low + Math.ceil((high - low) / 2);
      if (sameWithin(low, middle)) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // The edits that replace the selection, or with none, insert at the caret or delete from it.
  const kSelectionEdits = new Set([
    "insertText", "insertLineBreak", "insertParagraph", "insertFromPaste", "insertFromYank",
    "deleteByCut", "deleteByDrag", "deleteContent", "deleteContentBackward", "deleteContentForward",
    "deleteWordBackward", "deleteWordForward", "deleteSoftLineBackward", "deleteSoftLineForward",
    "deleteHardLineBackward", "deleteHardLineForward",
  ]);

  // Where the edit begins and ends, as far as the selection it replaced tells: a break typed
  // beside a display break gives the same value whichever of the two is the typed one. Others
  // (a drop, a spelling correction) are found from the values alone.
  function editLimits(hint, beforeLength) {
    if (hint === null || !kSelectionEdits.has(hint.type)) {
      return { prefix: Infinity, suffix: Infinity };
    }
    const { type, start, end } = hint;
    const selected = start !== end;
    return {
      prefix: selected || type.startsWith("insert") || type.endsWith("Forward") ? start : Infinity,
      suffix: selected || type.startsWith("insert") || type.endsWith("Backward") ? beforeLength - end : Infinity,
    };
  }

  // What an edit replaced: the values' common start and end, within what the selection allows.
  function changeBetween(before, after, hint) {
    const shorter = Math.min(before.length, after.length);
    const limits = editLimits(hint, before.length);
    const start = commonPrefixLength(before, after, Math.min(shorter, limits.prefix));
    const suffix = commonSuffixLength(before, after, Math.min(shorter - start, limits.suffix));
    return { start, removedEnd: before.length - suffix, insertedEnd: after.length - suffix };
  }

  function followEdit(inputType, after) {
    const hint = editHint !== null && editHint.type === inputType ? editHint : null;
    editHint = null;
    const before = edits.value;
    const history = inputType === "historyUndo" || inputType === "historyRedo";
    // An undo step may end where it began (Backspace and Enter are one step): its value is the
    // same, its display breaks may not be.
    if (after === before && !history) {
      return;
    }
    if (history) {
      // Undo can bring a long code back; it wraps anywhere again.
      txtText.classList.toggle("long-runs", longRun.test(after));
      const found = edits.find(after, displayBreaks, inputType === "historyUndo");
      if (found !== null) {
        displayBreaks = found.breaks;
        edits.moveTo(found.position, after);
      }
      if (found !== null || after === before) {
        return;
      }
    }
    const { start, removedEnd, insertedEnd } = changeBetween(before, after, hint);
    const step = {
      start,
      removed: detached(before.slice(start, removedEnd)),
      inserted: detached(after.slice(start, insertedEnd)),
      removedBreaks: breaksWithin(displayBreaks, start, removedEnd),
    };
    displayBreaks = replaceBreaks(displayBreaks, start, removedEnd - start, [], insertedEnd - start);
    edits.record(step, after);
    if (displayBreaks.length === 0 && !edits.holdsBreaks()) {
      edits = null;
    }
  }

  txtText.addEventListener("beforeinput", (event) => {
    if (edits !== null) {
      editHint = { type: event.inputType, start: txtText.selectionStart, end: txtText.selectionEnd };
    }
  });

  txtText.addEventListener("input", (event) => {
    // Read once: the browser makes the value of a long text anew at each reading.
    const value = txtText.value;
    writtenText = null;
    writtenLineSymbols = 0;
    if (value.length <= kLongestWordWrappedRun) {
      txtText.classList.remove("long-runs");
    }
    if (edits !== null) {
      followEdit(event.inputType ?? "", value);
    }
  });

  // What a copy of the selection gives, when that differs from what the browser copies: the
  // whole written text exactly (lone CR, NUL and all, as decoded), or a part with display breaks
  // in it without them (the user's own breaks as the browser copies them).
  function exactSelection() {
    const { selectionStart: start, selectionEnd: end } = txtText;
    if (showsWrittenText() && start === 0 && end === txtText.value.length) {
      return writtenText;
    }
    const breaks = currentBreaks();
    return start !== end && breaks.some((offset) => offset >= start && offset < end)
      ? shownWithoutDisplayBreaks(start, end) : null;
  }

  function copyExactly(event, cut) {
    const exact = exactSelection();
    if (exact === null) {
      return;
    }
    event.preventDefault();
    event.clipboardData.setData("text/plain", exact);
    if (cut) {
      // Through the editing commands, so that Undo brings the cut text back; they announce no
      // edit beforehand, so the page notes what goes.
      editHint = { type: "deleteContentBackward", start: txtText.selectionStart, end: txtText.selectionEnd };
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

  function showMessageBox(kind, boxCaption, text, note = "") {
    boxesShown = boxesShown.then(() => new Promise((resolve) => {
      messageBox.className = kind;
      byId("messageCaption").textContent = boxCaption;
      byId("messageText").textContent = text;
      byId("messageNote").textContent = note;
      byId("messageNote").hidden = note === "";
      messageBox.addEventListener("close", () => resolve(), { once: true });
      messageBox.showModal();
      byId("messageOk").focus();
    }));
    return boxesShown;
  }

  const showErrorBox = (message) => showMessageBox("error", pickText("Fel", "Error"), message);
  const showInfoBox = (message, boxCaption, note) => showMessageBox("info", boxCaption, message, note);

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
    // Below the window's author line: what a page user cannot see for themselves, and what
    // identifies this copy of the page against a published release.
    showInfoBox(pickText("Skapat av ", "Created by ") + facts.author + " (" + facts.homepage + ")",
                pickText("Om", "About") + " " + applicationTitle(),
                pickText("Sidan fungerar utan nätverk och skickar ingenting någonstans. " +
                           "Version " + facts.version + ", byggd från incheckning " + facts.commit + ".",
                         "This page works offline and sends nothing anywhere. " +
                           "Version " + facts.version + ", built from commit " + facts.commit + "."));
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

  // The site's page, once opened from its host, keeps itself for use with no network. Without
  // the worker (a host without HTTPS, a browser that refuses it) it works as before, only not
  // offline, so a failure is not the user's concern.
  if (facts.site && /^https?:$/.test(location.protocol) && "serviceWorker" in navigator) {
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
  }
})();
