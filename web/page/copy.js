// Copy: the whole text onto the clipboard as a command reads it, so that a long code goes
// without its display breaks and a decoded text exactly.
import { btnCopy, txtText } from "./controls.js";
import { message, showStatus, statusShown } from "./language.js";
import { showMethodWarning } from "./status_boxes.js";
import { readText } from "./text_box.js";

// Where the clipboard interface is missing or refused (a page from a plain-http host, a browser
// that asks first), the browser's copy command still takes a text the user asked for. The copy
// event carries the text exactly: the text area alone would give its line breaks as LF.
export function copyThroughCommand(text) {
  const source = document.createElement("textarea");
  source.className = "copy-source";
  source.tabIndex = -1;
  source.setAttribute("aria-hidden", "true");
  source.value = text;
  source.addEventListener("copy", (event) => {
    event.preventDefault();
    event.clipboardData.setData("text/plain", text);
  });
  document.body.append(source);
  source.focus({ preventScroll: true });
  source.select();
  try {
    return document.execCommand("copy");
  } finally {
    source.remove();
    btnCopy.focus();
  }
}

const copiedNotice = () => message("Copied");

async function btnCopyClick() {
  const text = readText();
  if (text === "") {
    return;
  }
  let copied;
  try {
    await navigator.clipboard.writeText(text);
    copied = true;
  } catch {
    copied = copyThroughCommand(text);
  }
  if (copied) {
    showStatus(copiedNotice);
  }
}

btnCopy.addEventListener("click", btnCopyClick);
// "Copied." holds until the text changes, by an edit or by Undo and Redo of a command.
export function endCopied() {
  if (statusShown() === copiedNotice) {
    showMethodWarning();
  }
}
txtText.addEventListener("input", endCopied);
