#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' layout, builds, and runs every test: the release
# build, the .deb check, the web page in a headless browser, a release built from its own source
# tarball elsewhere that must come out byte for byte the same, the commit built and tested as
# debhelper builds it (from a tarball, without the presets), then the unit and command-line tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then a fixed number of fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/format-check.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --preset default -j "$jobs"
bash scripts/deb-check.sh build/default
bash scripts/web.sh
bash scripts/reproducible-check.sh build/default build/web
# Two of the tarball check's four configurations: debhelper's, and a plain Release build, whose
# -O3 meets GCC warnings the presets' flags do not; scripts/tarball-check.sh alone runs all four.
bash scripts/tarball-check.sh gcc-debian gcc-release

cmake --preset asan -DVEILSCRIPT_BUILD_APP=OFF
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

bash scripts/fuzz.sh "${VEILSCRIPT_FUZZ_RUNS:-200000}"
