// The page's QR code reader, a worker of its own, so that a large picture or a slow search never
// holds up the page: zxing-cpp, built for the browser (zxing-wasm, ZXingWASM above this file),
// reads every symbol of a picture at the sizes the page asks for. Its module comes with this
// script, compressed (kReaderModule, base64 of gzip): nothing is fetched.
//
// The page posts { id, picture, width, height, sizes } (picture a Blob or an ImageBitmap; sizes
// the longest sides to read at, in order, at most the picture's own) and gets back
//     { id, symbols: [{ bytes, index, count, sequence }] }   the symbols of the first size that had any;
//                                                             count -1 for a symbol on its own
//     { id, failed: true }                                    not a picture the browser decodes
"use strict";

let reader = null;  // the module, compiled once

async function inflated(base64) {
  const packed = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Response(stream).arrayBuffer();
}

function readerModule() {
  if (reader === null) {
    reader = inflated(kReaderModule).then((wasmBinary) =>
      ZXingWASM.prepareZXingModule({ overrides: { wasmBinary }, fireImmediately: true }));
  }
  return reader;
}

// Thorough, both ways round (light on dark too), and every symbol in the picture, so that the
// page can tell one code from several and a part of a sequence from a whole code.
const kReaderOptions = {
  formats: ["QRCode"], tryHarder: true, tryRotate: true, tryInvert: true, tryDownscale: true,
  maxNumberOfSymbols: 32,
};

// The picture decoded once, at the largest size asked for; the smaller ones are drawn from it.
async function scaledBitmap(picture, width, height, side) {
  const scale = Math.min(1, side / Math.max(width, height));
  const resizeWidth = Math.max(1, Math.round(width * scale));
  const resizeHeight = Math.max(1, Math.round(height * scale));
  return createImageBitmap(picture, { resizeWidth, resizeHeight, resizeQuality: "medium" });
}

function pixelsAt(bitmap, side, blur) {
  const scale = Math.min(1, side / Math.max(bitmap.width, bitmap.height));
  const width = Math.max(1, Math.round(bitmap.width * scale));
  const height = Math.max(1, Math.round(bitmap.height * scale));
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  // A transparent picture is read as one on white paper.
  context.fillStyle = "#fff";
  context.fillRect(0, 0, width, height);
  context.imageSmoothingQuality = "medium";
  if (blur > 0) {
    context.filter = `blur(${blur}px)`;
  }
  context.drawImage(bitmap, 0, 0, width, height);
  return context.getImageData(0, 0, width, height);
}

async function symbolsIn(pixels) {
  await readerModule();
  const found = await ZXingWASM.readBarcodes(pixels, kReaderOptions);
  return found.filter((result) => result.isValid).map((result) => ({
    bytes: result.bytes, index: result.sequenceIndex, count: result.sequenceSize, sequence: result.sequenceId,
  }));
}

// Where the browser has a detector of its own, it reads what zxing-cpp could not; it tells no
// part of a sequence from a whole code, so it comes second.
let detector;
async function detectedIn(pixels) {
  if (detector === undefined) {
    try {
      detector = "BarcodeDetector" in self ? new self.BarcodeDetector({ formats: ["qr_code"] }) : null;
    } catch {
      detector = null;
    }
  }
  if (detector === null) {
    return [];
  }
  try {
    const codes = await detector.detect(pixels);
    return codes.map((code) => ({ bytes: new TextEncoder().encode(code.rawValue), index: -1, count: -1, sequence: "" }));
  } catch {
    return [];
  }
}

// After the sizes asked for, the first again, blurred and smaller: the gaps between a terminal's
// rows and columns, which stripe a screenshot of a symbol it draws, fade into the modules.
const kStripedPasses = [[1, 1], [1, 2], [1, 3], [1 / 2, 1], [1 / 2, 2], [1 / 3, 0]];

async function read({ picture, width, height, sizes }) {
  const bitmap = await scaledBitmap(picture, width, height, Math.max(...sizes));
  const passes = [...sizes.map((side) => [side, 0]), ...kStripedPasses.map(([part, blur]) => [sizes[0] * part, blur])];
  try {
    for (const [side, blur] of passes) {
      const pixels = pixelsAt(bitmap, side, blur);
      let symbols = await symbolsIn(pixels);
      if (symbols.length === 0) {
        symbols = await detectedIn(pixels);
      }
      if (symbols.length > 0) {
        return symbols;
      }
    }
    return [];
  } finally {
    bitmap.close();
  }
}

self.addEventListener("message", async (event) => {
  const { id, picture } = event.data;
  let answer;
  try {
    answer = { id, symbols: await read(event.data) };
  } catch {
    answer = { id, failed: true };
  }
  if (picture instanceof ImageBitmap) {
    picture.close();
  }
  postMessage(answer);
});
