// Language: "#sv" or "#en" at the end of the address decides, like the window's switches;
// otherwise the browser's first preferred language, Swedish only for Swedish in Sweden.
import { lblStatus } from "./controls.js";

function firstPreferredLanguage() {
  const languages = navigator.languages;
  return (languages && languages.length > 0 ? languages[0] : navigator.language) || "";
}

function isSwedishInterface() {
  const switchText = location.hash.toLowerCase();
  if (switchText === "#sv") {
    return true;
  }
  if (switchText === "#en") {
    return false;
  }
  // A bare "sv" stands for Swedish as spoken in Sweden, as a bare locale name does.
  const [language, region] = firstPreferredLanguage().toLowerCase().split(/[-_]/);
  return language === "sv" && (region === undefined || region === "se");
}

// The language's column of the catalog's texts that the build embedded (messageCatalog, declared
// before the modules; see page_catalog.mjs).
export const interfaceLanguage = () => (isSwedishInterface() ? "sv" : "en");
const languageColumn = () => Math.max(0, messageCatalog.languages.findIndex(({ code }) => code === interfaceLanguage()));

// A text of the catalog with its arguments filled in as the core fills them: "{1}" is the first
// argument as given (a number in plain digits), "{1:n}" a number grouped in the language's way;
// a missing argument leaves nothing, and an argument is never read again as a pattern. Texts
// that depend on what the core alone decides (a refused character, shown as itself or not) come
// worded from the worker instead.
export function message(name, ...args) {
  const column = languageColumn();
  const { groupSeparator } = messageCatalog.languages[column];
  return messageCatalog.texts[name][column].replace(/\{(\d{1,3})(:n)?\}/g, (placeholder, number, grouped) => {
    if (Number(number) === 0) {
      return placeholder;
    }
    const argument = args[Number(number) - 1];
    if (typeof argument !== "number") {
      return argument ?? "";
    }
    const digits = String(argument);
    return grouped ? digits.replace(/\B(?=(\d{3})+$)/g, groupSeparator) : digits;
  });
}

// "&Arkiv" shows "Arkiv" with its access letter underlined.
export function setMenuCaption(element, text) {
  const marker = text.indexOf("&");
  const target = element.querySelector(".label") || element;
  target.textContent = "";
  target.append(text.slice(0, marker));
  const letter = document.createElement("u");
  letter.textContent = text.charAt(marker + 1);
  target.append(letter, text.slice(marker + 2));
  // The page's own keys open the menus (see the menu below); the browser's access keys would
  // act on the same letters a second time.
  element.dataset.accessKey = text.charAt(marker + 1).toLowerCase();
  if (element.classList.contains("menu-title")) {
    element.setAttribute("aria-keyshortcuts", "Alt+" + text.charAt(marker + 1).toUpperCase());
  }
}

// The status line shows one of these, picked in the language of the moment. A warning stands
// out in amber, as in the window, so that it is seen at a glance.
let statusText = () => "";
export const statusShown = () => statusText;
export function showStatus(textOf, warning = false) {
  statusText = textOf;
  lblStatus.textContent = textOf();
  lblStatus.classList.toggle("warning", warning);
}
export const clearStatus = () => showStatus(() => "");
