#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the window need, or the packages named
# as arguments; skips what is there.
set -euo pipefail

default_packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libcli11-dev libsimpleini-dev
  libqrcodegencpp-dev libzxing-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl time acl
  xvfb xauth desktop-file-utils appstream fonts-dejavu-core dbus-daemon at-spi2-core
  zbar-tools qrencode librsvg2-bin poppler-utils imagemagick locales
)
if (($#)); then
  packages=("$@")
else
  packages=("${default_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of Swedish month and day names need the Swedish locale, which Debian generates only
# when asked.
if [[ " ${packages[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qix 'sv_SE\.utf-\?8'; then
  if ! grep -q '^sv_SE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'sv_SE.UTF-8 UTF-8' >>/etc/locale.gen
  fi
  locale-gen
fi
