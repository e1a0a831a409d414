// Language: "#sv" or "#en" at the end of the address decides, like the window's switches;
// otherwise the browser's first preferred language, Swedish only for Swedish in Sweden.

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

const pickText = (swedish, english) => (isSwedishInterface() ? swedish : english);
const applicationTitle = () => pickText("Gömskrift ", "Veilscript ") + facts.version;

const messages = {
  notAnsi: () => pickText("Programmet är endast kompatibelt med ANSI-tecken.",
                          "This program is only compatible with ANSI chars."),
  illegal: () => pickText("Texten innehåller otillåtna tecken för denna kodning.",
                          "The text contains illegal characters for this encoding."),
  creatingKey: () => pickText("Skapar nyckel...", "Creating key..."),
  blowfishWarning: () => pickText(
    "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.",
    "Warning: Blowfish codes can be read without the password. Choose AES to protect the text."),
  copied: () => pickText("Kopierat.", "Copied."),
  framed: () => pickText("Sidan visas inuti en annan webbplats. Öppna den fristående för att använda den.",
                         "This page is shown inside another site. Open it on its own to use it."),
  notWhole: () => pickText(
    "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden.",
    "The code did not decrypt to a whole text: check the password, the method and the code. " +
    "Ctrl+Z brings the code back."),
  incomplete: () => pickText("Koden är ofullständig: den har ett udda antal tecken.",
                             "The code is incomplete: it has an odd number of symbols."),
};

// Where a refused character stands, in the window's words. The password's own characters are
// never named: someone may be looking at the screen.
const codePointName = (codePoint) => "U+" + codePoint.toString(16).toUpperCase().padStart(4, "0");
const placeName = (line, column) => pickText(`på rad ${line}, kolumn ${column}`, `at line ${line}, column ${column}`);
// A refused character as the user can find it: by its code point, and as itself too where the
// core's rule (reply.shown) says it can be seen: not a blank, a control character, a soft
// hyphen or a mark, but an emoji, whose two UTF-16 units are one character.
const characterName = (reply) => {
  const code = codePointName(reply.codePoint);
  const character = String.fromCodePoint(reply.codePoint);
  return reply.shown ? pickText(`”${character}” (${code})`, `“${character}” (${code})`) : code;
};

function notAnsiMessage(reply) {
  if (reply.field === "password") {
    return messages.notAnsi() + " " + pickText(`Lösenordet har ett tecken över U+00FF i kolumn ${reply.column}.`,
                                               `The password has a character above U+00FF in column ${reply.column}.`);
  }
  if (reply.field === "text") {
    const character = characterName(reply);
    const place = placeName(reply.line, reply.column);
    return messages.notAnsi() + " " + pickText(`Texten har ${character} ${place}.`, `The text has ${character} ${place}.`);
  }
  return messages.notAnsi();
}

function illegalMessage(reply) {
  if (reply.line === undefined) {
    return messages.illegal();
  }
  const named = characterName(reply);
  const place = placeName(reply.line, reply.column);
  return messages.illegal() + " " + pickText(`Det första är ${named} ${place}.`, `The first is ${named} ${place}.`);
}

// "&Arkiv" shows "Arkiv" with its access letter underlined.
function setMenuCaption(element, text) {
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
function showStatus(textOf, warning = false) {
  statusText = textOf;
  lblStatus.textContent = textOf();
  lblStatus.classList.toggle("warning", warning);
}
const clearStatus = () => showStatus(() => "");

function applyLanguage() {
  const title = applicationTitle();
  document.title = title;
  caption.textContent = title;
  document.documentElement.lang = isSwedishInterface() ? "sv" : "en";
  setMenuCaption(byId("mnuMainFile"), pickText("&Arkiv", "&File"));
  setMenuCaption(byId("mnuMainFileQuit"), pickText("&Avsluta!", "&Quit!"));
  setMenuCaption(byId("mnuMainHelp"), pickText("&Hjälp", "&Help"));
  setMenuCaption(byId("mnuMainHelpAbout"), pickText("&Om...", "&About..."));
  lblPassword.textContent = pickText("Lösenord:", "Password:");
  cbEncoding.setAttribute("aria-label", pickText("Kodning", "Encoding"));
  cbEncryption.setAttribute("aria-label", pickText("Krypteringsmetod", "Encryption method"));
  const showPasswordLabel = pickText("Visa lösenord", "Show password");
  btnShowPassword.setAttribute("aria-label", showPasswordLabel);
  btnShowPassword.title = showPasswordLabel;
  showButtonCaptions();
  applyPageLanguage();
  veilscriptQr.applyLanguage();  // QR codes (qr.js)
  lblStatus.textContent = statusText();
}

// Texts of the page beyond the window's.
const pageMessages = {
  notWholeTouch: () => pickText(
    "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Tryck på Ångra (↶) för att få tillbaka koden.",
    "The code did not decrypt to a whole text: check the password, the method and the code. " +
    "Tap Undo (↶) to bring the code back."),
  quitCaption: () => pickText("Avsluta", "Quit"),
  quitQuestion: () => pickText("Sidan kan inte stänga sig själv. Tömma texten och lösenordet?",
                               "The page cannot close itself. Empty the text and the password?"),
  // How far the envelope is with a long text, as it reports it.
  progress: ({ percent, direction }) => (direction === 1
    ? pickText(`Krypterar... ${percent} %`, `Encrypting... ${percent}%`)
    : pickText(`Dekrypterar... ${percent} %`, `Decrypting... ${percent}%`)),
  yes: () => pickText("Ja", "Yes"),
  no: () => pickText("Nej", "No"),
};

// The Copy button, the history buttons and the menu bar's name.
function applyPageLanguage() {
  btnCopy.querySelector(".copy-text").textContent = pickText("Kopiera", "Copy");
  byId("mnuMain").setAttribute("aria-label", pickText("Meny", "Menu"));
  for (const [button, name, keys] of [[btnUndo, pickText("Ångra", "Undo"), "Ctrl+Z"],
                                      [btnRedo, pickText("Gör om", "Redo"), "Ctrl+Shift+Z"]]) {
    button.setAttribute("aria-label", name);
    button.title = `${name} (${keys})`;
  }
}
