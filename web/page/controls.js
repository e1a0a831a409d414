// The window in a page: the same controls, texts, rules and messages, with the commands run by
// the WebAssembly core in a worker so the page stays responsive while a key is made.
const byId = (id) => document.getElementById(id);
const facts = JSON.parse(byId("page-facts").textContent);
const frmMain = document.body;
const caption = byId("caption");
const txtText = byId("txtText");
const txtPassword = byId("txtPassword");
const cbEncoding = byId("cbEncoding");
const cbEncryption = byId("cbEncryption");
const lblPassword = byId("lblPassword");
const lblStatus = byId("lblStatus");
const btnEncodeEncrypt = byId("btnEncodeEncrypt");
const btnDecodeDecrypt = byId("btnDecodeDecrypt");
const btnCopy = byId("btnCopy");
const btnShowPassword = byId("btnShowPassword");
const btnUndo = byId("btnUndo");
const btnRedo = byId("btnRedo");
// The text box is locked apart (see lock below).
const lockedInOrder = [txtPassword, btnShowPassword, cbEncoding, btnEncodeEncrypt, btnDecodeDecrypt];
// Inside another site's frame the page could be dressed up by that site to take what is typed.
const framed = window.top !== window.self;
