// Menu.
import { byId, facts, txtPassword, txtText } from "./controls.js";
import { forgetCommandStep } from "./command_undo.js";
import { interfaceLanguage, message } from "./language.js";
import { messageBox, showInfoBox, showMessageBox, txtPasswordChange } from "./status_boxes.js";
import { clearText } from "./text_box.js";
import { commandRunning } from "./worker_protocol.js";

const menuTitles = [byId("mnuMainFile"), byId("mnuMainHelp")];
const menuBar = byId("mnuMain");

export function closeMenus() {
  const hadFocus = menuBar.contains(document.activeElement);
  for (const title of menuTitles) {
    title.setAttribute("aria-expanded", "false");
    title.nextElementSibling.hidden = true;
  }
  if (hadFocus) {
    leaveMenuBar();
  }
}

for (const title of menuTitles) {
  title.addEventListener("click", (event) => {
    event.stopPropagation();
    const wasOpen = title.getAttribute("aria-expanded") === "true";
    closeMenus();
    if (!wasOpen) {
      title.setAttribute("aria-expanded", "true");
      title.nextElementSibling.hidden = false;
      title.nextElementSibling.querySelector("button").focus();
    }
  });
}
document.addEventListener("click", closeMenus);

function mnuMainHelpAboutClick() {
  closeMenus();
  // Below the window's author line: what a page user cannot see for themselves, and what
  // identifies this copy of the page against a published release.
  // The build names its commit as "unknown" or as an id with "-modified" after it.
  const commit = facts.commit === "unknown" ? message("PageCommitUnknown")
    : facts.commit.endsWith("-modified") ? message("PageCommitModified", facts.commit.slice(0, -"-modified".length))
      : facts.commit;
  showInfoBox(message("PageCreatedBy", interfaceLanguage() === "sv" ? facts.authorSwedish : facts.author, facts.homepage),
              message("AboutCaption", message("WindowTitle")),
              message("PageAboutNote", facts.version, commit) +
                " " + message("PageQrLibraries") +  // QR codes (qr.js): the libraries bundled in
                " " + message("AboutWordLists"));  // the strength estimate's and passphrases' word lists
}

// A page cannot always close itself (a phone; a tab it did not open); then quitting leaves
// nothing of the session, once the user said yes: it cannot be undone.
async function mnuMainFileQuitClick() {
  closeMenus();
  window.close();
  if (window.closed || messageBox.open) {
    return;
  }
  const anything = txtText.value !== "" || txtPassword.value !== "";
  if (anything && !await showMessageBox("question", message("QuitCaption"), message("QuitQuestion"), "",
                                        [message("YesButton"), message("NoButton")])) {
    return;
  }
  if (!commandRunning()) {
    clearText();
    forgetCommandStep();
    txtPassword.value = "";
    txtPasswordChange();
  }
}

// Leaving the page (reload, pull-to-refresh, closing the tab) asks first while the box holds
// a text: the browser keeps none of it.
window.addEventListener("beforeunload", (event) => {
  if (txtText.value !== "") {
    event.preventDefault();
    event.returnValue = "";
  }
});

byId("mnuMainHelpAbout").addEventListener("click", mnuMainHelpAboutClick);

// The menu from the keyboard, as in a desktop window: Alt and a menu's letter opens it, F10
// goes to the menu bar; arrows move, Enter or Space chooses, an item's letter chooses it, Esc
// closes a menu and then leaves the bar, back to the control that had the focus.
let focusBeforeMenu = null;
document.addEventListener("focusin", (event) => {
  if (!menuBar.contains(event.target) && !messageBox.contains(event.target)) {
    focusBeforeMenu = event.target;
  }
});

function leaveMenuBar() {
  const target = focusBeforeMenu;
  if (target !== null && target.isConnected && !target.disabled) {
    target.focus();
  } else {
    document.activeElement?.blur();
  }
}

const menuItems = (title) => [...title.nextElementSibling.querySelectorAll('[role="menuitem"]')];
const openTitle = () => menuTitles.find((title) => title.getAttribute("aria-expanded") === "true") ?? null;
const withLetter = (elements, key) => elements.find((element) => element.dataset.accessKey === key.toLowerCase());

function openMenu(title, last = false) {
  for (const other of menuTitles) {
    other.setAttribute("aria-expanded", String(other === title));
    other.nextElementSibling.hidden = other !== title;
  }
  const items = menuItems(title);
  items[last ? items.length - 1 : 0].focus();
}

const step = (list, element, by) => list[(list.indexOf(element) + by + list.length) % list.length];

// The keys of the menu; true when the key was the menu's.
function menuKeyDown(event) {
  if (messageBox.open || event.ctrlKey || event.metaKey) {
    return false;
  }
  const key = event.key;
  if (event.altKey) {
    // By the key's place, as Alt may turn the letter into another symbol on some layouts.
    const letter = /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : key;
    const title = event.shiftKey || letter.length !== 1 ? undefined : withLetter(menuTitles, letter);
    if (title !== undefined) {
      openMenu(title);
    }
    return title !== undefined;
  }
  if (key === "F10" && !event.shiftKey) {
    if (menuBar.contains(document.activeElement)) {
      closeMenus();
    } else {
      menuTitles[0].focus();
    }
    return true;
  }
  const focused = document.activeElement;
  if (!menuBar.contains(focused)) {
    return false;
  }
  const title = openTitle();
  const inMenu = title !== null && title.nextElementSibling.contains(focused);
  const current = inMenu ? title : focused;
  switch (key) {
    case "ArrowLeft":
    case "ArrowRight": {
      const next = step(menuTitles, current, key === "ArrowRight" ? 1 : -1);
      if (inMenu) {
        openMenu(next);
      } else {
        next.focus();
      }
      return true;
    }
    case "ArrowDown":
    case "ArrowUp":
      if (inMenu) {
        step(menuItems(title), focused, key === "ArrowDown" ? 1 : -1).focus();
      } else {
        openMenu(focused, key === "ArrowUp");
      }
      return true;
    case "Home":
    case "End":
      if (inMenu) {
        menuItems(title).at(key === "Home" ? 0 : -1).focus();
      }
      return inMenu;
    case "Escape":
      if (inMenu) {
        title.setAttribute("aria-expanded", "false");
        title.nextElementSibling.hidden = true;
        title.focus();
      } else {
        closeMenus();
      }
      return true;
    case "Tab":
      closeMenus();
      return true;
    default: {
      const target = key.length === 1 && !event.shiftKey
        ? withLetter(inMenu ? menuItems(title) : menuTitles, key) : undefined;
      if (target === undefined) {
        return false;
      }
      if (inMenu) {
        target.click();
      } else {
        openMenu(target);
      }
      return true;
    }
  }
}
byId("mnuMainFileQuit").addEventListener("click", mnuMainFileQuitClick);

document.addEventListener("keydown", (event) => {
  if (menuKeyDown(event)) {
    event.preventDefault();
    event.stopPropagation();
  } else if (event.key === "Escape") {
    closeMenus();
  } else if (event.key === "F1" && !messageBox.open) {
    event.preventDefault();
    mnuMainHelpAboutClick();
  } else if (event.key.toLowerCase() === "q" && event.ctrlKey && !event.shiftKey && !event.altKey && !messageBox.open) {
    event.preventDefault();
    mnuMainFileQuitClick();
  }
});
