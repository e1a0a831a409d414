// The text box. The browser turns every line break into LF; window text has CR LF. A text a
// command wrote is kept exactly (lone CR, lone LF, NUL) until the user edits it. The box's
// state (the written text, the display breaks, the lock) is this module's alone; Undo of a
// command follows the box through the hooks it gives (followTextBox).
import { txtText } from "./controls.js";
import { EditHistory, editStep, inPieces, isLongCode, longRun, withoutBreaks } from "./display_breaks.js";

let writtenText = null;
let writtenShown = null;
let writtenLineSymbols = 0;  // symbols per visual line of a code shown with display breaks

const showsWrittenText = () => writtenText !== null && txtText.value === writtenShown;

// What follows the box: a written text laid out anew, an edit (its input type and the value
// after it), the box emptied.
let follower = { rewritten: () => {}, edited: () => {}, emptied: () => {} };
export function followTextBox(hooks) {
  follower = hooks;
}

export function readText() {
  if (showsWrittenText()) {
    return writtenText;
  }
  return shownWithoutDisplayBreaks(0, txtText.value.length).replace(/\r\n|\r|\n/g, "\r\n");
}

// How many symbols fill a line of the box, from laying out a run of them as the box does (the
// font's advance may be rounded to whole pixels in layout).
function symbolsPerLine(code) {
  const style = getComputedStyle(txtText);
  const width = txtText.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const probe = document.createElement("span");
  probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
  probe.style.font = style.font;
  probe.textContent = code.slice(0, 256);
  document.body.append(probe);
  const advance = probe.getBoundingClientRect().width / probe.textContent.length;
  probe.remove();
  return width > 0 && advance > 0 ? Math.max(1, Math.floor(width / advance)) : 64;
}

export function writeText(text) {
  // Measured before the box changes at all: a measure after a change lays out the old text.
  writtenLineSymbols = isLongCode(text) ? symbolsPerLine(text) : 0;
  txtText.classList.toggle("long-runs", longRun.test(text));
  const { shown, breaks } = writtenLineSymbols > 0
    ? inPieces(text, writtenLineSymbols * kVisualLinesPerParagraph) : { shown: text, breaks: [] };
  txtText.value = shown;
  writtenText = text;
  writtenShown = txtText.value;
  followDisplayBreaks(writtenShown, breaks);
}

// A box that became wider or narrower holds other lines: the paragraphs follow.
new ResizeObserver(() => {
  if (writtenLineSymbols > 0 && showsWrittenText() && symbolsPerLine(writtenText) !== writtenLineSymbols) {
    writeText(writtenText);
    follower.rewritten(writtenState());
  }
}).observe(txtText);

// What the box shows now, as a side of a command: the value read once (a long text's value is
// made anew at each reading), the exact text when a command wrote it, and the display breaks.
export function boxState() {
  const shown = txtText.value;
  const written = writtenText !== null && shown === writtenShown;
  return {
    shown: written ? writtenShown : shown,
    exact: written ? writtenText : null,
    breaks: edits !== null && edits.value === shown ? displayBreaks : [],
    lineSymbols: written ? writtenLineSymbols : 0,
  };
}

export const writtenState = () =>
  ({ shown: writtenShown, exact: writtenText, breaks: displayBreaks, lineSymbols: writtenLineSymbols });

// A side the box shows again. A written text is laid out anew, for the box's width of now.
export function showBoxState(state) {
  if (state.exact !== null) {
    writeText(state.exact);
    Object.assign(state, writtenState());
    return;
  }
  txtText.classList.toggle("long-runs", longRun.test(state.shown));
  txtText.value = state.shown;
  writtenText = null;
  writtenLineSymbols = 0;
  followDisplayBreaks(state.shown, state.breaks);
}

// The box came back to a side a command wrote: its text is exact again.
export function restoreWritten(state) {
  writtenText = state.exact;
  writtenShown = state.shown;
  writtenLineSymbols = state.lineSymbols;
}

// An emptied box that keeps no written text.
export function clearText() {
  writeText("");
  writtenText = null;
}

// Disabling the text box, or any change of its style, has the browser lay out its whole text
// again (a second for ten megabytes on a slow phone, twice per command). So the box is locked
// by refusing every edit and taking it out of the Tab order, and it is named disabled for
// screen readers; its look stays.
let textLocked = false;
export const isTextLocked = () => textLocked;
export function lockText(locked) {
  textLocked = locked;
  txtText.tabIndex = locked ? -1 : 0;
  txtText.setAttribute("aria-disabled", String(locked));
  if (locked && document.activeElement === txtText) {
    txtText.blur();
  }
}
txtText.addEventListener("beforeinput", (event) => {
  if (textLocked) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}, true);

