// Undo after a command. A command sets the box's value, which the browser's own history does
// not record, and letting the browser type the text in instead costs it minutes for a long
// code (each line break is an editing step of its own). So the page keeps what the last
// command replaced, as the box showed it with its exact text and display breaks, and brings it
// back on Undo (keyboard, context menu, a phone's Edit command), the command's text on Redo.
// Edits after the command undo in the browser as ever. As in the window, Undo goes back as far
// as the last command and no further: the browser's steps from before it belong to a value the
// box no longer holds. Nothing but the one replaced text is kept beside the box.
import { btnRedo, btnUndo, txtPassword, txtText } from "./controls.js";
import { endCopied } from "./copy.js";
import { endNotice, messageBox } from "./status_boxes.js";
import { boxState, currentBreaks, followTextBox, restoreWritten, showBoxState, writeText, writtenState } from "./text_box.js";

// Whether a command runs, as the commands' module tells (whileCommands): none runs until then.
let commandRunning = () => false;
export function whileCommands(running) {
  commandRunning = running;
}

// The two sides of the last command, whether it was undone, and whether the box shows that
// side as the command left it (an edit may give the same value, but it is an edit).
let commandStep = null;  // { before, after, undone, at }

export function writeCommandResult(text) {
  const before = boxState();
  writeText(text);
  commandStep = { before, after: writtenState(), undone: false, at: true };
  showHistoryButtons();
}

// A written side laid out anew for another width.
function commandTextRewritten(written) {
  for (const state of commandStep === null ? [] : [commandStep.before, commandStep.after]) {
    if (state !== null && state.exact === written.exact) {
      Object.assign(state, written);
    }
  }
}

// What Undo (back) or Redo does to the command from what the box shows: "undo", "redo",
// "stop" (Undo would go past the command), or null when it is the box's own history's turn.
function commandMove(back) {
  if (commandStep === null || !commandStep.at) {
    return null;
  }
  if (back) {
    return commandStep.undone ? "stop" : "undo";
  }
  return commandStep.undone && commandStep.after !== null ? "redo" : null;
}

function makeCommandMove(move) {
  if (move === "undo" || move === "redo") {
    const undo = move === "undo";
    showBoxState(undo ? commandStep.before : commandStep.after);
    commandStep.undone = undo;
    endNotice();
    endCopied();
  }
  showHistoryButtons();
}

// The visible Undo and Redo, for a screen without Ctrl: the command's, as the keys above.
export function showHistoryButtons() {
  btnUndo.disabled = commandRunning() || commandMove(true) !== "undo";
  btnRedo.disabled = commandRunning() || commandMove(false) !== "redo";
}

for (const [button, back, other] of [[btnUndo, true, btnRedo], [btnRedo, false, btnUndo]]) {
  button.addEventListener("click", () => {
    if (!commandRunning() && !messageBox.open) {
      makeCommandMove(commandMove(back));
      // The way back again, rather than the focus lost with the disabled button.
      if (button.disabled && !other.disabled) {
        other.focus();
      }
    }
  });
}

const sameOffsets = (a, b) => a.length === b.length && a.every((offset, k) => offset === b[k]);

// The box's own Undo of the edits after the command (or after its Undo) comes back to the side
// the box showed: its value and its display breaks, which the edit history found again. The
// box's Redo cannot come back to it, as Undo never went past it. The side is exact again.
function followCommandStep(inputType, value) {
  endNotice();
  if (commandStep === null) {
    return;
  }
  queueMicrotask(showHistoryButtons);
  const state = commandStep.undone ? commandStep.before : commandStep.after;
  commandStep.at = inputType === "historyUndo" && value.length === state.shown.length && value === state.shown &&
    sameOffsets(currentBreaks(), state.breaks);
  if (!inputType.startsWith("history") && commandStep.undone) {
    // An edit after the command was undone: as in any editor, Redo has nothing to redo.
    commandStep.after = null;
  }
  if (commandStep.at && state.exact !== null) {
    restoreWritten(state);
  }
}

// The box emptied, or the page's session left: nothing of the last command is kept.
export function forgetCommandStep() {
  commandStep = null;
  showHistoryButtons();
}

followTextBox({ rewritten: commandTextRewritten, edited: followCommandStep, emptied: forgetCommandStep });

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on a Mac) anywhere but the password box, so that the
// code comes back right after a decrypt, with the focus still on its button.
function historyKey(event) {
  if (event.altKey || !(event.ctrlKey || event.metaKey)) {
    return null;
  }
  const key = event.key.toLowerCase();
  if (key === "z") {
    return event.shiftKey ? "redo" : "undo";
  }
  return key === "y" && event.ctrlKey && !event.shiftKey ? "redo" : null;
}

document.addEventListener("keydown", (event) => {
  const direction = historyKey(event);
  if (direction === null || commandRunning() || messageBox.open || document.activeElement === txtPassword) {
    return;
  }
  const move = commandMove(direction === "undo");
  if (move !== null) {
    event.preventDefault();
    makeCommandMove(move);
  }
});

// The context menu's Undo and Redo, and a phone's, come as these. The browser keeps one history
// for the whole page, so they reach whichever field made the step they would undo (the
// password box, say): the text box having the focus is what tells that they are the text's.
document.addEventListener("beforeinput", (event) => {
  if ((event.inputType === "historyUndo" || event.inputType === "historyRedo") && document.activeElement === txtText &&
      !commandRunning()) {
    const move = commandMove(event.inputType === "historyUndo");
    if (move !== null) {
      event.preventDefault();
      makeCommandMove(move);
    }
  }
}, true);
