// A code that travels: the box's code as a QR code, shown, saved, printed and shared, and read
// back from the camera or a picture file. The same rules and texts as the window's: the worker
// reads the code as a decoding command does; hex and the letters go in the alphanumeric mode,
// the signs in byte mode, at error correction M. The page's modules hand over what this needs with
// veilscriptQr.install(page) and call applyLanguage() whenever their own texts change.
import { veilscriptQrRead } from "./qr_read.js";

export const veilscriptQr = (() => {
  "use strict";

  // What one version-40 symbol at M holds (kQrAlphanumericLimit, kQrByteLimit) and its margin
  // (kQrQuietZone) are declared by the build from the header the window and the tool use.
  const kSignsItem = 2;
  // Eight pixels a module in a saved PNG, as the window saves it.
  const kPngModulePixels = 8;
  const kGroupSymbols = 8;
  const kGroupsPerLine = 8;

  let page = null;
  // The page's texts from the core's catalog (see language.js), in the language of the moment.
  let message = null;
  // The page's boxes have no access letters: the window's "&Close" shows as "Close".
  const withoutAccessLetter = (text) => text.replace("&", "");

  // ---------------------------------------------------------------------------------------------
  // The symbol: its modules, drawn as SVG (screen, print, file) and on a canvas (PNG).

  function makeSymbol(payload, alphabet) {
    const symbol = qrLibraries.qrcode(0, "M");
    symbol.addData(payload, alphabet === kSignsItem ? "Byte" : "Alphanumeric");
    symbol.make();
    const size = symbol.getModuleCount();
    return { size, dark: (x, y) => symbol.isDark(y, x) };
  }

  function symbolSvg(symbol) {
    const side = symbol.size + 2 * kQrQuietZone;
    let path = "";
    for (let y = 0; y < symbol.size; ++y) {
      for (let x = 0; x < symbol.size; ++x) {
        if (symbol.dark(x, y)) {
          path += `M${x + kQrQuietZone} ${y + kQrQuietZone}h1v1h-1z`;
        }
      }
    }
    return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${side} ${side}" width="${side * kPngModulePixels}" ` +
      `height="${side * kPngModulePixels}" shape-rendering="crispEdges"><rect width="${side}" height="${side}" fill="#fff"/>` +
      `<path fill="#000" d="${path}"/></svg>\n`;
  }

  function symbolCanvas(symbol, modulePixels) {
    const side = symbol.size + 2 * kQrQuietZone;
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = side * modulePixels;
    const context = canvas.getContext("2d");
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = "#000";
    for (let y = 0; y < symbol.size; ++y) {
      for (let x = 0; x < symbol.size; ++x) {
        if (symbol.dark(x, y)) {
          context.fillRect((x + kQrQuietZone) * modulePixels, (y + kQrQuietZone) * modulePixels, modulePixels, modulePixels);
        }
      }
    }
    return canvas;
  }

  // The code as it is printed: groups of eight symbols, 64 a line, which a command reads back as
  // it stands since it passes over the blanks.
  function codeLines(code) {
    const lines = [];
    const perLine = kGroupSymbols * kGroupsPerLine;
    for (let start = 0; start < code.length; start += perLine) {
      const groups = [];
      for (let group = start; group < Math.min(code.length, start + perLine); group += kGroupSymbols) {
        groups.push(code.slice(group, group + kGroupSymbols));
      }
      lines.push(groups.join(" "));
    }
    return lines;
  }

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // ---------------------------------------------------------------------------------------------
  // The worker reads the code; one question at a time, answered in order.

  const waiting = [];
  function askWorker(text) {
    return new Promise((resolve) => {
      waiting.push(resolve);
      page.worker.postMessage({ command: "qr", text, alphabet: page.cbEncoding.selectedIndex, language: page.interfaceLanguage() });
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Show.

  let shown = null;  // { payload, symbol } while the box is open
  let showBox = null;
  let printSheet = null;

  function buildShowBox() {
    showBox = document.createElement("dialog");
    showBox.id = "qrBox";
    showBox.className = "qr-box";
    showBox.setAttribute("aria-labelledby", "qrCaption");
    showBox.innerHTML = '<form method="dialog"><div class="caption" id="qrCaption"></div>' +
      '<div class="qr-picture" id="qrPicture" role="img"></div><p class="qr-count" id="qrCount"></p>' +
      '<label class="qr-choice"><input type="checkbox" id="chkQrPrintChoices"> <span id="lblQrPrintChoices"></span></label>' +
      '<div class="dialog-buttons qr-buttons"><button type="button" id="btnQrSavePng"></button>' +
      '<button type="button" id="btnQrSaveSvg"></button><button type="button" id="btnQrPrint"></button>' +
      '<button id="btnQrClose" value="close"></button></div></form>';
    document.body.append(showBox);
    printSheet = document.createElement("div");
    printSheet.id = "qrPrint";
    document.body.append(printSheet);
    showBox.querySelector("#btnQrSavePng").addEventListener("click", () => {
      symbolCanvas(shown.symbol, kPngModulePixels).toBlob((blob) => download(blob, message("QrFileName") + ".png"), "image/png");
    });
    showBox.querySelector("#btnQrSaveSvg").addEventListener("click", () => {
      download(new Blob([symbolSvg(shown.symbol)], { type: "image/svg+xml" }), message("QrFileName") + ".svg");
    });
    showBox.querySelector("#btnQrPrint").addEventListener("click", () => {
      fillPrintSheet();
      window.print();
    });
    showBox.addEventListener("close", () => {
      shown = null;
      page.txtText.focus();
    });
  }

  // Only the code and its QR code, unless the user asks for the names: a code carries no
  // alphabet, method or password, and a page that names them tells a finder how to try.
  function fillPrintSheet() {
    const lines = codeLines(shown.payload);
    const choices = showBox.querySelector("#chkQrPrintChoices").checked;
    printSheet.textContent = "";
    // The names take a line and the space of one below them.
    printSheet.style.setProperty("--lines", String(lines.length + (choices ? 2 : 0)));
    const picture = document.createElement("div");
    picture.className = "qr-print-picture";
    picture.innerHTML = symbolSvg(shown.symbol);
    const code = document.createElement("pre");
    if (choices) {
      const names = document.createElement("p");
      names.id = "qrPrintChoices";
      names.textContent = page.methodName() === "" ? message("QrNotEncrypted", page.alphabetName())
        : page.alphabetName() + ", " + page.methodName();
      printSheet.append(names);
    }
    code.textContent = lines.join("\n");
    printSheet.prepend(picture);
    printSheet.append(code);
  }

  function showTexts() {
    if (showBox === null) {
      return;
    }
    showBox.querySelector("#qrCaption").textContent = message("QrDialogTitle");
    showBox.querySelector("#qrPicture").setAttribute("aria-label", message("QrPictureName"));
    showBox.querySelector("#lblQrPrintChoices").textContent = withoutAccessLetter(message("QrPrintChoices"));
    for (const [id, text] of [["btnQrSavePng", message("QrSavePngButton")], ["btnQrSaveSvg", message("QrSaveSvgButton")],
                              ["btnQrPrint", withoutAccessLetter(message("QrPrintButton"))], ["btnQrClose", withoutAccessLetter(message("QrCloseButton"))]]) {
      showBox.querySelector("#" + id).textContent = text;
    }
    if (shown !== null) {
      showBox.querySelector("#qrCount").textContent = message("QrCaption", shown.payload.length);
    }
  }

  async function showQrCode() {
    page.closeMenus();
    if (page.busy()) {
      return;
    }
    const alphabet = page.cbEncoding.selectedIndex;
    const reply = await askWorker(page.readText());
    if (reply.refusal === "illegal" || reply.refusal === "incomplete") {
      page.showErrorBox(reply.message);
      return;
    }
    if (reply.refusal !== undefined) {
      return;
    }
    if (reply.payload === "") {
      page.showErrorBox(message("QrNoCode"));
      return;
    }
    const limit = alphabet === kSignsItem ? kQrByteLimit : kQrAlphanumericLimit;
    if (reply.payload.length > limit) {
      page.showErrorBox(message("QrTooLong", reply.payload.length, limit));
      return;
    }
    if (showBox === null) {
      buildShowBox();
    }
    shown = { payload: reply.payload, symbol: makeSymbol(reply.payload, alphabet) };
    showBox.querySelector("#qrPicture").innerHTML = symbolSvg(shown.symbol);
    showBox.querySelector("#qrPicture").dataset.modules = String(shown.symbol.size);
    // Unticked at every opening, as the window's new dialog is: the safer page is the default.
    showBox.querySelector("#chkQrPrintChoices").checked = false;
    showTexts();
    showBox.showModal();
    openAtTop(showBox, showBox.querySelector("#btnQrClose"));
  }

  // A box taller than the screen (a phone, a page zoomed in) opens at its title and the top of
  // the symbol, not scrolled down to the button that takes the focus: then the title takes it,
  // and the buttons come next on Tab.
  function openAtTop(box, button) {
    const title = box.querySelector(".caption");
    title.tabIndex = -1;
    box.scrollTop = 0;
    const boxRect = box.getBoundingClientRect();
    const buttonRect = button.getBoundingClientRect();
    const inView = buttonRect.top >= boxRect.top && buttonRect.bottom <= boxRect.bottom && buttonRect.bottom <= innerHeight;
    (inView ? button : title).focus({ preventScroll: true });
    box.scrollTop = 0;
  }

  // ---------------------------------------------------------------------------------------------
  // Hooks into the page.

  let btnQrCode = null;
  let btnShare = null;
  let mnuShow = null;

  function menuItem(id, shortcut, keys) {
    const item = document.createElement("button");
    item.type = "button";
    item.id = id;
    item.setAttribute("role", "menuitem");
    item.tabIndex = -1;
    item.setAttribute("aria-keyshortcuts", keys);
    item.innerHTML = `<span class="label"></span><span class="shortcut">${shortcut}</span>`;
    return item;
  }

  // Share: the box's text as it stands, as Copy takes it. What is not a code of the chosen
  // alphabet may be the plain text before Encrypt!: that is asked first, and a share that failed
  // is said (the user closing the share sheet is no failure). One share at a time: a second tap
  // while the question or the share sheet is open is nothing, where the browser would refuse it.
  let sharing = false;
  async function shareText() {
    const text = page.readText();
    if (text === "" || sharing) {
      return;
    }
    sharing = true;
    try {
      const reply = await askWorker(text);
      if ((reply.refusal === undefined && reply.payload !== "") ||
          await page.askQuestion(message("ShareButton"), message("ShareNotEncrypted"))) {
        await navigator.share({ text });
      }
    } catch (error) {
      if (error?.name !== "AbortError") {
        page.showErrorBox(message("ShareFailed"));
      }
    } finally {
      sharing = false;
    }
  }

  function install(hooks) {
    page = hooks;
    message = hooks.message;
    const quit = document.getElementById("mnuMainFileQuit");
    mnuShow = menuItem("mnuMainFileQrShow", "Ctrl+R", "Control+R");
    quit.before(mnuShow);
    mnuShow.addEventListener("click", showQrCode);
    veilscriptQrRead.install({ ...hooks, askWorker, menuItem });

    // Beside Undo and Redo, where a phone has room for it without taking height from the text
    // box; a QR code's three corner squares.
    btnQrCode = document.createElement("button");
    btnQrCode.type = "button";
    btnQrCode.id = "btnQrCode";
    btnQrCode.className = "history";
    btnQrCode.setAttribute("aria-keyshortcuts", "Control+R");
    btnQrCode.innerHTML = '<svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" fill="none" stroke="currentColor">' +
      '<path d="M1.5 1.5h5v5h-5zM9.5 1.5h5v5h-5zM1.5 9.5h5v5h-5z"/><path d="M3.5 3.5h1v1h-1zM11.5 3.5h1v1h-1zM3.5 11.5h1v1h-1z' +
      'M9.5 9.5h2v2h-2zM12.5 12.5h2v2h-2z" fill="currentColor"/></svg>';
    btnQrCode.addEventListener("click", showQrCode);
    document.getElementById("btnUndo").before(btnQrCode);
    const copy = document.getElementById("btnCopy");
    if (typeof navigator.share === "function") {
      btnShare = document.createElement("button");
      btnShare.type = "button";
      btnShare.id = "btnShare";
      btnShare.innerHTML = '<svg class="glyph" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" fill="none" ' +
        'stroke="currentColor"><circle cx="12.5" cy="3" r="1.8"/><circle cx="3.5" cy="8" r="1.8"/><circle cx="12.5" cy="13" r="1.8"/>' +
        '<path d="M5.1 7.1l5.8-3.2M5.1 8.9l5.8 3.2"/></svg><span class="share-text"></span>';
      btnShare.addEventListener("click", shareText);
      copy.after(btnShare);
      copy.parentElement.classList.add("sharing");
    }

    page.worker.addEventListener("message", (event) => {
      if (event.data.kind === "qr") {
        waiting.shift()(event.data);
      }
    });
    document.addEventListener("keydown", (event) => {
      const key = event.key.toLowerCase();
      if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey || key !== "r" ||
          page.messageOpen() || document.querySelector("dialog[open]") !== null) {
        return;
      }
      event.preventDefault();
      showQrCode();
    });
    applyLanguage();
  }

  function applyLanguage() {
    if (page === null) {
      return;
    }
    page.setMenuCaption(mnuShow, message("QrShowAction"));
    const showName = withoutAccessLetter(message("QrShowAction"));
    btnQrCode.setAttribute("aria-label", showName);
    btnQrCode.title = `${showName} (Ctrl+R)`;
    if (btnShare !== null) {
      btnShare.querySelector(".share-text").textContent = message("ShareButton");
      btnShare.setAttribute("aria-label", message("ShareButton"));
    }
    showTexts();
    veilscriptQrRead.applyLanguage();
  }

  // The buttons follow the page's lock while a command runs.
  function lock(locked) {
    if (btnQrCode !== null) {
      btnQrCode.disabled = locked;
    }
    if (btnShare !== null) {
      btnShare.disabled = locked;
    }
  }

  return { install, applyLanguage, lock };
})();
