// The two choices, kept in the browser with the window's defaults and reading rules, under the
// keys the build declares from the core (kEncodingKey, kEncryptionKey).
import { cbEncoding, cbEncryption } from "./controls.js";

// Leading blanks, a sign, then decimal digits or hexadecimal ones after "$", "x" or "X" ("0x"
// counts as "$" in a text of three or more characters); anything else gives the default.
export function parseSettingInteger(text, defaultValue) {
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
export function restoreChoices() {
  for (const [list, key] of [[cbEncoding, kEncodingKey], [cbEncryption, kEncryptionKey]]) {
    selectPosition(list, readSetting(key, list.selectedIndex));
    if (list.selectedIndex < 0) {
      writeSetting(key, -1);
    }
  }
}

// Each choice is stored when it is made, and only that one: with two tabs open, the last
// choice of each list is remembered, not the pair of whichever tab closes last.
export const saveChoice = (list, key) => writeSetting(key, list.selectedIndex);
