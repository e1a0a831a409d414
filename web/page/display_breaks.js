// How a long code is shown in the text box, and how its display breaks follow the user's edits:
// plain code on strings and offsets, no document, so that it runs (and is tested) anywhere. The
// limits the window shares, kLongestWordWrappedRun, kLongestSingleParagraphCode and
// kVisualLinesPerParagraph, are declared before this by the build, from
// src/codec/display_limits.h, and the code's blanks from the core's facts program.

// Breaking at word boundaries costs the browser dearly on a code of a megabyte, one long run
// without blanks; such texts wrap anywhere, which is what they would come to anyway.
export const longRun = new RegExp(`\\S{${kLongestWordWrappedRun + 1}}`);

// The browser lays out a whole text area at once, and one paragraph of two million symbols
// costs it about twice what the same symbols cost in paragraphs of a few thousand. So a long
// code, one run of symbols as a command writes it, is shown in paragraphs of whole visual
// lines, as the window shows it. The breaks are for display only: commands read the code
// without them and copying gives it without them, also after the code was edited.
// A blank that makes a text something other than one run of symbols is what decoding passes over
// (kCodeWhitespaceClass, from the core's rule, so that the window agrees) or a control.
const codeBlank = new RegExp(`[\\x00-\\x1f${kCodeWhitespaceClass}]`);
export const isLongCode = (text) => text.length > kLongestSingleParagraphCode && !codeBlank.test(text);

// A code in paragraphs of the given number of symbols, and where its display breaks are.
export function inPieces(code, paragraph) {
  const pieces = [];
  const breaks = [];
  for (let start = 0; start < code.length; start += paragraph) {
    if (start !== 0) {
      breaks.push(start + pieces.length - 1);
    }
    pieces.push(code.slice(start, start + paragraph));
  }
  return { shown: pieces.join("\n"), breaks };
}

export const kMostEditSteps = 1000;
export const kMostKeptCharacters = 1 << 24;

// A part sliced off the box's value keeps the whole value alive as long as the part lives, so
// a kept part is copied out.
const detached = (text) => JSON.parse(JSON.stringify(text));

// The display breaks once the `length` characters from `start` are replaced by
// `insertedLength` others holding the display breaks `insertedBreaks` (offsets from start).
export function replaceBreaks(breaks, start, length, insertedBreaks, insertedLength) {
  const shift = insertedLength - length;
  return [
    ...breaks.filter((offset) => offset < start),
    ...insertedBreaks.map((offset) => start + offset),
    ...breaks.filter((offset) => offset >= start + length).map((offset) => offset + shift),
  ];
}

export const breaksWithin = (breaks, start, end) =>
  breaks.filter((offset) => offset >= start && offset < end).map((offset) => offset - start);

// A value as a list of parts (slices of flat strings), so that walking through many edits of a
// long value never copies it whole.
function replaceInParts(parts, start, end, text) {
  const before = [];
  const after = [];
  let offset = 0;
  for (const part of parts) {
    const next = offset + part.length;
    if (offset < start) {
      before.push(part.slice(0, start - offset));
    }
    if (next > end) {
      after.push(part.slice(Math.max(0, end - offset)));
    }
    offset = next;
  }
  return [...before, text, ...after].filter((part) => part.length > 0);
}

function partsEqual(parts, value) {
  let offset = 0;
  for (const part of parts) {
    if (value.slice(offset, offset + part.length) !== part) {
      return false;
    }
    offset += part.length;
  }
  return offset === value.length;
}

export class EditHistory {
  constructor(value) {
    this.value = value;  // the box's value as last seen
    this.steps = [];     // steps[k] turns the value after k steps into the value after k + 1
    this.position = 0;   // how many steps lead to the value shown
    this.keptCharacters = 0;
  }

  static size(step) {
    return step.removed.length + step.inserted.length + step.removedBreaks.length;
  }

  // A new edit: steps that Redo could have brought back are gone, as they are for the browser.
  record(step, value) {
    for (const dropped of this.steps.splice(this.position)) {
      this.keptCharacters -= EditHistory.size(dropped);
    }
    this.steps.push(step);
    this.keptCharacters += EditHistory.size(step);
    while (this.steps.length > kMostEditSteps || (this.steps.length > 1 && this.keptCharacters > kMostKeptCharacters)) {
      this.keptCharacters -= EditHistory.size(this.steps.shift());
    }
    this.position = this.steps.length;
    this.value = value;
  }

