// Writes the one-file page: the template with its style, script and worker (the WebAssembly
// module inside) filled in, and a Content-Security-Policy that admits exactly that script and
// style, the worker made from it and the compiling of its module; nothing can be fetched.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { parseArgs } from "node:util";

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

const style = read(options.style);
const script = mustStayInside("page script", read(options.script));
const worker = mustStayInside("worker", `${read(options.module)}\n${read(options.worker)}`);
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
