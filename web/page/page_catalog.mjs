// The texts of the core's catalog that the page shows, taken by the build from the catalog
// program (web/bridge/catalog_tool.cpp, run under Node) and declared for the page's script, so
// that the page has every caption before its first paint and words nothing of its own.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";

// Debian's node-acorn, which Emscripten depends on, found through NODE_PATH.
const acorn = createRequire(import.meta.url)("acorn");

// { languages: [{ code, groupSeparator }], texts: { name: [text in each language] } }
export function readCatalog(toolPath) {
  return JSON.parse(execFileSync(process.execPath, [toolPath], { encoding: "utf8" }));
}

// The names the script asks for: the first argument of every call of message(...) or of
// something.message(...). A name the script makes at run time could not be embedded, so every
// such call must name its text as a string, and the name must be the catalog's.
export function namesUsed(source, catalog) {
  const names = new Set();
  const visit = (node) => {
    if (node === null || typeof node !== "object") {
      return;
    }
    if (Array.isArray(node)) {
      node.forEach(visit);
      return;
    }
    if (node.type === "CallExpression") {
      const callee = node.callee;
      const name = callee.type === "Identifier" ? callee.name
        : callee.type === "MemberExpression" && !callee.computed ? callee.property.name : "";
      if (name === "message") {
        const [first] = node.arguments;
        if (first?.type !== "Literal" || typeof first.value !== "string") {
          throw new Error(`message(...) at ${node.start} does not name its text as a string`);
        }
        if (!Object.hasOwn(catalog.texts, first.value)) {
          throw new Error(`message("${first.value}"): the catalog has no such text`);
        }
        names.add(first.value);
      }
    }
    for (const [key, value] of Object.entries(node)) {
      if (key !== "type" && key !== "start" && key !== "end") {
        visit(value);
      }
    }
  };
  visit(acorn.parse(source, { ecmaVersion: "latest", sourceType: "script" }));
  return names;
}

// The part of the catalog the page uses, in the catalog's order, as a declaration of the script.
export function catalogDeclaration(catalog, names) {
  const texts = Object.fromEntries(Object.entries(catalog.texts).filter(([name]) => names.has(name)));
  const data = JSON.stringify({ languages: catalog.languages, texts }).replace(/</g, "\\u003c");
  return `const messageCatalog = ${data};`;
}

// What the page's template shows before its script has run: the first language's text, without
// the marker of an access letter ("&Arkiv" is "Arkiv"), as HTML.
export function templateText(catalog, name) {
  if (!Object.hasOwn(catalog.texts, name)) {
    throw new Error(`@TEXT:${name}@: the catalog has no such text`);
  }
  return catalog.texts[name][0].replace("&", "")
    .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
