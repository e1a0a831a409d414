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
  const btnCopy = byId("btnCopy");
  const btnShowPassword = byId("btnShowPassword");
  const btnUndo = byId("btnUndo");
  const btnRedo = byId("btnRedo");
  // The text box is locked apart (see lock below).
  const lockedInOrder = [txtPassword, btnShowPassword, cbEncoding, btnEncodeEncrypt, btnDecodeDecrypt];
  // Inside another site's frame the page could be dressed up by that site to take what is typed.
  const framed = window.top !== window.self;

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
    copied: () => pickText("Kopierat.", "Copied."),
    framed: () => pickText("Sidan visas inuti en annan webbplats. Öppna den fristående för att använda den.",
                           "This page is shown inside another site. Open it on its own to use it."),
    notWhole: () => pickText(
      "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden.",
      "The code did not decrypt to a whole text: check the password, the method and the code. " +
      "Ctrl+Z brings the code back."),
    incomplete: () => pickText("Koden är ofullständig: den har ett udda antal tecken.",
                               "The code is incomplete: it has an odd number of symbols."),
  };

  // Where a refused character stands, in the window's words. The password's own characters are
  // never named: someone may be looking at the screen.
  const codePointName = (codePoint) => "U+" + codePoint.toString(16).toUpperCase().padStart(4, "0");
  const placeName = (line, column) => pickText(`på rad ${line}, kolumn ${column}`, `at line ${line}, column ${column}`);
  // A refused character as the user can find it: by its code point, and as itself too where the
  // core's rule (reply.shown) says it can be seen: not a blank, a control character, a soft
  // hyphen or a mark, but an emoji, whose two UTF-16 units are one character.
  const characterName = (reply) => {
    const code = codePointName(reply.codePoint);
    const character = String.fromCodePoint(reply.codePoint);
    return reply.shown ? pickText(`”${character}” (${code})`, `“${character}” (${code})`) : code;
  };

  function notAnsiMessage(reply) {
    if (reply.field === "password") {
      return messages.notAnsi() + " " + pickText(`Lösenordet har ett tecken över U+00FF i kolumn ${reply.column}.`,
                                                 `The password has a character above U+00FF in column ${reply.column}.`);
    }
    if (reply.field === "text") {
      const character = characterName(reply);
      const place = placeName(reply.line, reply.column);
      return messages.notAnsi() + " " + pickText(`Texten har ${character} ${place}.`, `The text has ${character} ${place}.`);
    }
    return messages.notAnsi();
  }

  function illegalMessage(reply) {
    if (reply.line === undefined) {
      return messages.illegal();
    }
    const named = characterName(reply);
    const place = placeName(reply.line, reply.column);
    return messages.illegal() + " " + pickText(`Det första är ${named} ${place}.`, `The first is ${named} ${place}.`);
  }

  // "&Arkiv" shows "Arkiv" with its access letter underlined.
  function setMenuCaption(element, text) {
    const marker = text.indexOf("&");
    const target = element.querySelector(".label") || element;
    target.textContent = "";
    target.append(text.slice(0, marker));
    const letter = document.createElement("u");
    letter.textContent = text.charAt(marker + 1);
    target.append(letter, text.slice(marker + 2));
    // The page's own keys open the menus (see the menu below); the browser's access keys would
    // act on the same letters a second time.
    element.dataset.accessKey = text.charAt(marker + 1).toLowerCase();
    if (element.classList.contains("menu-title")) {
      element.setAttribute("aria-keyshortcuts", "Alt+" + text.charAt(marker + 1).toUpperCase());
    }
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
    cbEncoding.setAttribute("aria-label", pickText("Kodning", "Encoding"));
    cbEncryption.setAttribute("aria-label", pickText("Krypteringsmetod", "Encryption method"));
    const showPasswordLabel = pickText("Visa lösenord", "Show password");
    btnShowPassword.setAttribute("aria-label", showPasswordLabel);
    btnShowPassword.title = showPasswordLabel;
    showButtonCaptions();
    applyPageLanguage();
    veilscriptQr.applyLanguage();  // QR codes (qr.js)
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

  // A number that names no item is stored as -1 at once, as the window stores it when it closes.
  function restoreChoices() {
    for (const [list, key] of [[cbEncoding, kEncodingKey], [cbEncryption, kEncryptionKey]]) {
      selectPosition(list, readSetting(key, list.selectedIndex));
      if (list.selectedIndex < 0) {
        writeSetting(key, -1);
      }
    }
  }

  // Each choice is stored when it is made, and only that one: with two tabs open, the last
  // choice of each list is remembered, not the pair of whichever tab closes last.
  const saveChoice = (list, key) => writeSetting(key, list.selectedIndex);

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
      commandTextRewritten();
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
    followCommandStep(event.inputType ?? "", value);
    // An emptied box lets go of what the page kept for a long text (the last command's two
    // sides, the places of display breaks): megabytes on a phone. The browser's own Undo still
    // brings the text back, a long code with its display breaks then as line breaks (which
    // decoding passes over).
    if (value === "") {
      writtenShown = null;
      commandStep = null;
      edits = null;
      displayBreaks = [];
      showHistoryButtons();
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
    if (cut && textLocked) {
      event.preventDefault();
      return;
    }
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
  // Undo after a command. A command sets the box's value, which the browser's own history does
  // not record, and letting the browser type the text in instead costs it minutes for a long
  // code (each line break is an editing step of its own). So the page keeps what the last
  // command replaced, as the box showed it with its exact text and display breaks, and brings it
  // back on Undo (keyboard, context menu, a phone's Edit command), the command's text on Redo.
  // Edits after the command undo in the browser as ever. As in the window, Undo goes back as far
  // as the last command and no further: the browser's steps from before it belong to a value the
  // box no longer holds. Nothing but the one replaced text is kept beside the box.

  // The two sides of the last command, whether it was undone, and whether the box shows that
  // side as the command left it (an edit may give the same value, but it is an edit).
  let commandStep = null;  // { before, after, undone, at }

  // What the box shows now, as a side of a command: the value read once (a long text's value is
  // made anew at each reading), the exact text when a command wrote it, and the display breaks.
  function boxState() {
    const shown = txtText.value;
    const written = writtenText !== null && shown === writtenShown;
    return {
      shown: written ? writtenShown : shown,
      exact: written ? writtenText : null,
      breaks: edits !== null && edits.value === shown ? displayBreaks : [],
      lineSymbols: written ? writtenLineSymbols : 0,
    };
  }

  const writtenState = () =>
    ({ shown: writtenShown, exact: writtenText, breaks: displayBreaks, lineSymbols: writtenLineSymbols });

  function writeCommandResult(text) {
    const before = boxState();
    writeText(text);
    commandStep = { before, after: writtenState(), undone: false, at: true };
    showHistoryButtons();
  }

  // A side the box shows again. A written text is laid out anew, for the box's width of now.
  function showBoxState(state) {
    if (state.exact !== null) {
      writeText(state.exact);
      Object.assign(state, writtenState());
      return;
    }
    txtText.classList.toggle("long-runs", longRun.test(state.shown));
    txtText.value = state.shown;
    writtenText = null;
    writtenLineSymbols = 0;
    followDisplayBreaks(state.shown, state.breaks);
  }

  // A written side laid out anew for another width.
  function commandTextRewritten() {
    for (const state of commandStep === null ? [] : [commandStep.before, commandStep.after]) {
      if (state !== null && state.exact === writtenText) {
        Object.assign(state, writtenState());
      }
    }
  }

  // What Undo (back) or Redo does to the command from what the box shows: "undo", "redo",
  // "stop" (Undo would go past the command), or null when it is the box's own history's turn.
  function commandMove(back) {
    if (commandStep === null || !commandStep.at) {
      return null;
    }
    if (back) {
      return commandStep.undone ? "stop" : "undo";
    }
    return commandStep.undone && commandStep.after !== null ? "redo" : null;
  }

  function makeCommandMove(move) {
    if (move === "undo" || move === "redo") {
      const undo = move === "undo";
      showBoxState(undo ? commandStep.before : commandStep.after);
      commandStep.undone = undo;
      endNotice();
      endCopied();
    }
    showHistoryButtons();
  }

  // The visible Undo and Redo, for a screen without Ctrl: the command's, as the keys above.
  function showHistoryButtons() {
    btnUndo.disabled = running !== null || commandMove(true) !== "undo";
    btnRedo.disabled = running !== null || commandMove(false) !== "redo";
  }

  for (const [button, back, other] of [[btnUndo, true, btnRedo], [btnRedo, false, btnUndo]]) {
    button.addEventListener("click", () => {
      if (running === null && !messageBox.open) {
        makeCommandMove(commandMove(back));
        // The way back again, rather than the focus lost with the disabled button.
        if (button.disabled && !other.disabled) {
          other.focus();
        }
      }
    });
  }

  const sameOffsets = (a, b) => a.length === b.length && a.every((offset, k) => offset === b[k]);

  // The box's own Undo of the edits after the command (or after its Undo) comes back to the side
  // the box showed: its value and its display breaks, which the edit history found again. The
  // box's Redo cannot come back to it, as Undo never went past it. The side is exact again.
  function followCommandStep(inputType, value) {
    endNotice();
    if (commandStep === null) {
      return;
    }
    queueMicrotask(showHistoryButtons);
    const state = commandStep.undone ? commandStep.before : commandStep.after;
    commandStep.at = inputType === "historyUndo" && value.length === state.shown.length && value === state.shown &&
      sameOffsets(currentBreaks(), state.breaks);
    if (!inputType.startsWith("history") && commandStep.undone) {
      // An edit after the command was undone: as in any editor, Redo has nothing to redo.
      commandStep.after = null;
    }
    if (commandStep.at && state.exact !== null) {
      writtenText = state.exact;
      writtenShown = state.shown;
      writtenLineSymbols = state.lineSymbols;
    }
  }

  // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on a Mac) anywhere but the password box, so that the
  // code comes back right after a decrypt, with the focus still on its button.
  function historyKey(event) {
    if (event.altKey || !(event.ctrlKey || event.metaKey)) {
      return null;
    }
    const key = event.key.toLowerCase();
    if (key === "z") {
      return event.shiftKey ? "redo" : "undo";
    }
    return key === "y" && event.ctrlKey && !event.shiftKey ? "redo" : null;
  }

  document.addEventListener("keydown", (event) => {
    const direction = historyKey(event);
    if (direction === null || running !== null || messageBox.open || document.activeElement === txtPassword) {
      return;
    }
    const move = commandMove(direction === "undo");
    if (move !== null) {
      event.preventDefault();
      makeCommandMove(move);
    }
  });

  // The context menu's Undo and Redo, and a phone's, come as these. The browser keeps one history
  // for the whole page, so they reach whichever field made the step they would undo (the
  // password box, say): the text box having the focus is what tells that they are the text's.
  document.addEventListener("beforeinput", (event) => {
    if ((event.inputType === "historyUndo" || event.inputType === "historyRedo") && document.activeElement === txtText &&
        running === null) {
      const move = commandMove(event.inputType === "historyUndo");
      if (move !== null) {
        event.preventDefault();
        makeCommandMove(move);
      }
    }
  }, true);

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
    if (framed) {
      showStatus(messages.framed, true);
    } else if (passwordTyped() && blowfishSelected()) {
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
    saveChoice(cbEncryption, kEncryptionKey);
  });
  cbEncoding.addEventListener("change", () => {
    endNotice();
    saveChoice(cbEncoding, kEncodingKey);
  });

  // A decrypt that did not come out whole is said in the status line, in amber, until the
  // text, the password or a choice changes or the next command; Undo brings the code back.
  // On a touch screen there is no Ctrl key: the notice names the Undo button beside it.
  const notWholeNotice = () => (matchMedia("(pointer: coarse)").matches ? pageMessages.notWholeTouch() : messages.notWhole());
  const showNotWholeNotice = () => showStatus(notWholeNotice, true);

  function endNotice() {
    if (statusText === notWholeNotice) {
      showMethodWarning();
    }
  }

  // The password can be read back before it is used; it is masked again for every command, and
  // it never outlives the page being left (the browser may keep the page to show it again on
  // Back). Password managers are kept out by the box's attributes.
  function showPassword(shown) {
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

  const messageBox = byId("messageBox");
  let boxesShown = Promise.resolve();

  // A question has the answers [yes, no] and starts on no; it resolves to whether yes was chosen
  // (Esc answers no).
  function showMessageBox(kind, boxCaption, text, note = "", answers = null) {
    boxesShown = boxesShown.then(() => new Promise((resolve) => {
      const ok = byId("messageOk");
      const no = byId("messageNo");
      messageBox.className = kind;
      byId("messageCaption").textContent = boxCaption;
      byId("messageText").textContent = text;
      byId("messageNote").textContent = note;
      byId("messageNote").hidden = note === "";
      ok.textContent = answers ? answers[0] : "OK";
      no.textContent = answers ? answers[1] : "";
      no.hidden = !answers;
      messageBox.returnValue = "";
      messageBox.addEventListener("close", () => resolve(messageBox.returnValue === "ok"), { once: true });
      messageBox.showModal();
      (answers ? no : ok).focus();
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
        showErrorBox(reply.kind === "refused" ? notAnsiMessage(reply) : messages.incomplete())
          .then(() => document.dispatchEvent(new CustomEvent("veilscript-command-end")));
        break;
      case "qr":  // answered in qr.js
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
      case "progress":
        showStatus(() => pageMessages.progress(reply));
        break;
      case "done":
        writeCommandResult(reply.text);
        finishCommand(reply.whole !== false);
        break;
      case "illegal":
        showErrorBox(illegalMessage(reply)).then(() => finishCommand());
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
      alphabet: cbEncoding.selectedIndex, method: running.method,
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

  // ---------------------------------------------------------------------------------------------
  // Copy: the whole text onto the clipboard as a command reads it, so that a long code goes
  // without its display breaks and a decoded text exactly.

  // Where the clipboard interface is missing or refused (a page from a plain-http host, a browser
  // that asks first), the browser's copy command still takes a text the user asked for. The copy
  // event carries the text exactly: the text area alone would give its line breaks as LF.
  function copyThroughCommand(text) {
    const source = document.createElement("textarea");
    source.className = "copy-source";
    source.tabIndex = -1;
    source.setAttribute("aria-hidden", "true");
    source.value = text;
    source.addEventListener("copy", (event) => {
      event.preventDefault();
      event.clipboardData.setData("text/plain", text);
    });
    document.body.append(source);
    source.focus({ preventScroll: true });
    source.select();
    try {
      return document.execCommand("copy");
    } finally {
      source.remove();
      btnCopy.focus();
    }
  }

  async function btnCopyClick() {
    const text = readText();
    if (text === "") {
      return;
    }
    let copied;
    try {
      await navigator.clipboard.writeText(text);
      copied = true;
    } catch {
      copied = copyThroughCommand(text);
    }
    if (copied) {
      showStatus(messages.copied);
    }
  }

  btnCopy.addEventListener("click", btnCopyClick);
  // "Copied." holds until the text changes, by an edit or by Undo and Redo of a command.
  function endCopied() {
    if (statusText === messages.copied) {
      showMethodWarning();
    }
  }
  txtText.addEventListener("input", endCopied);

  // Texts of the page beyond the window's.
  const pageMessages = {
    notWholeTouch: () => pickText(
      "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Tryck på Ångra (↶) för att få tillbaka koden.",
      "The code did not decrypt to a whole text: check the password, the method and the code. " +
      "Tap Undo (↶) to bring the code back."),
    quitCaption: () => pickText("Avsluta", "Quit"),
    quitQuestion: () => pickText("Sidan kan inte stänga sig själv. Tömma texten och lösenordet?",
                                 "The page cannot close itself. Empty the text and the password?"),
    // How far the envelope is with a long text, as it reports it.
    progress: ({ percent, direction }) => (direction === 1
      ? pickText(`Krypterar... ${percent} %`, `Encrypting... ${percent}%`)
      : pickText(`Dekrypterar... ${percent} %`, `Decrypting... ${percent}%`)),
    yes: () => pickText("Ja", "Yes"),
    no: () => pickText("Nej", "No"),
  };

  // The Copy button, the history buttons and the menu bar's name.
  function applyPageLanguage() {
    btnCopy.querySelector(".copy-text").textContent = pickText("Kopiera", "Copy");
    byId("mnuMain").setAttribute("aria-label", pickText("Meny", "Menu"));
    for (const [button, name, keys] of [[btnUndo, pickText("Ångra", "Undo"), "Ctrl+Z"],
                                        [btnRedo, pickText("Gör om", "Redo"), "Ctrl+Shift+Z"]]) {
      button.setAttribute("aria-label", name);
      button.title = `${name} (${keys})`;
    }
  }

  // A page in a frame says why nothing can be used. (A policy inside the page cannot forbid
  // framing; a host's headers can.)
  function refuseFrame() {
    for (const control of document.querySelectorAll(".client :is(textarea, input, select, button)")) {
      control.disabled = true;
    }
    showMethodWarning();
  }

  // ---------------------------------------------------------------------------------------------
  // Menu.

  const menuTitles = [byId("mnuMainFile"), byId("mnuMainHelp")];
  const menuBar = byId("mnuMain");

  function closeMenus() {
    const hadFocus = menuBar.contains(document.activeElement);
    for (const title of menuTitles) {
      title.setAttribute("aria-expanded", "false");
      title.nextElementSibling.hidden = true;
    }
    if (hadFocus) {
      leaveMenuBar();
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
    showInfoBox(pickText("Skapat av " + facts.authorSwedish, "Created by " + facts.author) + " (" + facts.homepage + ")",
                pickText("Om", "About") + " " + applicationTitle(),
                pickText("Sidan fungerar utan nätverk och skickar ingenting någonstans. " +
                           "Version " + facts.version + ", byggd från incheckning " +
                           (facts.commit === "unknown" ? "okänd" : facts.commit.replace("-modified", "-ändrad")) + ".",
                         "This page works offline and sends nothing anywhere. " +
                           "Version " + facts.version + ", built from commit " + facts.commit + ".") +
                  " " + pickText(  // QR codes (qr.js): the libraries bundled in
                    "QR-koder görs med qrcode-generator (Kazuhiko Arase, MIT-licens) och läses med jsQR (Cosmo Wolfe, Apache-licens 2.0); licenstexterna finns i sidans källa.",
                    "QR codes are made with qrcode-generator (Kazuhiko Arase, MIT licence) and read with jsQR (Cosmo Wolfe, Apache License 2.0); their licence texts are in the page's source."));
  }

  // A page cannot always close itself (a phone; a tab it did not open); then quitting leaves
  // nothing of the session, once the user said yes: it cannot be undone.
  async function mnuMainFileQuitClick() {
    closeMenus();
    window.close();
    if (window.closed || messageBox.open) {
      return;
    }
    const anything = txtText.value !== "" || txtPassword.value !== "";
    if (anything && !await showMessageBox("question", pageMessages.quitCaption(), pageMessages.quitQuestion(), "",
                                          [pageMessages.yes(), pageMessages.no()])) {
      return;
    }
    if (running === null) {
      writeText("");
      writtenText = null;
      commandStep = null;
      showHistoryButtons();
      txtPassword.value = "";
      txtPasswordChange();
    }
  }

  // Leaving the page (reload, pull-to-refresh, closing the tab) asks first while the box holds
  // a text: the browser keeps none of it.
  window.addEventListener("beforeunload", (event) => {
    if (txtText.value !== "") {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  byId("mnuMainHelpAbout").addEventListener("click", mnuMainHelpAboutClick);

  // The menu from the keyboard, as in a desktop window: Alt and a menu's letter opens it, F10
  // goes to the menu bar; arrows move, Enter or Space chooses, an item's letter chooses it, Esc
  // closes a menu and then leaves the bar, back to the control that had the focus.
  let focusBeforeMenu = null;
  document.addEventListener("focusin", (event) => {
    if (!menuBar.contains(event.target) && !messageBox.contains(event.target)) {
      focusBeforeMenu = event.target;
    }
  });

  function leaveMenuBar() {
    const target = focusBeforeMenu;
    if (target !== null && target.isConnected && !target.disabled) {
      target.focus();
    } else {
      document.activeElement?.blur();
    }
  }

  const menuItems = (title) => [...title.nextElementSibling.querySelectorAll('[role="menuitem"]')];
  const openTitle = () => menuTitles.find((title) => title.getAttribute("aria-expanded") === "true") ?? null;
  const withLetter = (elements, key) => elements.find((element) => element.dataset.accessKey === key.toLowerCase());

  function openMenu(title, last = false) {
    for (const other of menuTitles) {
      other.setAttribute("aria-expanded", String(other === title));
      other.nextElementSibling.hidden = other !== title;
    }
    const items = menuItems(title);
    items[last ? items.length - 1 : 0].focus();
  }

  const step = (list, element, by) => list[(list.indexOf(element) + by + list.length) % list.length];

  // The keys of the menu; true when the key was the menu's.
  function menuKeyDown(event) {
    if (messageBox.open || event.ctrlKey || event.metaKey) {
      return false;
    }
    const key = event.key;
    if (event.altKey) {
      // By the key's place, as Alt may turn the letter into another symbol on some layouts.
      const letter = /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : key;
      const title = event.shiftKey || letter.length !== 1 ? undefined : withLetter(menuTitles, letter);
      if (title !== undefined) {
        openMenu(title);
      }
      return title !== undefined;
    }
    if (key === "F10" && !event.shiftKey) {
      if (menuBar.contains(document.activeElement)) {
        closeMenus();
      } else {
        menuTitles[0].focus();
      }
      return true;
    }
    const focused = document.activeElement;
    if (!menuBar.contains(focused)) {
      return false;
    }
    const title = openTitle();
    const inMenu = title !== null && title.nextElementSibling.contains(focused);
    const current = inMenu ? title : focused;
    switch (key) {
      case "ArrowLeft":
      case "ArrowRight": {
        const next = step(menuTitles, current, key === "ArrowRight" ? 1 : -1);
        if (inMenu) {
          openMenu(next);
        } else {
          next.focus();
        }
        return true;
      }
      case "ArrowDown":
      case "ArrowUp":
        if (inMenu) {
          step(menuItems(title), focused, key === "ArrowDown" ? 1 : -1).focus();
        } else {
          openMenu(focused, key === "ArrowUp");
        }
        return true;
      case "Home":
      case "End":
        if (inMenu) {
          menuItems(title).at(key === "Home" ? 0 : -1).focus();
        }
        return inMenu;
      case "Escape":
        if (inMenu) {
          title.setAttribute("aria-expanded", "false");
          title.nextElementSibling.hidden = true;
          title.focus();
        } else {
          closeMenus();
        }
        return true;
      case "Tab":
        closeMenus();
        return true;
      default: {
        const target = key.length === 1 && !event.shiftKey
          ? withLetter(inMenu ? menuItems(title) : menuTitles, key) : undefined;
        if (target === undefined) {
          return false;
        }
        if (inMenu) {
          target.click();
        } else {
          openMenu(target);
        }
        return true;
      }
    }
  }
  byId("mnuMainFileQuit").addEventListener("click", mnuMainFileQuitClick);

  document.addEventListener("keydown", (event) => {
    if (menuKeyDown(event)) {
      event.preventDefault();
      event.stopPropagation();
    } else if (event.key === "Escape") {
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

  // QR codes (qr.js): what it needs of the page.
  veilscriptQr.install({
    worker, txtText, cbEncoding, pickText, messages, illegalMessage, showErrorBox, readText, closeMenus, setMenuCaption,
    busy: () => running !== null || textLocked,
    messageOpen: () => messageBox.open,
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
})();
