// The page's script is ES modules, each with its own scope, joined by the build into one script:
// every module becomes a function run once, in the order its imports give (a module after all
// it imports, as a browser would run them), that hands what it exports to the modules importing
// it. What the build declares before the modules (the shared limits, the core's facts, the
// catalog's texts, the QR code library) is read by name, as any global.
//
// An export is a binding its module alone changes: the joined script hands it over once, so a
// module exports constants, functions and classes, and a value that changes is read through a
// function of its owner. A circle of imports is refused, as is an import the module does not
// have under that name.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, resolve } from "node:path";

// Debian's node-acorn, which Emscripten depends on, found through NODE_PATH; or web/'s own.
const acorn = createRequire(import.meta.url)("acorn");

export const parseModule = (source) => acorn.parse(source, { ecmaVersion: "latest", sourceType: "module" });

// The names a module declares at its top level, and those it exports.
function declaredNames(declaration) {
  if (declaration.type === "VariableDeclaration") {
    return declaration.declarations.flatMap((declarator) => patternNames(declarator.id));
  }
  return declaration.id ? [declaration.id.name] : [];
}

export function patternNames(pattern) {
  switch (pattern.type) {
    case "Identifier": return [pattern.name];
    case "ObjectPattern": return pattern.properties.flatMap((property) => patternNames(property.value ?? property.argument));
    case "ArrayPattern": return pattern.elements.filter(Boolean).flatMap(patternNames);
    case "RestElement": return patternNames(pattern.argument);
    case "AssignmentPattern": return patternNames(pattern.left);
    default: return [];
  }
}

// One module: its imports (file, and the names taken as local names), its exports, its top-level
// names and its text with the import and export syntax taken out.
export function readModule(path, source = readFileSync(path, "utf8")) {
  const tree = parseModule(source);
  const imports = [];
  const exports = [];
  const topLevel = [];
  const edits = [];
  for (const node of tree.body) {
    if (node.type === "ImportDeclaration") {
      const names = node.specifiers.map((specifier) => {
        if (specifier.type !== "ImportSpecifier") {
          throw new Error(`${basename(path)}: only named imports join the page (${source.slice(node.start, node.end)})`);
        }
        return { imported: specifier.imported.name, local: specifier.local.name };
      });
      imports.push({ file: resolve(dirname(path), node.source.value), names });
      topLevel.push(...names.map(({ local }) => local));
      edits.push({ start: node.start, end: node.end, text: "" });
    } else if (node.type === "ExportNamedDeclaration") {
      if (node.source) {
        throw new Error(`${basename(path)}: a module exports what it declares itself`);
      }
      if (node.declaration) {
        if (node.declaration.type === "VariableDeclaration" && node.declaration.kind !== "const") {
          throw new Error(`${basename(path)}: "export ${node.declaration.kind}" would hand over a value once; ` +
                          "export a function that reads it");
        }
        exports.push(...declaredNames(node.declaration).map((name) => ({ local: name, exported: name })));
        topLevel.push(...declaredNames(node.declaration));
        edits.push({ start: node.start, end: node.declaration.start, text: "" });
      } else {
        exports.push(...node.specifiers.map((specifier) => ({ local: specifier.local.name, exported: specifier.exported.name })));
        edits.push({ start: node.start, end: node.end, text: "" });
      }
    } else if (node.type.startsWith("Export")) {
      throw new Error(`${basename(path)}: only named exports join the page`);
    } else if (node.type === "VariableDeclaration" || node.type === "FunctionDeclaration" || node.type === "ClassDeclaration") {
      topLevel.push(...declaredNames(node));
    }
  }
  let body = "";
  let at = 0;
  for (const edit of edits) {
    body += source.slice(at, edit.start) + edit.text;
    at = edit.end;
  }
  body += source.slice(at);
  return { path, name: basename(path), tree, imports, exports, topLevel, body };
}

// The modules the entry needs, in the order a browser runs them: depth first, each import in its
// place, a module after everything it imports. A circle is named and refused.
export function orderModules(entry, read = readModule) {
  const modules = new Map();
  const order = [];
  const visiting = [];
  function visit(path) {
    if (visiting.includes(path)) {
      const circle = [...visiting.slice(visiting.indexOf(path)), path].map((file) => basename(file));
      throw new Error(`the page's modules import in a circle: ${circle.join(" → ")}`);
    }
    if (modules.has(path)) {
      return;
    }
    visiting.push(path);
    const module = read(path);
    for (const { file } of module.imports) {
      visit(file);
    }
    visiting.pop();
    modules.set(path, module);
    order.push(module);
  }
  visit(resolve(entry));
  for (const module of order) {
    for (const { file, names } of module.imports) {
      const exported = new Set(modules.get(file).exports.map(({ exported }) => exported));
      for (const { imported } of names) {
        if (!exported.has(imported)) {
          throw new Error(`${module.name} imports ${imported}, which ${basename(file)} does not export`);
        }
      }
    }
  }
  return order;
}

// One module as a function returning its exports, what it imports taken from `imported` (an
// object by file name, or the modules' own bindings in the joined script); the tests run a
// module so on its own.
export function moduleFunction(module, imported = (file) => `imported[${JSON.stringify(basename(file))}]`) {
  const taken = module.imports.filter(({ names }) => names.length > 0).map(({ file, names }) =>
    `const { ${names.map(({ imported: name, local }) => (name === local ? local : `${name}: ${local}`)).join(", ")} } = ` +
    `${imported(file)};`);
  const given = module.exports.map(({ local, exported }) => (local === exported ? local : `${exported}: ${local}`));
  return ["() => {", ...taken, module.body, `return { ${given.join(", ")} };`, "}"].join("\n");
}

// The entry and all it imports as one script's statements, for a scope the caller gives: the
// modules in their order, the k-th bound to module_k.
export function joinModules(entry) {
  const order = orderModules(entry);
  const binding = (file) => `module_${order.findIndex((module) => module.path === file)}`;
  const lines = order.map((module) => `const ${binding(module.path)} = (${moduleFunction(module, binding)})();`);
  return { source: lines.join("\n"), files: order.map(({ path }) => path) };
}
