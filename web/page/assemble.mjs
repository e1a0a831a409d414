// Writes the one-file page: the template with its style, script and worker (the WebAssembly
// module inside) filled in, and a Content-Security-Policy that admits exactly that script and
// style, the worker made from it and the compiling of its module; nothing can be fetched.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";

// Debian's node-acorn, which Emscripten depends on, found through NODE_PATH.
const acorn = createRequire(import.meta.url)("acorn");

const { values: options } = parseArgs({
  options: {
    template: { type: "string" }, style: { type: "string" }, script: { type: "string" },
    worker: { type: "string" }, module: { type: "string" }, version: { type: "string" },
    author: { type: "string" }, homepage: { type: "string" }, output: { type: "string" },
  },
});

const read = (path) => readFileSync(path, "utf8");
const sha256 = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

// Inside a script element only "</script" could end it early.
function mustStayInside(name, text) {
  if (/<\/script/i.test(text)) {
    throw new Error(`${name} holds "</script" and cannot be inlined`);
  }
  return text;
}

// What the browser need not download: lines that are only a comment, and the indentation of every
// line. Whole lines only, so that a "//" inside a string or a regular expression is never touched;
// the program is then parsed before and after and must be the same, which also refuses a template
// literal or a continued string spanning lines, whose text the indentation belongs to.
function tightenScript(name, text) {
  const tight = text.split("\n").map((line) => line.trimStart())
    .filter((line) => !line.startsWith("//")).join("\n");
  const tree = (source) => JSON.stringify(
    acorn.parse(source, { ecmaVersion: "latest", sourceType: "script" }),
    (key, value) => (key === "start" || key === "end" ? undefined
                     : typeof value === "bigint" ? `${value}n` : value));
  if (tree(tight) !== tree(text)) {
    throw new Error(`${name}: leaving out comments and indentation would change it`);
  }
  return tight;
}

// The style without its comments and the indentation of its lines; the text of a string
// (which may be continued on the next line after a backslash) stays as it is.
function tightenStyle(text) {
  let tight = "";
  let lineStart = true;
  for (let at = 0; at < text.length;) {
    const c = text[at];
    if (lineStart && (c === " " || c === "\t")) {
      ++at;
    } else if (text.startsWith("/*", at)) {
      const end = text.indexOf("*/", at + 2);
      if (end < 0) throw new Error("style: a comment is not closed");
      at = end + 2;
    } else if (c === '"' || c === "'") {
      let end = at + 1;
      while (end < text.length && text[end] !== c) end += text[end] === "\\" ? 2 : 1;
      if (end >= text.length) throw new Error("style: a string is not closed");
      tight += text.slice(at, end + 1);
      at = end + 1;
      lineStart = false;
    } else {
      tight += c;
      lineStart = c === "\n";
      ++at;
    }
  }
  return tight.replace(/\n{2,}/g, "\n");
}

const style = tightenStyle(read(options.style));
const script = mustStayInside("page script", tightenScript("page script", read(options.script)));
const worker = mustStayInside("worker",
  tightenScript("worker", `${read(options.module)}\n${read(options.worker)}`));
const facts = JSON.stringify({ version: options.version, author: options.author, homepage: options.homepage })
  .replace(/</g, "\\u003c");

const policy = [
  "default-src 'none'",
  `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha256(style)}`,
  "worker-src blob:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

// split and join, so that "$" in the inserted texts means nothing special.
const fill = (text, name, value) => text.split(`@${name}@`).join(value);
let page = read(options.template);
for (const [name, value] of [["CSP", policy], ["VERSION", options.version], ["STYLE", style],
                             ["FACTS", facts], ["WORKER", worker], ["SCRIPT", script]]) {
  page = fill(page, name, value);
}
writeFileSync(options.output, page);
console.log(`${options.output}: ${page.length} characters, ${Buffer.byteLength(page)} bytes`);
