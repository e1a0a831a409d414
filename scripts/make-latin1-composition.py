#!/usr/bin/env python3
# Writes src/codec/latin1_composition_tables.h from Python's own Unicode data (unicodedata), so
# that the programs need no Unicode library. Run again only on a newer Unicode version:
#   python3 scripts/make-latin1-composition.py > src/codec/latin1_composition_tables.h
import sys
import unicodedata

# The canonical pairs the precomposed Latin-1 letters are made of.
pairs = []
for composed in range(0xC0, 0x100):
    decomposition = unicodedata.decomposition(chr(composed))
    if decomposition and not decomposition.startswith("<"):
        base, mark = (int(part, 16) for part in decomposition.split())
        pairs.append((base, mark, composed))
marks = sorted({mark for _, mark, _ in pairs})

# Characters above U+00FF that canonical composition turns into one Latin-1 character, or that
# are one of those marks in another form (U+0340 is U+0300).
forms = []
for character in range(0x100, 0x110000):
    composed = unicodedata.normalize("NFC", chr(character))
    decomposed = unicodedata.normalize("NFD", chr(character))
    if len(composed) == 1 and ord(composed) <= 0xFF:
        forms.append((character, ord(composed)))
    elif len(decomposed) == 1 and ord(decomposed) in marks:
        forms.append((character, ord(decomposed)))

out = sys.stdout
out.write("// Made by scripts/make-latin1-composition.py from Python's unicodedata, Unicode %s.\n"
          % unicodedata.unidata_version)
out.write("// Do not edit by hand.\n#pragma once\n\n#include <array>\n\nnamespace veilscript::composition {\n\n")
out.write("struct Pair {\n    char32_t base;\n    char32_t mark;\n    char32_t composed;\n};\n\n")
out.write("// Sorted by base, then mark.\ninline constexpr std::array<Pair, %d> kLatin1Pairs{{\n" % len(pairs))
for base, mark, composed in sorted(pairs):
    out.write("    {0x%04X, 0x%04X, 0x%04X},\n" % (base, mark, composed))
out.write("}};\n\nstruct Form {\n    char32_t character;\n    char32_t form;\n};\n\n")
out.write("// Sorted by character.\ninline constexpr std::array<Form, %d> kForms{{\n" % len(forms))
for character, form in forms:
    out.write("    {0x%04X, 0x%04X},\n" % (character, form))
out.write("}};\n\n}  // namespace veilscript::composition\n")
