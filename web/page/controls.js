// The window in a page: the same controls, texts, rules and messages, with the commands run by
// the WebAssembly core in a worker so the page stays responsive while a key is made.
export const byId = (id) => document.getElementById(id);
export const facts = JSON.parse(byId("page-facts").textContent);
export const frmMain = document.body;
export const caption = byId("caption");
export const txtText = byId("txtText");
export const txtPassword = byId("txtPassword");
export const cbEncoding = byId("cbEncoding");
export const cbEncryption = byId("cbEncryption");
export const lblPassword = byId("lblPassword");
export const lblStatus = byId("lblStatus");
export const btnEncodeEncrypt = byId("btnEncodeEncrypt");
export const btnDecodeDecrypt = byId("btnDecodeDecrypt");
export const btnCopy = byId("btnCopy");
export const btnShowPassword = byId("btnShowPassword");
export const btnUndo = byId("btnUndo");
export const btnRedo = byId("btnRedo");
// The text box is locked apart (see lock below).
export const lockedInOrder = [txtPassword, btnShowPassword, cbEncoding, btnEncodeEncrypt, btnDecodeDecrypt];
// Inside another site's frame the page could be dressed up by that site to take what is typed.
export const framed = window.top !== window.self;
