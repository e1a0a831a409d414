// Pictures made at test time for the QR code reader: large PNG files written band by band (a
// picture of 20000² pixels is 1.6 GB of pixels but a few MB of file), and a noise JPEG.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { constants, crc32, createDeflate } from "node:zlib";

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const check = Buffer.alloc(4);
  check.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([length, body, check]);
}

// A PNG of width × height in one colour: channels 1 (grey) or 4 (RGBA), pixel its bytes.
export async function uniformPng(file, { width, height, channels, pixel }) {
  const row = Buffer.alloc(1 + width * channels);
  for (let x = 0; x < width; ++x) row.set(pixel, 1 + x * channels);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = channels === 4 ? 6 : 0;
  const rowsPerBand = Math.max(1, Math.floor((32 << 20) / row.length));
  const band = Buffer.concat(Array(rowsPerBand).fill(row));
  const deflate = createDeflate({ level: constants.Z_BEST_SPEED });
  const packed = [];
  deflate.on("data", (data) => packed.push(data));
  const finished = new Promise((resolve, reject) => {
    deflate.on("end", resolve);
    deflate.on("error", reject);
  });
  for (let left = height; left > 0; left -= rowsPerBand) {
    const rows = Math.min(left, rowsPerBand);
    if (!deflate.write(rows === rowsPerBand ? band : band.subarray(0, rows * row.length))) {
      await new Promise((resolve) => deflate.once("drain", resolve));
    }
  }
  deflate.end();
  await finished;
  writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                                     chunk("IHDR", header), chunk("IDAT", Buffer.concat(packed)), chunk("IEND", Buffer.alloc(0))]));
}

// A JPEG of side × side pixels of noise, some tens of MB, by ImageMagick from random bytes.
export function noiseJpeg(file, side) {
  execFileSync("convert", ["-size", `${side}x${side}`, "-depth", "8", "rgb:-", "-quality", "80", file],
               { input: randomBytes(side * side * 3), maxBuffer: 1 << 20 });
}
