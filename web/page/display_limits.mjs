// The limits the window and the page share, read from the one header both are built from, and
// declared for the page's script.
import { readFileSync } from "node:fs";

const declaration = /^inline constexpr int (k[A-Za-z0-9]+) = ([0-9]+);$/;

// Every "inline constexpr" line of the header as a name and its value; a line of that kind in
// another form is refused, so that no limit is left out unseen.
export function readDisplayLimits(headerPath) {
  const limits = new Map();
  for (const line of readFileSync(headerPath, "utf8").split("\n")) {
    if (!line.startsWith("inline constexpr")) {
      continue;
    }
    const match = declaration.exec(line.trimEnd());
    if (match === null) {
      throw new Error(`${headerPath}: cannot read "${line}"`);
    }
    limits.set(match[1], Number(match[2]));
  }
  if (limits.size === 0) {
    throw new Error(`${headerPath}: no limits found`);
  }
  return limits;
}

export const limitDeclarations = (limits) =>
  [...limits].map(([name, value]) => `const ${name} = ${value};`).join("\n");
