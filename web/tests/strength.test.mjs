// The password's strength under its box and the suggested passphrase, in the page in Chromium: the
// same verdicts as the window's and the tool's (tests/data/password_strength.txt), amber while
// weak, and nothing of the password kept by the browser.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it as baseIt } from "node:test";
import { cli, launchBrowser, openPage, repositoryRoot, runCommand, setControls, textValue } from "./browser.mjs";

const it = (name, body) => baseIt(name, { timeout: 300_000 }, body);
const methods = { aes128: 0, aes256: 1, blowfish128: 2, blowfish256: 3, blowfish384: 4 };
const rows = readFileSync(`${repositoryRoot}/tests/data/password_strength.txt`, "utf8").split("\n")
  .filter((line) => line !== "" && !line.startsWith("#"))
  .map((line) => line.split("\t"))
  .filter((fields) => fields.length === 4)
  .map(([password, method, duration, what]) => ({ password, method, duration, what }));
const verdict = (duration) => (duration === "at once" ? "Found at once: it is among the most common passwords."
  : `One graphics card would find this password in ${duration}.`);

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const strength = (page) => page.$eval("#lblStrength", (line) => ({ text: line.textContent, weak: line.classList.contains("weak") }));

async function waitForStrength(page, text) {
  await page.waitForFunction((expected) => document.getElementById("lblStrength").textContent === expected, { timeout: 20_000 }, text);
}

describe("the password's strength in the page", () => {
  it("every password of the table gets its written verdict under the password box", async () => {
    const { page, context, record } = await openPage(browser, { hash: "#en" });
    await page.focus("#txtPassword");
    for (const row of rows) {
      await setControls(page, { encryption: methods[row.method] });
      await setControls(page, { password: row.password });
      const expected = verdict(row.duration);
      await waitForStrength(page, expected);
      assert.equal((await strength(page)).weak, row.duration !== "more than a thousand years", row.password);
    }
    // Nothing of a password reaches the browser's storage.
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    for (const row of rows.filter((r) => r.password.length > 4)) {
      assert.ok(!stored.includes(row.password), row.password);
    }
    assert.deepEqual(record.problems, []);
    await context.close();
  });

  it("a weak verdict stays, amber, when the box loses the focus and after Encrypt!; a strong one goes", async () => {
    const { page, context } = await openPage(browser, { hash: "#sv" });
    await setControls(page, { text: "hej" });
    await page.focus("#txtPassword");
    await setControls(page, { password: "kalle1985!x" });
    const swedish = "Ett grafikkort skulle hitta lösenordet på ungefär 2 timmar.";
    await waitForStrength(page, swedish);
    await page.focus("#txtText");
    assert.deepEqual(await strength(page), { text: swedish, weak: true });
    await runCommand(page, "btnEncodeEncrypt");
    assert.notEqual(await textValue(page), "hej");  // encrypted, nothing refused
    assert.deepEqual(await strength(page), { text: swedish, weak: true });

    await page.focus("#txtPassword");
    await setControls(page, { password: "hV7qPz3nW8yT" });
    await waitForStrength(page, "Ett grafikkort skulle hitta lösenordet på mer än tusen år.");
    assert.equal((await strength(page)).weak, false);
    await page.focus("#txtText");
    assert.equal((await strength(page)).text, "");
    await context.close();
  });

  it("Suggest a passphrase: five words, Use fills the password box, and the code reads back in the tool", async () => {
    const { page, context } = await openPage(browser, { hash: "#en" });
    await page.click("#mnuMainFile");
    await page.click("#mnuMainFileSuggestPassphrase");
    await page.waitForFunction(() => document.getElementById("txtPassphrase").value !== "");
    const phrase = await page.$eval("#txtPassphrase", (box) => box.value);
    assert.match(phrase, /^[a-z-]+( [a-z-]+){4}$/);
    assert.equal(await page.$eval("#lblPassphraseStrength", (line) => line.textContent),
                 "5 words from a list of 7,776: 64.6 bits. One graphics card would find this password in more than a thousand years.");
    await page.click("#btnPassphraseNew");
    await page.waitForFunction((old) => document.getElementById("txtPassphrase").value !== old, {}, phrase);
    const chosen = await page.$eval("#txtPassphrase", (box) => box.value);
    await page.click("#btnPassphraseUse");
    assert.equal(await page.$eval("#passphraseBox", (box) => box.open), false);
    assert.equal(await page.$eval("#txtPassphrase", (box) => box.value), "");  // the box forgot it
    assert.equal(await page.$eval("#txtPassword", (box) => box.value), chosen);
    assert.equal(await page.$eval("#txtPassword", (box) => box.type), "text");  // shown
    await waitForStrength(page, "One graphics card would find this password in more than a thousand years.");

    await setControls(page, { text: "Hemligt möte", encryption: 1 });
    await runCommand(page, "btnEncodeEncrypt");
    const code = await textValue(page);
    assert.equal(cli("decode", { alphabet: 1, method: 1, password: chosen, input: code }), "Hemligt möte");
    await context.close();
  });
});
