// The page's lists, password limit and storage keys are the core's: the build fills them in
// from the facts program (web/bridge/core_facts_tool.cpp), and no page file holds a copy.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

import { readCoreFacts } from "../page/core_facts.mjs";
import { moduleFunction, readModule } from "../page/page_modules.mjs";

const root = new URL("../../", import.meta.url);
const repositoryRoot = root.pathname.replace(/\/$/, "");
const factsTool = process.env.VEILSCRIPT_CORE_FACTS ?? `${repositoryRoot}/build/web/web/veilscript-core-facts.js`;
const pagePath = process.env.VEILSCRIPT_PAGE ?? `${repositoryRoot}/build/web/veilscript.html`;
const facts = readCoreFacts(factsTool);
const page = readFileSync(pagePath, "utf8");

// The options of one list in the built page, in order, with the one selected.
function listOptions(id) {
  const list = new RegExp(`<select id="${id}"[^>]*>([\\s\\S]*?)</select>`).exec(page);
  assert.ok(list, id);
  const options = [...list[1].matchAll(/<option( selected)?>([^<]*)<\/option>/g)];
  return { texts: options.map((option) => option[2]), selected: options.findIndex((option) => option[1]) };
}

describe("the page's lists and limits", () => {
  test("are the core's, with its defaults", () => {
    assert.deepEqual(listOptions("cbEncoding"), { texts: facts.alphabets, selected: facts.defaultAlphabet });
    assert.deepEqual(listOptions("cbEncryption"),
                     { texts: facts.methods.map(({ text }) => text), selected: facts.defaultMethod });
    assert.match(page, new RegExp(`<input id="txtPassword"[^>]* maxlength="${facts.passwordLimit}"`));
    // The method warned of is a Blowfish one and every Blowfish one is warned of.
    assert.deepEqual(facts.methods.map(({ blowfish }) => blowfish),
                     facts.methods.map(({ text }) => text.startsWith("Blowfish")));
    assert.equal(facts.encodingKey, "veilscript.Main.Encoding");
    assert.equal(facts.encryptionKey, "veilscript.Main.Encryption");
  });

  test("are written in no page file", () => {
    const folder = new URL("web/page/", root);
    const copies = /8192|veilscript\.Main|"Encoding"|"Encryption"|AES \d+-bit|Blowfish \d+-bit|ENCODING_[A-Z]+|selectedIndex >= 2/;
    for (const name of readdirSync(folder).filter((file) => /\.(js|mjs|html)$/.test(file))) {
      const text = readFileSync(new URL(name, folder), "utf8");
      assert.doesNotMatch(text, copies, name);
    }
  });
});

// The page reads a stored choice with code of its own (the browser has no settings file); it must
// read every text as the window reads it from its file.
describe("a stored choice", () => {
  // The module as the page's build runs it (page_modules.mjs), given none of the page's controls.
  const choices = readModule(fileURLToPath(new URL("web/page/choices.js", root)));
  const { parseSettingInteger } = vm.runInNewContext(
    `"use strict";\nconst imported = { "controls.js": {} };\n(${moduleFunction(choices)})()`, {});
  const texts = ["0", "1", "4", "-1", "+2", "  3", "3 ", " -0", "", " ", "+", "-", "1e2", "0.5", "٣", "１",
                 "$1F", "x1f", "X1F", "0x1F", "0X1f", "0x", "0x1", "$", "$G", "-$1", "$FFFFFFFF", "$100000000",
                 "-$80000000", "2147483647", "2147483648", "-2147483648", "-2147483649",
                 "000000000000000000000002", "$00000000000000001", "\t1", "1\n", "++1", "-+1", "0x-1"];
  test("is read as the window reads it", () => {
    for (const defaultValue of [1, -1]) {
      const core = JSON.parse(execFileSync(process.execPath, [factsTool, "setting-integers", String(defaultValue), ...texts],
                                           { encoding: "utf8" }));
      texts.forEach((text, at) => assert.equal(parseSettingInteger(text, defaultValue), core[at], JSON.stringify(text)));
    }
  });
});
