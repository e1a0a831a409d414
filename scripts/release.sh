#!/usr/bin/env bash
# Writes dist/ for a release of the commit checked out: the page (veilscript.html), the folder for
# a web host as a tarball, the .deb, the source tarball, and SHA256SUMS of them all. Everything is
# built from the source tarball itself, unpacked in a fresh folder, so that what is published is
# what anyone gets by building that tarball; and every file comes out byte for byte the same
# whenever and wherever this runs for the same commit (see scripts/reproducible-check.sh).
# Run scripts/test.sh (CI) on the commit first: this script builds, it does not test.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release: $*" >&2; exit 1; }
[[ -z $(git status --porcelain --untracked-files=no) ]] || fail "the sources differ from HEAD; commit first"

version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in CMakeLists.txt"
# Every time stamp in the archives is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
jobs=$(nproc)

dist=$PWD/dist
rm -rf "$dist"
mkdir -p "$dist"
source_tarball=$dist/veilscript-$version.tar.gz
git archive --format=tar.gz --prefix="veilscript-$version/" HEAD >"$source_tarball"

work=$(mktemp -d "${TMPDIR:-/tmp}/veilscript-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xzf "$source_tarball" -C "$work"
(
  cd "$work/veilscript-$version"
  cmake --preset default -DBUILD_TESTING=OFF >/dev/null
  cmake --build --preset default -j "$jobs" >/dev/null
  (cd build/default && cpack -G DEB >/dev/null)
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs" >/dev/null
)
built=$work/veilscript-$version/build

cp "$built"/default/veilscript_*.deb "$built/web/veilscript.html" "$dist/"
# The site as a host unpacks it: names sorted, the commit's time, no owner, no varying modes.
tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode='u=rwX,go=rX' -C "$built/web" -cf - site | gzip -9 -n >"$dist/veilscript-site-$version.tar.gz"

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "release: dist/ for $(git rev-parse --short=7 HEAD)"
cat "$dist/SHA256SUMS"
