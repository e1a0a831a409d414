#!/usr/bin/env bash
# Checks that every tracked C++ file keeps the layout of the project's .clang-format, and names
# the files and lines that do not; with --fix, lays those files out in place instead.
#
#   bash scripts/format-check.sh          # check (CI)
#   bash scripts/format-check.sh --fix    # reformat
#
# Left alone: third_party/, which is not ours, and the generated tables, which keep the layout
# their generators give them (a reformatted table would differ from the next one generated).
# CLANG_FORMAT names another binary; the layout is clang-format 14's, Debian 12's.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--fix]" >&2
  exit 2
}

fix=false
case $# in
  0) ;;
  1) [[ $1 == --fix ]] && fix=true || usage ;;
  *) usage ;;
esac

generated=(
  src/cipher/blowfish_tables.cpp         # the digits of pi, made by the program in its comment
  src/codec/latin1_composition_tables.h  # scripts/make-latin1-composition.py
  src/strength/word_tables.cpp           # scripts/make-strength-data.py
)

if [[ -n ${CLANG_FORMAT:-} ]]; then
  format=$CLANG_FORMAT
elif command -v clang-format-14 >/dev/null; then
  format=clang-format-14
else
  format=clang-format
fi
if ! version=$("$format" --version 2>/dev/null); then
  echo "format-check: $format not found (Debian: apt-get install clang-format)" >&2
  exit 1
fi
if [[ $version != *" version 14."* ]]; then
  echo "format-check: $version is not clang-format 14; its layout may differ from CI's" >&2
fi

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format-check: needs a git checkout, to know which files are tracked" >&2
  exit 1
fi

files=()
while IFS= read -r -d '' file; do
  [[ $file == third_party/* ]] && continue
  for table in "${generated[@]}"; do
    [[ $file == "$table" ]] && continue 2
  done
  files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

# JavaScript inside C++ (Emscripten's EM_JS and EM_ASM) is no C++ to clang-format, which would
# break it (=== becomes == =): each such block must stand between clang-format off and on.
unguarded=$(awk '
  FNR == 1 { off = 0 }
  /^[[:space:]]*\/\/ clang-format off[[:space:]]*$/ { off = 1 }
  /^[[:space:]]*\/\/ clang-format on[[:space:]]*$/ { off = 0 }
  /^[[:space:]]*(MAIN_THREAD_)?EM_(JS|ASM)/ && !off { print FILENAME ":" FNR }
' "${files[@]}")
if [[ -n $unguarded ]]; then
  printf '%s\n' "$unguarded" >&2
  echo "format-check: JavaScript above is not between // clang-format off and // clang-format on" >&2
  exit 1
fi

if $fix; then
  "$format" -i --style=file -- "${files[@]}"
  echo "format-check: laid out ${#files[@]} files"
  exit 0
fi

# One run over all files; each deviation is reported as file:line:column.
if report=$("$format" --dry-run --Werror --style=file -- "${files[@]}" 2>&1); then
  echo "format-check: ${#files[@]} files as .clang-format lays them out"
  exit 0
fi
printf '%s\n' "$report" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' | cut -d: -f1-2 >&2 || true
deviating=$(printf '%s\n' "$report" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' | cut -d: -f1 | sort -u | wc -l)
places=$(printf '%s\n' "$report" | grep -cE '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' || true)
echo "format-check: $places places in $deviating of ${#files[@]} files differ from .clang-format;" \
  "bash scripts/format-check.sh --fix lays them out" >&2
exit 1
