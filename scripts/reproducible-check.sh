#!/usr/bin/env bash
# Checks that a build can be reproduced: builds the committed sources once more, from a
# `git archive` of HEAD in another folder, at another time, and compares veilscript,
# veilscript-cli, their .deb and veilscript.html byte for byte with those of the given builds
# (by default build/default, already built, and build/web). The .deb of the first build is also
# made twice, as two cpack runs of one build must agree too. The extra build has no tests.
#
# It is made inside build/ and with the first build's compiler launcher: ccache with a base_dir
# hands the compiler relative source paths, which end up in the debug information, so two builds
# compare only when both go through it from below that folder, or both without it (as in CI).
#
# Usage: scripts/reproducible-check.sh [program build folder] [web build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(realpath "${1:-build/default}")
web=$(realpath "${2:-build/web}")
jobs=$(nproc)

fail() { echo "reproducible check: $*" >&2; exit 1; }

[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  fail "the sources differ from HEAD; commit first, as only a commit can be built again"
for file in "$first/src/app/veilscript" "$first/src/cli/veilscript-cli" "$web/veilscript.html"; do
  [[ -f $file ]] || fail "$file is missing: build it first"
done

mkdir -p build
other=$(mktemp -d "$PWD/build/again.XXXXXX")
trap 'rm -rf "$other"' EXIT
mkdir "$other/veilscript"
git archive --format=tar HEAD | tar -x -C "$other/veilscript"

# The first build's package, made now and made again: two cpack runs of one build.
package() {
  rm -f "$1"/veilscript_*.deb
  (cd "$1" && cpack -G DEB >/dev/null)
  ls "$1"/veilscript_*.deb
}
first_deb=$(package "$first")
cp "$first_deb" "$other/first-run.deb"
sleep 1
first_deb=$(package "$first")
cmp "$other/first-run.deb" "$first_deb" || fail "two cpack runs of one build give different packages"

# The same presets in the other folder; the time has moved on since the first build.
launcher() { sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$1/CMakeCache.txt"; }
program_launcher=$(launcher "$first")
web_launcher=$(launcher "$web")
(
  cd "$other/veilscript"
  unset CMAKE_CXX_COMPILER_LAUNCHER
  cmake --preset default -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER_LAUNCHER="$program_launcher" >/dev/null
  cmake --build --preset default -j "$jobs" >/dev/null
  # The page bundles the QR code libraries that the lock file names.
  (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  NODE_PATH=/usr/share/nodejs cmake --preset web -DCMAKE_CXX_COMPILER_LAUNCHER="$web_launcher" >/dev/null
  NODE_PATH=/usr/share/nodejs cmake --build --preset web -j "$jobs" >/dev/null
)
again=$other/veilscript/build
again_deb=$(package "$again/default")

differ=0
compare() {
  if cmp -s "$1" "$2"; then
    echo "reproducible check: same  $(sha256sum "$1" | cut -c1-16)  ${1##*/}"
  else
    echo "reproducible check: DIFFERENT  $1  $2" >&2
    differ=1
  fi
}
compare "$first/src/app/veilscript" "$again/default/src/app/veilscript"
compare "$first/src/cli/veilscript-cli" "$again/default/src/cli/veilscript-cli"
compare "$first_deb" "$again_deb"
compare "$web/veilscript.html" "$again/web/veilscript.html"
for file in "$web"/site/*; do
  compare "$file" "$again/web/site/${file##*/}"
done
((differ == 0)) || fail "a second build of the same commit differs"
echo "reproducible check: passed"
