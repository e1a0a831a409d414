// The display-break model on its own, in plain Node: the module runs in a context with no
// document at all, with the limits declared from the header the window is built with and the
// code's blanks from the core's facts program (web build), as the page's build declares them.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

import { factDeclarations, readCoreFacts } from "../page/core_facts.mjs";
import { limitDeclarations, readDisplayLimits } from "../page/display_limits.mjs";
import { moduleFunction, readModule } from "../page/page_modules.mjs";

const root = new URL("../../", import.meta.url);
const limits = readDisplayLimits(new URL("src/codec/display_limits.h", root));
const factsTool = process.env.VEILSCRIPT_CORE_FACTS ??
  new URL("build/web/web/veilscript-core-facts.js", root).pathname;
const facts = readCoreFacts(factsTool);
// The module as the page's build runs it (page_modules.mjs), after the build's declarations.
const model = vm.runInNewContext(
  ['"use strict";', limitDeclarations(limits), factDeclarations(facts),
   `({ kLongestWordWrappedRun, kLongestSingleParagraphCode, kVisualLinesPerParagraph,
       ...(${moduleFunction(readModule(fileURLToPath(new URL("web/page/display_breaks.js", root))))})() })`].join("\n"),
  {});

// A code as a command writes it: one run of symbols.
const code = (length) => "0123456789ABCDEF".repeat(Math.ceil(length / 16)).slice(0, length);

// What the core's decoding passes over in a code ends a long code's run, and nothing else does
// beyond the controls: the toolkit's and the browser's own ideas of a blank differ from it.
describe("a long code's blanks", () => {
  const half = code(5000);
  const decoderBlanks = facts.codeWhitespace.flatMap(([first, last]) =>
    Array.from({ length: last - first + 1 }, (_, at) => first + at));

  test("are every character decoding passes over, the byte-order mark among them", () => {
    assert.ok(decoderBlanks.includes(0xFEFF) && decoderBlanks.includes(0x00AD) && decoderBlanks.includes(0x200B));
    for (const point of decoderBlanks) {
      assert.equal(model.isLongCode(half + String.fromCodePoint(point) + half), false, `U+${point.toString(16)}`);
    }
  });

  test("are not what decoding refuses, though a browser or the toolkit calls it a space", () => {
    for (const point of [0x0085, 0x1680, 0x180E, 0x2028, 0x2029, 0xFFFE, 0x00B7]) {
      assert.equal(decoderBlanks.includes(point), false, `U+${point.toString(16)}`);
      assert.equal(model.isLongCode(half + String.fromCodePoint(point) + half), true, `U+${point.toString(16)}`);
    }
  });
});