// ---------------------------------------------------------------------------------------------
// Display breaks through edits. They are "\n" in the box's value, like the user's own breaks,
// so where they are is kept beside the value and follows every edit; a break the user types
// or pastes is content, even where a display break was before. The browser's Undo and Redo
// bring back earlier values, display breaks included: such a value is found again by walking
// back or forth through what each edit removed and inserted. Whole values are never kept, as
// a code may be two million characters; and a box that never held display breaks does none of
// this work.

let displayBreaks = [];  // ascending offsets of the display breaks in the box's value
let edits = null;        // the edit history, while the box or its history holds display breaks
let editHint = null;     // the selection an edit replaces, noted before the browser makes it

function followDisplayBreaks(value, breaks) {
  displayBreaks = breaks;
  edits = breaks.length > 0 ? new EditHistory(value) : null;
  editHint = null;
}

// The display breaks of the value shown; none if the value changed unseen.
export const currentBreaks = () => (edits !== null && edits.value === txtText.value ? displayBreaks : []);

function shownWithoutDisplayBreaks(start, end) {
  return withoutBreaks(txtText.value, currentBreaks(), start, end);
}

function followEdit(inputType, after) {
  const hint = editHint !== null && editHint.type === inputType ? editHint : null;
  editHint = null;
  const before = edits.value;
  const history = inputType === "historyUndo" || inputType === "historyRedo";
  // An undo step may end where it began (Backspace and Enter are one step): its value is the
  // same, its display breaks may not be.
  if (after === before && !history) {
    return;
  }
  if (history) {
    // Undo can bring a long code back; it wraps anywhere again.
    txtText.classList.toggle("long-runs", longRun.test(after));
    const found = edits.find(after, displayBreaks, inputType === "historyUndo");
    if (found !== null) {
      displayBreaks = found.breaks;
      edits.moveTo(found.position, after);
    }
    if (found !== null || after === before) {
      return;
    }
  }
  const edit = editStep(before, after, displayBreaks, hint);
  displayBreaks = edit.breaks;
  edits.record(edit.step, after);
  if (displayBreaks.length === 0 && !edits.holdsBreaks()) {
    edits = null;
  }
}

txtText.addEventListener("beforeinput", (event) => {
  if (edits !== null) {
    editHint = { type: event.inputType, start: txtText.selectionStart, end: txtText.selectionEnd };
  }
});

txtText.addEventListener("input", (event) => {
  // Read once: the browser makes the value of a long text anew at each reading.
  const value = txtText.value;
  writtenText = null;
  writtenLineSymbols = 0;
  if (value.length <= kLongestWordWrappedRun) {
    txtText.classList.remove("long-runs");
  }
  if (edits !== null) {
    followEdit(event.inputType ?? "", value);
  }
  follower.edited(event.inputType ?? "", value);
  // An emptied box lets go of what the page kept for a long text (the last command's two
  // sides, the places of display breaks): megabytes on a phone. The browser's own Undo still
  // brings the text back, a long code with its display breaks then as line breaks (which
  // decoding passes over).
  if (value === "") {
    writtenShown = null;
    edits = null;
    displayBreaks = [];
    follower.emptied();
  }
});

// What a copy of the selection gives, when that differs from what the browser copies: the
// whole written text exactly (lone CR, NUL and all, as decoded), or a part with display breaks
// in it without them (the user's own breaks as the browser copies them).
function exactSelection() {
  const { selectionStart: start, selectionEnd: end } = txtText;
  if (showsWrittenText() && start === 0 && end === txtText.value.length) {
    return writtenText;
  }
  const breaks = currentBreaks();
  return start !== end && breaks.some((offset) => offset >= start && offset < end)
    ? shownWithoutDisplayBreaks(start, end) : null;
}

function copyExactly(event, cut) {
  if (cut && textLocked) {
    event.preventDefault();
    return;
  }
  const exact = exactSelection();
  if (exact === null) {
    return;
  }
  event.preventDefault();
  event.clipboardData.setData("text/plain", exact);
  if (cut) {
    // Through the editing commands, so that Undo brings the cut text back; they announce no
    // edit beforehand, so the page notes what goes.
    editHint = { type: "deleteContentBackward", start: txtText.selectionStart, end: txtText.selectionEnd };
    document.execCommand("delete");
  }
}

txtText.addEventListener("copy", (event) => copyExactly(event, false));
txtText.addEventListener("cut", (event) => copyExactly(event, true));

txtText.addEventListener("keydown", (event) => {
  if (event.key.toLowerCase() === "a" && event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey) {
    txtText.select();
  }
});
