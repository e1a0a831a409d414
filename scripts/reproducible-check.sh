#!/usr/bin/env bash
# Checks that a build can be reproduced, and that a release can be made: builds a release of the
# committed sources with scripts/release.sh, from its own source tarball in another folder, at
# another time, and compares it with the same release files made of the given builds (by default
# build/default, already built, and build/web): the same SHA256SUMS, and veilscript and
# veilscript-cli byte for byte. The .deb of the first build is also made twice, as two cpack runs
# of one build must agree too. The release build has no tests.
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

fail() { echo "reproducible check: $*" >&2; exit 1; }

[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  fail "the sources differ from HEAD; commit first, as only a commit can be built again"
for file in "$first/src/app/veilscript" "$first/src/cli/veilscript-cli" "$web/veilscript.html"; do
  [[ -f $file ]] || fail "$file is missing: build it first"
done

mkdir -p build
other=$(mktemp -d "$PWD/build/again.XXXXXX")
trap 'rm -rf "$other"' EXIT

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

# The release, in the other folder with the same compiler launchers; the time has moved on since
# the first build.
launcher() { sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$1/CMakeCache.txt"; }
started=$SECONDS
RELEASE_WORK=$other/release RELEASE_PROGRAM_LAUNCHER=$(launcher "$first") \
  RELEASE_WEB_LAUNCHER=$(launcher "$web") bash scripts/release.sh "$other/release-dist" >/dev/null
echo "reproducible check: the release took $((SECONDS - started)) s"
again=$(echo "$other"/release/veilscript-*/build)
bash scripts/release.sh --assemble "$first" "$web" "$other/first-dist"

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
for file in "$web"/site/*; do
  compare "$file" "$again/web/site/${file##*/}"
done
for file in "$other"/first-dist/*; do
  compare "$file" "$other/release-dist/${file##*/}"
done
((differ == 0)) || fail "a release built again from the same commit differs"
echo "reproducible check: passed"
