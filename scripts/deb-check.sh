#!/usr/bin/env bash
# Builds the .deb from a configured build folder, holds it to lintian (no error, no warning, no
# note on hardening) and its programs to hardening-check, unpacks it and starts the unpacked
# programs as a user would: the window under Xvfb until its first paint, the command-line tool on
# a round trip. Any problem fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

bash scripts/install-deps.sh lintian dpkg-dev devscripts xvfb xauth man-db

fail() { echo "deb check: $*" >&2; exit 1; }

cmake --build "$build" -j "$(nproc)"
rm -f "$build"/veilscript_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/veilscript_*.deb)
echo "deb check: $deb"

# lintian refuses nothing as root but says so; that line is not a finding.
lintian --fail-on error,warning --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports an error or a warning"
# A program none of whose calls has a size the compiler can see ends up with no fortified call at
# all, though it was built to have them; lintian and hardening-check then call it not fortified.
# For such a program the build's own commands are what show that it was.
fortified_build() {
  local object=$1
  grep -A8 "^build ${object}:" "$build/build.ninja" | grep -m1 '^  FLAGS = ' | grep -qE -- '-D_FORTIFY_SOURCE=[23]( |$)'
}
declare -A fortify_object=(
  [veilscript]=src/app/CMakeFiles/veilscript_window.dir/main_window.cpp.o
  [veilscript-cli]=src/cli/CMakeFiles/veilscript_cli_support.dir/commands.cpp.o
)
# Its notes on hardening too, which are only informational to lintian.
notes=$(lintian --display-info "$deb" 2>&1 | grep -E ' hardening-' || true)
while IFS= read -r note; do
  [[ -n $note ]] || continue
  program=$(sed -nE 's/.*hardening-no-fortify-functions \[usr\/bin\/([^]]+)\]$/\1/p' <<<"$note")
  if [[ -n $program && -n ${fortify_object[$program]:-} ]] && fortified_build "${fortify_object[$program]}"; then
    echo "deb check: $program has no call to fortify, and was built with _FORTIFY_SOURCE"
    continue
  fi
  echo "$note"
  fail "lintian finds the programs not hardened"
done <<<"$notes"

dpkg-deb -f "$deb" Depends | grep -q 'qt6-qpa-plugins' || fail "Depends lacks qt6-qpa-plugins"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for file in \
  usr/bin/veilscript usr/bin/veilscript-cli \
  usr/share/man/man1/veilscript.1.gz usr/share/man/man1/veilscript-cli.1.gz \
  usr/share/bash-completion/completions/veilscript-cli \
  usr/share/zsh/vendor-completions/_veilscript-cli \
  usr/share/fish/vendor_completions.d/veilscript-cli.fish \
  usr/share/doc/veilscript/copyright usr/share/doc/veilscript/changelog.gz \
  usr/share/metainfo/io.github.veilscript.Veilscript.metainfo.xml \
  usr/share/applications/io.github.veilscript.Veilscript.desktop; do
  [[ -s $root/$file ]] || fail "missing from the package: /$file"
done
# Hardened as Debian builds its packages: PIE, stack protector, fortified functions, full RELRO
# and immediate binding. Not the IBT/SHSTK marking, which Debian 12's start files rule out.
for program in veilscript veilscript-cli; do
  report=$(hardening-check --nocfprotection "$root/usr/bin/$program") && continue
  echo "$report"
  # Only the fortification may be missing, and only where the build shows it was asked for.
  hardening-check --nocfprotection --nofortify "$root/usr/bin/$program" >/dev/null &&
    grep -q 'Fortify Source functions: no, only unprotected functions found' <<<"$report" &&
    fortified_build "${fortify_object[$program]}" || fail "$program is not hardened"
  echo "deb check: $program has no call to fortify, and was built with _FORTIFY_SOURCE"
done
grep -q '<project_license>MIT</project_license>' \
  "$root/usr/share/metainfo/io.github.veilscript.Veilscript.metainfo.xml" || fail "metainfo names no licence"
bash -n "$root/usr/share/bash-completion/completions/veilscript-cli" || fail "bash completion does not parse"

[[ $("$root/usr/bin/veilscript" --version) == "veilscript 3.50" ]] || fail "veilscript --version"
code=$(printf 'Hej!' | "$root/usr/bin/veilscript-cli" encode -a hex)
[[ $code == 48656A21* ]] || fail "veilscript-cli encodes 'Hej!' as '$code'"
[[ $(printf '%s' "$code" | "$root/usr/bin/veilscript-cli" decode -a hex) == 'Hej!' ]] ||
  fail "veilscript-cli does not read its own code back"

# The window from the package, with a home of its own: it must paint once, end cleanly and leave
# its choices in the user's folder, never beside the program.
home=$root/home
mkdir -p "$home"
log=$root/window.log
HOME=$home XDG_CONFIG_HOME= QT_QPA_PLATFORM=xcb timeout 120 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$root/usr/bin/veilscript" --exit-after-first-paint /ENGLISH \
  >"$log" 2>&1 || { cat "$log" >&2; fail "the unpacked window did not start and end cleanly"; }
if grep -Ei 'qt\.qpa|could not|error|cannot' "$log"; then
  fail "the unpacked window complained"
fi
[[ -s $home/.config/veilscript/veilscript.INI ]] || fail "the window kept no choices in ~/.config"
[[ ! -e $root/usr/bin/veilscript.INI ]] || fail "the window wrote beside the program"
echo "deb check: passed"
