#!/usr/bin/env bash
# Builds the offline page, build/web/veilscript.html, and the folder for a web host,
# build/web/site/, and runs their browser tests in the system Chromium, installing what is
# missing. The tests read and write codes with the command-line tool of the default build, which
# is built here if it is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program each package brings, and the package.
declare -A package_of=([emcc]=emscripten [chromium]=chromium [node]=nodejs [npm]=npm)
missing=()
for program in emcc chromium node npm; do
  command -v "$program" >/dev/null || missing+=("${package_of[$program]}")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The QR code libraries the page bundles and the browser tests' packages, as the lock file has
# them. puppeteer-core drives /usr/bin/chromium; nothing may fetch a browser of its own.
export PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1
(cd web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

# Debian's Emscripten finds its Node modules (acorn and others) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
cmake --preset web
cmake --build --preset web -j "$(nproc)"

page=build/web/veilscript.html
size=$(stat -c %s "$page")
echo "$page: $size bytes"
# 450 KB, and 1.5 MB in all with the QR reader (zxing-cpp's WebAssembly).
budget=$((1536 * 1024))
# The password-strength estimate: zxcvbn-c's dictionary, the Swedish words and the two passphrase
# lists, about 705 KB in the page (see the README's "Password strength").
budget=$((budget + 710 * 1024))
if ((size >= budget)); then
  echo "The page has grown beyond $((budget / 1024)) KB" >&2
  exit 1
fi

if [[ ! -x build/default/src/cli/veilscript-cli ]]; then
  cmake --preset default
  cmake --build --preset default -j "$(nproc)" --target veilscript-cli
fi

# Every test file in web/tests, one at a time (each starts its own browser): the one list is
# the folder, which package.json's test script reads.
(cd web && npm test)