  // The kept value nearest the shown one, walking back (Undo) or forth (Redo), that equals
  // `value`: its place and its display breaks, or null.
  find(value, breaks, back) {
    let parts = [this.value];
    let length = this.value.length;
    for (let k = back ? this.position - 1 : this.position; k >= 0 && k < this.steps.length; k += back ? -1 : 1) {
      const step = this.steps[k];
      // What an edit inserted is the user's: it holds no display breaks.
      const [gone, come, comeBreaks] = back
        ? [step.inserted, step.removed, step.removedBreaks] : [step.removed, step.inserted, []];
      parts = replaceInParts(parts, step.start, step.start + gone.length, come);
      breaks = replaceBreaks(breaks, step.start, gone.length, comeBreaks, come.length);
      length += come.length - gone.length;
      if (length === value.length && partsEqual(parts, value)) {
        return { position: back ? k : k + 1, breaks };
      }
    }
    return null;
  }

  moveTo(position, value) {
    this.position = position;
    this.value = value;
  }

  holdsBreaks() {
    return this.steps.some((step) => step.removedBreaks.length > 0);
  }
}

// The value's characters from start to end without the display breaks among them.
export function withoutBreaks(value, breaks, start, end) {
  const parts = [];
  let from = start;
  for (const offset of breaks) {
    if (offset >= start && offset < end) {
      parts.push(value.slice(from, offset));
      from = offset + 1;
    }
  }
  parts.push(value.slice(from, end));
  return parts.join("");
}

export const commonPrefixLength = (a, b, limit) => commonLength(limit, (from, to) => a.slice(from, to) === b.slice(from, to));
export const commonSuffixLength = (a, b, limit) =>
  commonLength(limit, (from, to) => a.slice(a.length - to, a.length - from) === b.slice(b.length - to, b.length - from));

// The longest common length up to limit, halving the range still open: the engine compares
// the slices natively, and the compared lengths add up to at most the limit.
function commonLength(limit, sameWithin) {
  let low = 0;
  let high = limit;
  while (low < high) {
    const middle = low + Math.ceil((high - low) / 2);
    if (sameWithin(low, middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The edits that replace the selection, or with none, insert at the caret or delete from it.
const kSelectionEdits = new Set([
  "insertText", "insertLineBreak", "insertParagraph", "insertFromPaste", "insertFromYank",
  "deleteByCut", "deleteByDrag", "deleteContent", "deleteContentBackward", "deleteContentForward",
  "deleteWordBackward", "deleteWordForward", "deleteSoftLineBackward", "deleteSoftLineForward",
  "deleteHardLineBackward", "deleteHardLineForward",
]);

// Where the edit begins and ends, as far as the selection it replaced tells: a break typed
// beside a display break gives the same value whichever of the two is the typed one. Others
// (a drop, a spelling correction) are found from the values alone.
export function editLimits(hint, beforeLength) {
  if (hint === null || !kSelectionEdits.has(hint.type)) {
    return { prefix: Infinity, suffix: Infinity };
  }
  const { type, start, end } = hint;
  const selected = start !== end;
  return {
    prefix: selected || type.startsWith("insert") || type.endsWith("Forward") ? start : Infinity,
    suffix: selected || type.startsWith("insert") || type.endsWith("Backward") ? beforeLength - end : Infinity,
  };
}

// What an edit replaced: the values' common start and end, within what the selection allows.
export function changeBetween(before, after, hint) {
  const shorter = Math.min(before.length, after.length);
  const limits = editLimits(hint, before.length);
  const start = commonPrefixLength(before, after, Math.min(shorter, limits.prefix));
  const suffix = commonSuffixLength(before, after, Math.min(shorter - start, limits.suffix));
  return { start, removedEnd: before.length - suffix, insertedEnd: after.length - suffix };
}

// An edit from `before` to `after` as a step of the history, and the display breaks after it:
// those in what the edit replaced are kept with the step, and none is in what it inserted.
export function editStep(before, after, breaks, hint) {
  const { start, removedEnd, insertedEnd } = changeBetween(before, after, hint);
  return {
    step: {
      start,
      removed: detached(before.slice(start, removedEnd)),
      inserted: detached(after.slice(start, insertedEnd)),
      removedBreaks: breaksWithin(breaks, start, removedEnd),
    },
    breaks: replaceBreaks(breaks, start, removedEnd - start, [], insertedEnd - start),
  };
}
