// The web build as a developer first meets it: configured without the npm packages in web/
// (no "npm ci" yet), it stops at once and says what to run, instead of failing at its last step
// with a missing module.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { repositoryRoot } from "./browser.mjs";

// What the build takes from web/node_modules: the packages the page bundles and the minifier.
const manifest = JSON.parse(readFileSync(join(repositoryRoot, "web/package.json"), "utf8"));
const buildPackages = ["terser", ...Object.keys(manifest.dependencies)];

function configure(nodeModules, buildFolder) {
  return spawnSync("cmake", ["--preset", "web", "-B", buildFolder, `-DVEILSCRIPT_NODE_MODULES=${nodeModules}`],
                   { cwd: repositoryRoot, encoding: "utf8", env: { ...process.env, NODE_PATH: "/usr/share/nodejs" } });
}

describe("configuring the page", () => {
  const cases = [
    { name: "no packages at all", present: [] },
    { name: "all but the minifier", present: buildPackages.filter((name) => name !== "terser") },
    { name: "all but one the page bundles", present: buildPackages.filter((name) => name !== buildPackages.at(-1)) },
  ];
  for (const { name, present } of cases) {
    test(`${name}: stops at configure time, naming what is missing and the command to run`, () => {
      const folder = mkdtempSync(join(tmpdir(), "veilscript-configure-"));
      try {
        const nodeModules = join(folder, "node_modules");
        for (const found of present) {
          mkdirSync(join(nodeModules, found), { recursive: true });
          writeFileSync(join(nodeModules, found, "package.json"), "{}");
        }
        mkdirSync(nodeModules, { recursive: true });
        const build = join(folder, "build");
        const result = configure(nodeModules, build);
        assert.notEqual(result.status, 0, "configuring fails");
        assert.match(result.stderr, /^\s*run: cd web && npm ci$/m);
        // CMake wraps its messages: read them as one line.
        const said = result.stderr.replace(/\s+/g, " ");
        const missing = buildPackages.filter((found) => !present.includes(found));
        assert.ok(said.includes(`(missing: ${missing.join(", ")})`), said);
        assert.equal(existsSync(join(build, "build.ninja")), false, "nothing to build");
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});
