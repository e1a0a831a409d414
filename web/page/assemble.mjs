// Writes the one-file page: the template with its style, script and worker (the WebAssembly
// module inside) filled in, and a Content-Security-Policy that admits exactly that script and
// style, the worker made from it and the compiling of its module; nothing can be fetched. The
// script is the page's modules, the entry (--entry) and what it imports, joined in the order the
// imports give (page_modules.mjs), after the limits it shares with the window and the tool
// (--limits, once for each header that holds some) and what the core's facts program
// (--core-facts) gives.
// With --site-dir, also the folder to put on a web host: the same page as index.html, its
// manifest, icons and service worker.
import { createHash } from "node:crypto";
import { gzipSync } from "node:zlib";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { parseArgs } from "node:util";

import { limitDeclarations, readDisplayLimits } from "./display_limits.mjs";
import { factDeclarations, readCoreFacts, templateFacts } from "./core_facts.mjs";
import { catalogDeclaration, namesUsed, readCatalog, templateText } from "./page_catalog.mjs";
import { joinModules } from "./page_modules.mjs";

// Debian's node-acorn, which Emscripten depends on, found through NODE_PATH.
const acorn = createRequire(import.meta.url)("acorn");

const { values: options } = parseArgs({
  options: {
    template: { type: "string" }, style: { type: "string" }, entry: { type: "string" },
    limits: { type: "string", multiple: true },
    worker: { type: "string" }, module: { type: "string" }, "catalog-tool": { type: "string" }, "core-facts": { type: "string" }, version: { type: "string" },
    author: { type: "string" }, "author-swedish": { type: "string" }, homepage: { type: "string" }, output: { type: "string" },
    "commit-file": { type: "string" }, "site-dir": { type: "string" }, "site-sources": { type: "string" },
    // QR codes: their style, and the folder with the npm packages they bundle.
    "qr-style": { type: "string" }, "node-modules": { type: "string" },
    // The QR code reader's worker, with zxing-wasm's module inside.
    "qr-reader-worker": { type: "string" },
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

// The page's modules printed without comments or white space by terser, neither renamed nor
// rewritten: the modules' wrapping costs what the blanks between them gave. Parsed before and
// after, the program must be the same, spelling of its literals aside.
async function printTight(name, text) {
  const { minify } = createRequire(join(options["node-modules"], "terser", "package.json"))("terser");
  const { code } = await minify(text, { ecma: 2020, compress: false, mangle: false, format: { comments: false } });
  const tree = (source) => JSON.stringify(
    acorn.parse(source, { ecmaVersion: "latest", sourceType: "script" }),
    (key, value) => (key === "start" || key === "end" || key === "raw" ? undefined
                     : typeof value === "bigint" ? `${value}n`
                       : (key === "key" || key === "property") && value.type === "Identifier" ? { type: "Literal", value: value.name }
                         : value));
  if (tree(code) !== tree(text)) {
    throw new Error(`${name}: printing it without blanks would change it`);
  }
  return code;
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

const style = tightenStyle(read(options.style) + "\n" + read(options["qr-style"]));
const qrLibraries = await bundleQrLibraries(options["node-modules"]);
const catalog = readCatalog(options["catalog-tool"]);
// The modules are inside one scope, the page's own: nothing of it is reachable from outside. The
// catalog's texts are declared in it once the script is known to ask for them.
const modules = await printTight("page script", joinModules(options.entry).source);
const pageSource = (declarations) => ["(() => {", '"use strict";', ...declarations, modules, "})();", ""].join("\n");
const coreFacts = readCoreFacts(options["core-facts"]);
const limits = [limitDeclarations(new Map(options.limits.flatMap((header) => [...readDisplayLimits(header)]))),
                factDeclarations(coreFacts)].join("\n");
const scriptSource = pageSource([limits, catalogDeclaration(catalog, namesUsed(pageSource([limits]), catalog))]);
const script = mustStayInside("page script", `${qrLibraries.script}\n${tightenScript("page script", scriptSource)}`);
const worker = mustStayInside("worker",
  tightenScript("worker", `${read(options.module)}\n${read(options.worker)}`));
const commit = read(options["commit-file"]).trim();

// The QR code libraries: qrcode-generator makes a symbol, zxing-cpp (built for the browser as
// zxing-wasm) reads one, in a worker of its own. Both from the versions the lock file names.
// qrcode-generator is minified, in a scope of its own that takes the place of a CommonJS module,
// so that it leaves no global name; zxing-wasm comes built and minified, its module compressed
// (the browser inflates it with its own DecompressionStream). Their licences go beside them into
// the page.
async function bundleQrLibraries(folder) {
  const requireHere = createRequire(join(folder, "terser", "package.json"));
  const { minify } = requireHere("terser");
  const { code } = await minify(read(join(folder, "qrcode-generator/dist/qrcode.js")),
                                { compress: true, mangle: true, format: { comments: false } });
  const version = (name) => JSON.parse(read(join(folder, name, "package.json"))).version;
  const zxing = join(folder, "zxing-wasm");
  const glue = read(join(zxing, "dist/iife/reader/index.js"));
  const zxingCommit = glue.match(/ZXING_CPP_COMMIT=([A-Za-z_$][\w$]*)/)?.[1];
  const commit = zxingCommit === undefined ? null : glue.match(new RegExp(`[,;]${zxingCommit.replace("$", "\\$")}=\`([0-9a-f]+)\``))?.[1];
  const module = gzipSync(readFileSync(join(zxing, "dist/reader/zxing_reader.wasm")), { level: 9 }).toString("base64");
  const licences = `qrcode-generator ${version("qrcode-generator")}\n${read(join(dirname(options["qr-style"]), "qr-licence-mit.txt"))}\n` +
    `zxing-wasm ${version("zxing-wasm")}\n${read(join(zxing, "LICENSE"))}\n` +
    `zxing-cpp${commit ? ` (commit ${commit})` : ""}, inside zxing-wasm's module\n` +
    `${read(join(dirname(options["qr-style"]), "qr-licence-apache.txt"))}`;
  return {
    script: "// qrcode-generator (MIT): see the licences in #qr-licences.\n" +
      "const qrLibraries = {\nqrcode: (() => { const module = { exports: {} }; const exports = module.exports;\n" +
      `${code}\nreturn module.exports; })()\n};`,
    reader: mustStayInside("QR code reader",
      "// zxing-wasm (MIT) and zxing-cpp (Apache License 2.0): see the licences in #qr-licences.\n" +
      `${glue}\nconst kReaderModule = "${module}";\n` +
      tightenScript("QR code reader", read(options["qr-reader-worker"]))),
    licences: mustStayInside("licences", licences),
  };
}

// split and join, so that "$" in the inserted texts means nothing special.
const fill = (text, name, value) => text.split(`@${name}@`).join(value);

// The site's page differs from the one-file page only where being served from a host needs it:
// its policy also admits the service worker, the manifest and the icons from its own folder,
// and its facts tell the script to register the worker.
function assemble({ site }) {
  const facts = JSON.stringify({
    version: options.version, commit, author: options.author,
    authorSwedish: options["author-swedish"] ?? options.author, homepage: options.homepage,
    ...(site ? { site: true } : {}),
  }).replace(/</g, "\\u003c");
  const policy = [
    "default-src 'none'",
    `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
    `style-src ${sha256(style)}`,
    site ? "worker-src blob: 'self'" : "worker-src blob:",
    // A picture chosen to read a QR code from is shown to the browser's decoder as a blob.
    site ? "img-src 'self' blob:" : "img-src blob:",
    ...(site ? ["manifest-src 'self'"] : []),
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
  const siteHead = site
    ? '<link rel="manifest" href="manifest.webmanifest">\n<meta name="theme-color" content="#2b5797">\n' +
      '<link rel="icon" href="icon-192.png">\n<link rel="apple-touch-icon" href="icon-192.png">'
    : "";
  let page = read(options.template).replace(/@TEXT:([A-Za-z0-9]+)@/g, (_, name) => templateText(catalog, name));
  for (const [name, value] of [["CSP", policy], ["SITE_HEAD", siteHead], ["LANGUAGE", catalog.languages[0].code],
                               ["STYLE", style], ["FACTS", facts], ["WORKER", worker], ["SCRIPT", script],
                               ["QR_READER", qrLibraries.reader], ["QR_LICENCES", qrLibraries.licences], ...templateFacts(coreFacts)]) {
    page = fill(page, name, value);
  }
  return page;
}

function write(path, text) {
  writeFileSync(path, text);
  console.log(`${path}: ${text.length} characters, ${Buffer.byteLength(text)} bytes`);
}

write(options.output, assemble({ site: false }));

// The site: its page, the files copied from the site's sources, and the service worker that
// keeps them, its cache named after all of them.
if (options["site-dir"]) {
  const folder = options["site-dir"];
  const sources = options["site-sources"];
  mkdirSync(folder, { recursive: true });
  const files = new Map([["index.html", Buffer.from(assemble({ site: true }))]]);
  for (const name of ["manifest.webmanifest", "icon-192.png", "icon-512.png"]) {
    files.set(name, readFileSync(join(sources, name)));
  }
  const contents = createHash("sha256");
  for (const [name, bytes] of files) {
    writeFileSync(join(folder, name), bytes);
    contents.update(`${name}\0${bytes.length}\0`).update(bytes);
  }
  const keeper = fill(fill(read(join(sources, "service-worker.js")),
                           "CONTENTS", contents.digest("hex").slice(0, 16)),
                      "FILES", JSON.stringify([...files.keys()]));
  write(join(folder, "service-worker.js"), keeper);
}
