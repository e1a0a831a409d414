// A QR code read back, from the camera or a picture file, as the window reads one: zxing-cpp
// in a worker of its own (qr_reader_worker.js) on a picture scaled to a bounded size, so that the
// page answers while it reads; every symbol of the picture, so that a part of a structured-append
// sequence is never taken for the whole code and two codes are never one; and the code read takes
// the place of the box's text as a command's result does, one step of Undo. qr.js installs this
// with veilscriptQrRead.install(page) and calls applyLanguage() whenever the texts change.
export const veilscriptQrRead = (() => {
  "use strict";

  // The camera's picture is read a few times a second, at a size that reads a symbol held up to it.
  const kCameraIntervalMs = 200;
  const kCameraSide = 1280;
  // The longest sides a picture is read at, in turn, until one shows a symbol: one that keeps a
  // photo's small symbol whole, one for a picture the first size makes too fine (a large
  // symbol's modules then several pixels wide still), and one that blurs the stripes of a
  // terminal's screenshot away.
  const kPictureSides = [2048, 4096, 1024];
  // An SVG has no pixels of its own: it is drawn at this size, with nothing it names loaded (an
  // <img> never loads what an SVG refers to).
  const kSvgSide = 2048;
  // The largest picture decoded: the browser decodes it whole, four bytes a pixel, 500 MB at
  // most, and needs some 200 MB more while it scales it. A larger one is refused by its header.
  const kLargestPixels = 125_000_000;

  let page = null;
  let message = null;
  const withoutAccessLetter = (text) => text.replace("&", "");

  // ---------------------------------------------------------------------------------------------
  // The reader: started at the first picture, stopped when the read box closes during a reading
  // (a hostile picture can keep zxing-cpp's search busy for long), started anew at the next.

  let reader = null;
  const pending = new Map();  // id -> resolve
  let nextId = 0;

  function readerWorker() {
    if (reader === null) {
      reader = new Worker(URL.createObjectURL(
        new Blob([document.getElementById("qr-reader-source").textContent], { type: "text/javascript" })));
      reader.addEventListener("message", (event) => {
        const resolve = pending.get(event.data.id);
        pending.delete(event.data.id);
        resolve?.(event.data);
      });
    }
    return reader;
  }

  function readSymbols(picture, width, height, sides) {
    return new Promise((resolve) => {
      const id = ++nextId;
      pending.set(id, resolve);
      readerWorker().postMessage({ id, picture, width, height, sizes: sides },
                                 picture instanceof ImageBitmap ? [picture] : []);
    });
  }

  function stopReader() {
    if (reader !== null && pending.size > 0) {
      reader.terminate();
      reader = null;
      for (const resolve of pending.values()) {
        resolve({ cancelled: true });
      }
      pending.clear();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // What a picture's symbols come to, with the parts of a sequence read before it:
  //   { bytes }           a whole code
  //   { missing }         parts of a sequence, the text that says which are still to be read
  //   { several: true }   more than one code
  //   { none: true }      no symbol

  let sequence = null;  // { key, count, parts: Map(index -> bytes) } while parts are missing

  const bytesKey = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");

  function codeOf(symbols) {
    const wholes = new Map();
    const parts = [];
    for (const symbol of symbols) {
      if (symbol.count > 1 && symbol.index >= 0 && symbol.index < symbol.count) {
        parts.push(symbol);
      } else {
        wholes.set(bytesKey(symbol.bytes), symbol.bytes);
      }
    }
    const sequences = new Set(parts.map((part) => `${part.sequence}/${part.count}`));
    if (wholes.size + sequences.size > 1) {
      return { several: true };
    }
    if (wholes.size === 1) {
      sequence = null;
      return { bytes: [...wholes.values()][0] };
    }
    if (parts.length === 0) {
      return { none: true };
    }
    const [key] = sequences;
    if (sequence === null || sequence.key !== key) {
      sequence = { key, count: parts[0].count, parts: new Map() };
    }
    for (const part of parts) {
      sequence.parts.set(part.index, part.bytes);
    }
    return sequence.parts.size === sequence.count ? { bytes: wholeSequence() } : { missing: missingParts() };
  }

  function wholeSequence() {
    const ordered = [...sequence.parts.entries()].sort(([a], [b]) => a - b).map(([, bytes]) => bytes);
    const whole = new Uint8Array(ordered.reduce((length, bytes) => length + bytes.length, 0));
    let at = 0;
    for (const bytes of ordered) {
      whole.set(bytes, at);
      at += bytes.length;
    }
    sequence = null;
    return whole;
  }

  function missingParts() {
    const numbers = (wanted) => Array.from({ length: sequence.count }, (_, index) => index)
      .filter((index) => sequence.parts.has(index) === wanted).map((index) => index + 1).join(", ");
    const read = numbers(true);
    const missing = numbers(false);
    const one = (list) => !list.includes(",");
    // The catalog's texts are named where they are used, so that the build embeds each of them.
    if (one(read)) {
      return one(missing) ? message("QrPartReadPartMissing", read, sequence.count, missing)
        : message("QrPartReadPartsMissing", read, sequence.count, missing);
    }
    return one(missing) ? message("QrPartsReadPartMissing", read, sequence.count, missing)
      : message("QrPartsReadPartsMissing", read, sequence.count, missing);
  }

  // ---------------------------------------------------------------------------------------------
  // The code into the box, or the reason it stays out. A QR code's bytes must be UTF-8 (as the
  // window has it) and hold a code of the chosen alphabet.

  async function takeCode(bytes) {
    let text;
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      page.showErrorBox(message("IllegalCharacters"));
      return;
    }
    if (/^\s*$/u.test(text)) {
      page.showErrorBox(message("QrOnlyBlanks"));
      return;
    }
    const reply = await page.askWorker(text);
    if (reply.refusal === "illegal") {
      // A code of another alphabet says which one, as the window says it.
      page.showErrorBox(reply.otherAlphabet === undefined ? message("IllegalCharacters")
        : message("IllegalCharacters") + " " + reply.otherAlphabet);
      return;
    }
    page.replaceText(text);
    page.txtText.focus();
  }

  // ---------------------------------------------------------------------------------------------
  // Pictures: the size from the file's header (an <img> learns it without decoding the pixels),
  // then the worker scales and reads it. An SVG is drawn here first, without what it names.

  function loadImage(file) {
    return new Promise((resolve) => {
      const image = new Image();
      const address = URL.createObjectURL(file);
      image.addEventListener("load", () => {
        URL.revokeObjectURL(address);
        resolve(image);
      }, { once: true });
      image.addEventListener("error", () => {
        URL.revokeObjectURL(address);
        resolve(null);
      }, { once: true });
      image.src = address;
    });
  }

  const isSvg = (file) => file.type === "image/svg+xml" || /\.svgz?$/i.test(file.name);

  async function svgPicture(image) {
    const width = image.naturalWidth || kSvgSide;
    const height = image.naturalHeight || kSvgSide;
    const scale = kSvgSide / Math.max(width, height);
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    const context = canvas.getContext("2d");
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return { picture: await createImageBitmap(canvas), width: canvas.width, height: canvas.height };
  }

  // { symbols } or { failed } (no picture the browser reads), { tooLarge }, { cancelled }.
  async function readFile(file) {
    const image = await loadImage(file);
    if (image === null) {
      return { failed: true };
    }
    if (isSvg(file)) {
      const { picture, width, height } = await svgPicture(image);
      return readSymbols(picture, width, height, [kSvgSide, kSvgSide / 2]);
    }
    const { naturalWidth: width, naturalHeight: height } = image;
    if (width === 0 || height === 0) {
      return { failed: true };
    }
    if (width * height > kLargestPixels) {
      return { tooLarge: true, width, height };
    }
    const longest = Math.max(width, height);
    const sides = [...new Set(kPictureSides.map((side) => Math.min(side, longest)))];
    return readSymbols(file, width, height, sides);
  }

  // ---------------------------------------------------------------------------------------------
  // The read box: the camera, and a button for a picture file.

  let readBox = null;
  let note = null;
  let camera = null;  // { stream, timer } while the camera runs
  let fileReading = false;  // while a chosen picture is read, which the camera leaves alone
  let cameraStarts = 0;  // counts the starts, so that a stream granted after the box closed, or
                         // after a later start, is stopped rather than kept

  function stopCamera() {
    ++cameraStarts;
    if (camera !== null) {
      clearInterval(camera.timer);
      for (const track of camera.stream.getTracks()) {
        track.stop();
      }
      camera = null;
    }
    readBox.querySelector("video").srcObject = null;
  }

  async function readFrame(video) {
    const scale = Math.min(1, kCameraSide / Math.max(video.videoWidth, video.videoHeight));
    const width = Math.max(1, Math.round(video.videoWidth * scale));
    const height = Math.max(1, Math.round(video.videoHeight * scale));
    const picture = await createImageBitmap(video, { resizeWidth: width, resizeHeight: height });
    return readSymbols(picture, width, height, [kCameraSide]);
  }

  async function startCamera() {
    stopCamera();
    const start = cameraStarts;
    const video = readBox.querySelector("video");
    note.textContent = sequence === null ? message("QrHoldUp") : missingParts();
    video.hidden = true;
    if (!navigator.mediaDevices?.getUserMedia) {
      note.textContent = message("QrNoCamera");
      return;
    }
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: "environment" }, audio: false });
    } catch {
      // A picture being read keeps its note; the way to a picture is what is left anyway.
      if (start === cameraStarts && !fileReading) {
        note.textContent = message("QrNoCamera");
      }
      return;
    }
    if (start !== cameraStarts || !readBox.open) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    video.srcObject = stream;
    video.hidden = false;
    await video.play().catch(() => {});
    let reading = false;
    camera = {
      stream,
      timer: setInterval(async () => {
        if (reading || video.videoWidth === 0 || start !== cameraStarts) {
          return;
        }
        reading = true;
        const answer = await readFrame(video).catch(() => ({ failed: true }));
        reading = false;
        if (start !== cameraStarts || answer.symbols === undefined || answer.symbols.length === 0) {
          return;
        }
        if (fileReading) {
          return;
        }
        const code = codeOf(answer.symbols);
        if (code.bytes !== undefined) {
          readBox.close();
          await takeCode(code.bytes);
        } else if (code.missing !== undefined) {
          note.textContent = code.missing;
        } else if (code.several) {
          note.textContent = message("QrSeveralCodes");
        }
      }, kCameraIntervalMs),
    };
  }

  async function fileChosen(file) {
    fileReading = true;
    const button = readBox.querySelector("#btnQrImageFile");
    button.disabled = true;
    note.textContent = message("QrReadingPicture");
    const answer = await readFile(file);
    fileReading = false;
    button.disabled = false;
    if (answer.cancelled) {
      return;
    }
    const code = answer.symbols === undefined ? { none: true } : codeOf(answer.symbols);
    if (code.missing !== undefined) {
      note.textContent = code.missing;
      button.focus();
      return;
    }
    readBox.close();
    if (answer.tooLarge) {
      page.showErrorBox(message("QrPictureTooLarge", answer.width, answer.height, kLargestPixels / 1_000_000));
    } else if (code.several) {
      page.showErrorBox(message("QrSeveralCodes"));
    } else if (code.none) {
      page.showErrorBox(message("QrNoSymbol"));
    } else {
      await takeCode(code.bytes);
    }
  }

  function buildReadBox() {
    readBox = document.createElement("dialog");
    readBox.id = "qrReadBox";
    readBox.className = "qr-box";
    readBox.setAttribute("aria-labelledby", "qrReadCaption");
    readBox.innerHTML = '<form method="dialog"><div class="caption" id="qrReadCaption"></div>' +
      '<video id="qrCamera" muted playsinline hidden></video><p id="qrReadNote" aria-live="polite"></p>' +
      '<input type="file" id="qrImageFile" accept="image/*" hidden>' +
      '<div class="dialog-buttons qr-buttons"><button type="button" id="btnQrImageFile"></button>' +
      '<button id="btnQrReadClose" value="close"></button></div></form>';
    document.body.append(readBox);
    note = readBox.querySelector("#qrReadNote");
    const input = readBox.querySelector("#qrImageFile");
    readBox.querySelector("#btnQrImageFile").addEventListener("click", () => input.click());
    input.addEventListener("change", () => {
      const file = input.files[0];
      input.value = "";
      if (file !== undefined && !fileReading) {
        fileChosen(file);
      }
    });
    readBox.addEventListener("close", () => {
      stopCamera();
      stopReader();
      if (!page.messageOpen()) {
        page.txtText.focus();
      }
    });
  }

  function readTexts() {
    if (readBox === null) {
      return;
    }
    readBox.querySelector("#qrReadCaption").textContent = message("QrReadTitle");
    readBox.querySelector("#qrCamera").setAttribute("aria-label", message("QrCameraName"));
    readBox.querySelector("#btnQrImageFile").textContent = message("QrChooseImage");
    readBox.querySelector("#btnQrReadClose").textContent = withoutAccessLetter(message("QrCloseButton"));
  }

  function readQrCode() {
    page.closeMenus();
    if (page.busy()) {
      return;
    }
    if (readBox === null) {
      buildReadBox();
    }
    readTexts();
    readBox.showModal();
    readBox.querySelector("#btnQrImageFile").focus();
    startCamera();
  }

  // ---------------------------------------------------------------------------------------------
  // Hooks into the page.

  let mnuRead = null;

  function install(hooks) {
    page = hooks;
    message = hooks.message;
    mnuRead = hooks.menuItem("mnuMainFileQrRead", "Ctrl+O", "Control+O");
    document.getElementById("mnuMainFileQuit").before(mnuRead);
    mnuRead.addEventListener("click", readQrCode);
    document.addEventListener("keydown", (event) => {
      if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey || event.key.toLowerCase() !== "o" ||
          page.messageOpen() || document.querySelector("dialog[open]") !== null) {
        return;
      }
      event.preventDefault();
      readQrCode();
    });
  }

  function applyLanguage() {
    if (page === null) {
      return;
    }
    page.setMenuCaption(mnuRead, message("QrReadAction"));
    readTexts();
  }

  return { install, applyLanguage };
})();
