// The page's script files are modules: each keeps its own variables, takes what it uses of
// another by importing it, never writes another's variable, and no two import each other round
// a circle. Run on its own: cd web && NODE_PATH=/usr/share/nodejs node --test tests/page_modules.test.mjs
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { orderModules, parseModule, patternNames } from "../page/page_modules.mjs";

const folder = fileURLToPath(new URL("../page/", import.meta.url));
// The scripts the workers run, each on its own (assemble.mjs's --worker and --qr-reader-worker).
const workerScripts = new Set(["worker.js", "qr_reader_worker.js"]);
const pageFiles = (where) => readdirSync(where).filter((name) => name.endsWith(".js") && !workerScripts.has(name)).sort();

// Every node of a tree with the key it hangs from in its parent, and the parent.
function walk(node, visit, parent = null, key = null) {
  if (Array.isArray(node)) {
    node.forEach((child) => walk(child, visit, parent, key));
    return;
  }
  if (node === null || typeof node !== "object" || typeof node.type !== "string") {
    return;
  }
  visit(node, parent, key);
  for (const [childKey, child] of Object.entries(node)) {
    walk(child, visit, node, childKey);
  }
}

// An identifier that names a variable, rather than a property, a label or a key.
function namesVariable(parent, key) {
  if (parent === null) {
    return true;
  }
  if (key === "property" && parent.type === "MemberExpression") {
    return parent.computed;
  }
  if (key === "key" && ["Property", "MethodDefinition", "PropertyDefinition"].includes(parent.type)) {
    return parent.computed;
  }
  return !(key === "label" || parent.type.startsWith("Import") || parent.type.startsWith("Export") || parent.type === "MetaProperty");
}

// What one file declares at its top level and anywhere, what it imports, the variables it reads
// or writes, and those it writes.
function fileFacts(path) {
  const tree = parseModule(readFileSync(path, "utf8"));
  const topLevel = new Set();
  const declared = new Set();
  const imported = new Set();
  const used = new Set();
  const written = new Set();
  for (const node of tree.body) {
    const declaration = node.type.startsWith("Export") ? node.declaration : node;
    if (declaration?.type === "VariableDeclaration") {
      declaration.declarations.forEach((declarator) => patternNames(declarator.id).forEach((name) => topLevel.add(name)));
    } else if (declaration?.id) {
      topLevel.add(declaration.id.name);
    }
  }
  walk(tree, (node, parent, key) => {
    if (node.type === "VariableDeclarator") {
      patternNames(node.id).forEach((name) => declared.add(name));
    } else if (/Function|Class/.test(node.type) && node.id) {
      declared.add(node.id.name);
    }
    if (/Function/.test(node.type)) {
      node.params.flatMap(patternNames).forEach((name) => declared.add(name));
    } else if (node.type === "CatchClause" && node.param) {
      patternNames(node.param).forEach((name) => declared.add(name));
    } else if (node.type === "ImportSpecifier") {
      imported.add(node.local.name);
    } else if (node.type === "AssignmentExpression" || node.type === "ForInStatement" || node.type === "ForOfStatement") {
      const target = node.type === "AssignmentExpression" ? node.left : node.left;
      if (target.type !== "VariableDeclaration") {
        patternNames(target).forEach((name) => written.add(name));
      }
    } else if (node.type === "UpdateExpression" && node.argument.type === "Identifier") {
      written.add(node.argument.name);
    } else if (node.type === "Identifier" && namesVariable(parent, key)) {
      used.add(node.name);
    }
  });
  return { topLevel, declared, imported, used, written };
}

// What the files of a folder do with each other's variables, as sentences; none when all is well.
function crossFileFaults(where) {
  const files = new Map(pageFiles(where).map((name) => [name, fileFacts(join(where, name))]));
  const owner = (name, self) => [...files].find(([file, facts]) => file !== self && facts.topLevel.has(name))?.[0];
  const faults = [];
  for (const [file, facts] of files) {
    for (const name of facts.written) {
      if (facts.imported.has(name)) {
        faults.push(`${file} writes ${name}, which it imports`);
      } else if (!facts.declared.has(name) && owner(name, file) !== undefined) {
        faults.push(`${file} writes ${name} of ${owner(name, file)}`);
      }
    }
    for (const name of facts.used) {
      if (!facts.declared.has(name) && !facts.imported.has(name) && !facts.written.has(name) && owner(name, file) !== undefined) {
        faults.push(`${file} uses ${name} of ${owner(name, file)} without importing it`);
      }
    }
  }
  return faults;
}

describe("the page's script files", () => {
  test("are modules that start.js reaches by its imports, every one of them", () => {
    const reached = orderModules(join(folder, "start.js")).map(({ name }) => name).sort();
    assert.deepEqual(reached, pageFiles(folder));
  });

  test("neither write nor use another file's variables", () => {
    assert.deepEqual(crossFileFaults(folder), []);
  });
});

// Small folders that break the rules, each the way one fault would.
describe("the check", () => {
  const cases = [
    { name: "a write to another file's variable", files: { "a.js": "let shown = 0;\n", "b.js": "shown = 1;\n" },
      faults: ["b.js writes shown of a.js"] },
    { name: "a write to an imported binding", files: { "a.js": "export const shown = 0;\n", "b.js": 'import { shown } from "./a.js";\nshown = 1;\n' },
      faults: ["b.js writes shown, which it imports"] },
    { name: "a use without an import", files: { "a.js": "export function f() {}\n", "b.js": "f();\n" },
      faults: ["b.js uses f of a.js without importing it"] },
    { name: "a local of the same name", files: { "a.js": "let shown = 0;\n", "b.js": "function g(shown) { shown = 2; return { shown }; }\n" },
      faults: [] },
  ];
  for (const { name, files, faults } of cases) {
    test(`finds ${name}`, () => {
      const where = mkdtempSync(join(tmpdir(), "page-modules-"));
      for (const [file, text] of Object.entries(files)) {
        writeFileSync(join(where, file), text);
      }
      assert.deepEqual(crossFileFaults(where), faults);
    });
  }

  test("refuses a circle of imports, naming it", () => {
    const where = mkdtempSync(join(tmpdir(), "page-modules-"));
    writeFileSync(join(where, "start.js"), 'import { b } from "./b.js";\nb();\n');
    writeFileSync(join(where, "b.js"), 'import { c } from "./c.js";\nexport const b = () => c();\n');
    writeFileSync(join(where, "c.js"), 'import { b } from "./b.js";\nexport const c = () => b;\n');
    assert.throws(() => orderModules(join(where, "start.js")), /circle: b\.js → c\.js → b\.js/);
  });

  test("refuses an export that would be handed over once though it changes", () => {
    const where = mkdtempSync(join(tmpdir(), "page-modules-"));
    writeFileSync(join(where, "start.js"), 'import { shown } from "./a.js";\nshown;\n');
    writeFileSync(join(where, "a.js"), "export let shown = 0;\n");
    assert.throws(() => orderModules(join(where, "start.js")), /export let/);
  });
});
