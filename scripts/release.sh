#!/usr/bin/env bash
# Writes dist/ for a release of the commit checked out: the page (veilscript.html), the folder for
# a web host as a tarball, the .deb, the source tarball, and SHA256SUMS of them all. Everything is
# built from the source tarball itself, unpacked in a fresh folder, so that what is published is
# what anyone gets by building that tarball; and every file comes out byte for byte the same
# whenever and wherever this runs for the same commit (scripts/reproducible-check.sh, run by CI,
# builds a release this way and compares it with one made of CI's own build).
# Run scripts/test.sh (CI) on the commit first: this script builds, it does not test.
#
# Usage: scripts/release.sh [DIST]                 build from the tarball, into DIST (dist/)
#        scripts/release.sh --assemble PROGRAM WEB DIST
#                                                  the same files of builds already made
# RELEASE_WORK names the folder to build in (kept afterwards) instead of a temporary one;
# RELEASE_PROGRAM_LAUNCHER and RELEASE_WEB_LAUNCHER a compiler launcher for either build.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release: $*" >&2; exit 1; }

version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in CMakeLists.txt"
# Every time stamp in the archives is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
jobs=$(nproc)

source_tarball() {
  git archive --format=tar.gz --prefix="veilscript-$version/" HEAD >"$1/veilscript-$version.tar.gz"
}

# The five files of a release, of a program build and a web build of this commit.
assemble() {
  local program=$1 web=$2 dist=$3
  mkdir -p "$dist"
  [[ -f $dist/veilscript-$version.tar.gz ]] || source_tarball "$dist"
  rm -f "$program"/veilscript_*.deb
  (cd "$program" && cpack -G DEB >/dev/null)
  cp "$program"/veilscript_*.deb "$web/veilscript.html" "$dist/"
  # The site as a host unpacks it: names sorted, the commit's time, no owner, no varying modes.
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
      --mode='u=rwX,go=rX' -C "$web" -cf - site | gzip -9 -n >"$dist/veilscript-site-$version.tar.gz"
  (cd "$dist" && sha256sum -- * >SHA256SUMS)
}

[[ -z $(git status --porcelain --untracked-files=no) ]] || fail "the sources differ from HEAD; commit first"

if [[ ${1:-} == --assemble ]]; then
  (($# == 4)) || fail "usage: release.sh --assemble PROGRAM_BUILD WEB_BUILD DIST"
  rm -rf "$4"
  assemble "$(realpath "$2")" "$(realpath "$3")" "$(realpath -m "$4")"
  exit 0
fi

dist=$(realpath -m "${1:-dist}")
if [[ -n ${RELEASE_WORK:-} ]]; then
  work=$(realpath -m "$RELEASE_WORK")
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/veilscript-release.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
tree=$work/veilscript-$version
rm -rf "$tree" "$dist"
mkdir -p "$dist"
source_tarball "$dist"
tar -xzf "$dist/veilscript-$version.tar.gz" -C "$work"
(
  cd "$tree"
  unset CMAKE_CXX_COMPILER_LAUNCHER
  cmake --preset default -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER_LAUNCHER="${RELEASE_PROGRAM_LAUNCHER:-}" >/dev/null
  cmake --build --preset default -j "$jobs" >/dev/null
  # The page bundles npm packages (the QR code libraries, the minifier) as the lock file pins
  # them; none of their install scripts runs and nothing fetches a browser.
  (cd web && PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1 \
      npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  # Debian's Emscripten finds its Node modules (acorn and others) only through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web -DCMAKE_CXX_COMPILER_LAUNCHER="${RELEASE_WEB_LAUNCHER:-}" >/dev/null
  cmake --build --preset web -j "$jobs" >/dev/null
)
assemble "$tree/build/default" "$tree/build/web" "$dist"
echo "release: ${dist#"$PWD"/}/ for $(git rev-parse --short=7 HEAD)"
cat "$dist/SHA256SUMS"