describe("the limits", () => {
  test("come from the window's header", () => {
    const header = readFileSync(new URL("src/codec/display_limits.h", root), "utf8");
    for (const name of ["kLongestSingleParagraphCode", "kVisualLinesPerParagraph", "kLongestWordWrappedRun"]) {
      const value = Number(new RegExp(`${name} = ([0-9]+);`).exec(header)[1]);
      assert.equal(model[name], value, name);
    }
    // The window reads them from there too, rather than a copy of its own.
    const window = readFileSync(new URL("src/app/faithful_text.cpp", root), "utf8");
    assert.match(window, /#include "codec\/display_limits.h"/);
    assert.doesNotMatch(window, /k(LongestSingleParagraphCode|VisualLinesPerParagraph|LongestWordWrappedRun) = [0-9]/);
  });

  test("the QR code's limits come from the header the window and the tool are built with", () => {
    const qrLimits = readDisplayLimits(new URL("src/qr/code_qr.h", root));
    assert.deepEqual([...qrLimits.keys()].sort(), ["kQrAlphanumericLimit", "kQrByteLimit", "kQrQuietZone"]);
    const page = readFileSync(new URL("web/page/qr.js", root), "utf8");
    for (const name of qrLimits.keys()) {
      assert.match(page, new RegExp(`\\b${name}\\b`), name);
    }
    assert.doesNotMatch(page, /const k\w*(Limit|QuietZone) = [0-9]/);
  });

  test("a header line of another form is refused rather than left out", async () => {
    const { mkdtempSync, writeFileSync } = await import("node:fs");
    const { join } = await import("node:path");
    const { tmpdir } = await import("node:os");
    const folder = mkdtempSync(join(tmpdir(), "display-limits-"));
    for (const line of ["inline constexpr int kLimit = 0x40;", "inline constexpr std::size_t kLimit = 64;"]) {
      const path = join(folder, "limits.h");
      writeFileSync(path, `namespace x {\n${line}\n}\n`);
      assert.throws(() => readDisplayLimits(path), /cannot read/, line);
    }
    const path = join(folder, "none.h");
    writeFileSync(path, "namespace x {}\n");
    assert.throws(() => readDisplayLimits(path), /no limits/);
  });
});

describe("which texts are long codes", () => {
  const n = model.kLongestSingleParagraphCode;
  const long = code(n + 1);
  for (const [name, text, expected] of [
    ["a code of the longest single paragraph", code(n), false],
    ["one symbol longer", long, true],
    ["a megabyte of symbols", code(1 << 20), true],
    ["with a blank", long.slice(0, 100) + " " + long.slice(100), false],
    ["with a line break", long + "\n", false],
    ["with a carriage return", "\r" + long, false],
    ["with a tab", long.slice(0, 5) + "\t" + long.slice(5), false],
    ["with a NUL", long.slice(0, 5) + "\0" + long.slice(5), false],
    ["with U+001F", long + "\x1f", false],
    ["with a no-break space", long + "\u00a0", false],
    ["with U+007F, which is not a control below U+0020", long + "\x7f", true],
  ]) {
    test(name, () => assert.equal(model.isLongCode(text), expected));
  }
});

describe("which texts wrap anywhere", () => {
  const n = model.kLongestWordWrappedRun;
  for (const [name, text, expected] of [
    ["a run of the longest word-wrapped length", code(n), false],
    ["one longer", code(n + 1), true],
    ["runs of that length between blanks", `${code(n)} ${code(n)}\n${code(n)}`, false],
    ["a long run after words", `some words ${code(n + 1)}`, true],
  ]) {
    test(name, () => assert.equal(model.longRun.test(text), expected));
  }
});

describe("a code in paragraphs", () => {
  for (const [length, paragraph, shown, breaks] of [
    [10, 4, "0123\n4567\n89", [4, 9]],
    [8, 4, "0123\n4567", [4]],
    [4, 4, "0123", []],
    [3, 4, "012", []],
    [0, 4, "", []],
  ]) {
    test(`${length} symbols in paragraphs of ${paragraph}`, () => {
      const pieces = model.inPieces(code(length), paragraph);
      assert.deepEqual({ ...pieces, breaks: [...pieces.breaks] }, { shown, breaks });
    });
  }

  test("every break is a line break, and leaving the breaks out gives the code back", () => {
    const paragraph = 40 * model.kVisualLinesPerParagraph;
    for (const length of [model.kLongestSingleParagraphCode + 1, 3 * paragraph, 3 * paragraph + 1, 100003]) {
      const text = code(length);
      const { shown, breaks } = model.inPieces(text, paragraph);
      assert.equal(breaks.length, Math.ceil(length / paragraph) - 1);
      for (const offset of breaks) {
        assert.equal(shown[offset], "\n");
      }
      assert.equal(model.withoutBreaks(shown, breaks, 0, shown.length), text);
    }
  });
});

describe("taking display breaks out again", () => {
  // "ab\ncd\nef" with the display break at 2; the one at 5 is the user's.
  const value = "ab\ncd\nef";
  for (const [start, end, expected] of [
    [0, value.length, "abcd\nef"],
    [0, 2, "ab"],
    [0, 3, "ab"],
    [2, 4, "c"],
    [3, 8, "cd\nef"],
    [4, 4, ""],
  ]) {
    test(`from ${start} to ${end}`, () => assert.equal(model.withoutBreaks(value, [2], start, end), expected));
  }
});

describe("display breaks through an edit", () => {
  test("offsets before, inside and after what is replaced", () => {
    // Breaks at 2, 5 and 9; the 5 characters from 4 are replaced by 2 holding a break at 1.
    assert.deepEqual([...model.replaceBreaks([2, 5, 9], 4, 5, [1], 2)], [2, 5, 6]);
    assert.deepEqual([...model.replaceBreaks([2, 5, 9], 0, 0, [], 3)], [5, 8, 12]);
    assert.deepEqual([...model.replaceBreaks([2, 5, 9], 10, 0, [], 3)], [2, 5, 9]);
    assert.deepEqual([...model.breaksWithin([2, 5, 9], 5, 9)], [0]);
  });

  // "0123\n4567" with its display break at 4.
  const before = "0123\n4567";
  const caret = (type, at, end = at) => ({ type, start: at, end });
  for (const [name, after, hint, step, breaks] of [
    ["Enter after the display break is the user's break after it", "0123\n\n4567", caret("insertLineBreak", 5),
     { start: 5, removed: "", inserted: "\n", removedBreaks: [] }, [4]],
    ["Enter before the display break is the user's break before it", "0123\n\n4567", caret("insertLineBreak", 4),
     { start: 4, removed: "", inserted: "\n", removedBreaks: [] }, [5]],
    ["Backspace after the display break removes it", "01234567", caret("deleteContentBackward", 5),
     { start: 4, removed: "\n", inserted: "", removedBreaks: [0] }, []],
    ["Delete before the display break removes it", "01234567", caret("deleteContentForward", 4),
     { start: 4, removed: "\n", inserted: "", removedBreaks: [0] }, []],
    ["a paste over the display break puts in the user's text", "012XY567", caret("insertFromPaste", 3, 6),
     { start: 3, removed: "3\n4", inserted: "XY", removedBreaks: [1] }, []],
    ["typing before it moves it on", "0X123\n4567", caret("insertText", 1),
     { start: 1, removed: "", inserted: "X", removedBreaks: [] }, [5]],
    ["an edit of another kind is found from the values", "0123\n45X67", caret("insertFromDrop", 0, 9),
     { start: 7, removed: "", inserted: "X", removedBreaks: [] }, [4]],
  ]) {
    test(name, () => {
      const edit = model.editStep(before, after, [4], hint);
      assert.deepEqual({ ...edit.step, removedBreaks: [...edit.step.removedBreaks] }, step);
      assert.deepEqual([...edit.breaks], breaks);
      // What the step removed and inserted leads from one value to the other.
      assert.equal(before.slice(0, step.start) + step.inserted + before.slice(step.start + step.removed.length), after);
    });
  }

  test("the selection an edit replaced bounds where it is looked for", () => {
    for (const [hint, limits] of [
      [null, { prefix: Infinity, suffix: Infinity }],
      [caret("insertFromDrop", 2), { prefix: Infinity, suffix: Infinity }],
      [caret("insertText", 2), { prefix: 2, suffix: 7 }],
      [caret("deleteContentBackward", 2), { prefix: Infinity, suffix: 7 }],
      [caret("deleteWordForward", 2), { prefix: 2, suffix: Infinity }],
      [caret("deleteByCut", 2, 5), { prefix: 2, suffix: 4 }],
      [caret("deleteContentBackward", 2, 5), { prefix: 2, suffix: 4 }],
    ]) {
      assert.deepEqual({ ...model.editLimits(hint, 9) }, limits, JSON.stringify(hint));
    }
  });

  test("the common start and end are found exactly", () => {
    let seed = 7;
    const random = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    const naive = (a, b, limit, at) => {
      let n = 0;
      while (n < limit && at(a, n) === at(b, n)) ++n;
      return n;
    };
    for (let k = 0; k < 300; ++k) {
      const a = "ab".repeat(random(20)) + "c".repeat(random(3)) + "ab".repeat(random(20));
      const b = a.slice(0, random(a.length + 1)) + "xa".slice(0, random(3)) + a.slice(random(a.length + 1));
      const limit = Math.min(a.length, b.length, random(50));
      assert.equal(model.commonPrefixLength(a, b, limit), naive(a, b, limit, (s, n) => s[n]), `${a} ${b} ${limit}`);
      assert.equal(model.commonSuffixLength(a, b, limit), naive(a, b, limit, (s, n) => s[s.length - 1 - n]),
                   `${a} ${b} ${limit}`);
    }
  });
});

describe("the edit history finds earlier values with their display breaks", () => {
  // A code shown with a display break at 4, then edited twice by the user.
  function edited() {
    const history = new model.EditHistory("0123\n4567");
    let breaks = [4];
    let value = "0123\n4567";
    for (const [after, hint] of [["01234567", { type: "deleteContentBackward", start: 5, end: 5 }],
                                 ["0123\n4567", { type: "insertLineBreak", start: 4, end: 4 }]]) {
      const edit = model.editStep(value, after, breaks, hint);
      history.record(edit.step, after);
      ({ breaks } = edit);
      value = after;
    }
    return { history, breaks, value };
  }

  test("Undo back to a value the user made the same by hand", () => {
    const { history, breaks, value } = edited();
    // The value shown now equals the first, but its break is the user's.
    assert.deepEqual([...breaks], []);
    assert.ok(history.holdsBreaks());
    const once = history.find("01234567", breaks, true);
    assert.deepEqual({ ...once, breaks: [...once.breaks] }, { position: 1, breaks: [] });
    history.moveTo(once.position, "01234567");
    const twice = history.find(value, once.breaks, true);
    assert.deepEqual({ ...twice, breaks: [...twice.breaks] }, { position: 0, breaks: [4] });
    history.moveTo(twice.position, value);
    // Redo leads back through both, the break typed by the user again holding no display break.
    const redone = history.find("01234567", twice.breaks, false);
    assert.deepEqual({ ...redone, breaks: [...redone.breaks] }, { position: 1, breaks: [] });
    assert.equal(history.find("something else", twice.breaks, false), null);
  });

  test("a new edit after Undo drops what Redo could bring back", () => {
    const { history } = edited();
    history.moveTo(1, "01234567");
    const edit = model.editStep("01234567", "0123456", [], { type: "deleteContentBackward", start: 8, end: 8 });
    history.record(edit.step, "0123456");
    assert.equal(history.steps.length, 2);
    assert.equal(history.find("0123\n4567", [], false), null);
    assert.deepEqual([...history.find("0123\n4567", [], true).breaks], [4]);
  });

  test("it keeps at most its number of steps, the oldest going first", () => {
    const history = new model.EditHistory("x");
    let value = "x";
    for (let k = 0; k < model.kMostEditSteps + 1; ++k) {
      history.record({ start: value.length, removed: "", inserted: "y", removedBreaks: [] }, value + "y");
      value += "y";
    }
    assert.equal(history.steps.length, model.kMostEditSteps);
    assert.equal(history.find("x", [], true), null);
    assert.equal(history.find("xy", [], true).position, 0);
  });

  test("it keeps at most its number of characters, but always the last step", () => {
    const big = "z".repeat(model.kMostKeptCharacters + 1);
    const history = new model.EditHistory("");
    history.record({ start: 0, removed: "", inserted: big, removedBreaks: [] }, big);
    assert.equal(history.steps.length, 1);
    history.record({ start: big.length, removed: "", inserted: "!", removedBreaks: [] }, big + "!");
    assert.equal(history.steps.length, 1);
    assert.equal(history.keptCharacters, 1);
    assert.equal(history.find("", [], true), null);
  });
});
