// What the page takes from the core besides its texts (web/bridge/core_facts_tool.cpp, run under
// Node): the lists' options for the template, and for the script the keys the choices are kept
// under, which methods are Blowfish's and the characters decoding passes over in a code.
import { execFileSync } from "node:child_process";

// { alphabets: [text], defaultAlphabet, methods: [{ text, blowfish }], defaultMethod,
//   passwordLimit, encodingKey, encryptionKey, codeWhitespace: [[first, last]] }
export function readCoreFacts(toolPath) {
  return JSON.parse(execFileSync(process.execPath, [toolPath], { encoding: "utf8" }));
}

const html = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// The options of a list as the template holds them, the default one selected.
function options(texts, selected, indent) {
  return texts.map((text, at) => `<option${at === selected ? " selected" : ""}>${html(text)}</option>`)
    .join(`\n${indent}`);
}

// The template's @NAME@ markers the facts fill in.
export function templateFacts(facts) {
  return [["ALPHABET_OPTIONS", options(facts.alphabets, facts.defaultAlphabet, "      ")],
          ["METHOD_OPTIONS", options(facts.methods.map(({ text }) => text), facts.defaultMethod, "      ")],
          ["PASSWORD_LIMIT", String(facts.passwordLimit)]];
}

// The characters as the inside of a regular expression's class, "\xa0\u2000-\u200f...": every
// one is in the Basic Multilingual Plane, where a JavaScript string has one unit per character.
export function whitespaceClass(ranges) {
  const escaped = (point) => {
    if (point > 0xFFFF) {
      throw new Error(`U+${point.toString(16)}: a code's blanks must be single UTF-16 units`);
    }
    return point < 0x100 ? `\\x${point.toString(16).padStart(2, "0")}` : `\\u${point.toString(16).padStart(4, "0")}`;
  };
  return ranges.map(([first, last]) => (first === last ? escaped(first) : `${escaped(first)}-${escaped(last)}`)).join("");
}

export const factDeclarations = (facts) => [
  `const kEncodingKey = ${JSON.stringify(facts.encodingKey)};`,
  `const kEncryptionKey = ${JSON.stringify(facts.encryptionKey)};`,
  `const kMethodUsesBlowfish = ${JSON.stringify(facts.methods.map(({ blowfish }) => blowfish))};`,
  `const kCodeWhitespaceClass = ${JSON.stringify(whitespaceClass(facts.codeWhitespace))};`,
].join("\n");
