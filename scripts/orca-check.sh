#!/usr/bin/env bash
# What Orca says of the window, by hand and without a screen: Xvfb, a D-Bus session with the
# accessibility bus, Orca with its speech to its debug log, and the window driven by xdotool
# through typing a password, choosing in both lists, Encrypt! and a Decrypt! that is not whole.
# Prints what Orca spoke at each step. Not part of the suite: Orca takes its time, and its
# wording is its own. Known: run this way, Orca has more than once stalled in the last step, on
# the notice after a Decrypt! that is not whole, and its log ends there (Orca's log names the
# event); a run with the same steps and a fixed display number heard it every time.
#
#   scripts/orca-check.sh [build/default/src/app/veilscript] [/ENGLISH|/SWEDISH]
#
# Needs: scripts/install-deps.sh orca xdotool speech-dispatcher espeak-ng at-spi2-core dbus-x11
# python3-pyatspi (and the sv_SE.UTF-8 locale for Orca's own Swedish words).
set -euo pipefail
window=$(realpath "${1:-build/default/src/app/veilscript}")
language=${2:-/ENGLISH}
work=$(mktemp -d)
echo "Orca's log: $work/orca.debug" >&2
trap 'kill $app $orca $registry $launcher $xserver 2>/dev/null || true; kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true' EXIT
[[ $language == /SWEDISH ]] && export LANG=sv_SE.UTF-8 LC_ALL=sv_SE.UTF-8 LANGUAGE=sv
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xserver=$!
while [[ ! -s $work/display ]]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
sleep 1
/usr/libexec/at-spi2-registryd --use-gnome-session=false >/dev/null 2>&1 &
registry=$!
sleep 1
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 GTK_MODULES=gail:atk-bridge NO_AT_BRIDGE=0
orca -u "$work/orca" --debug-file="$work/orca.debug" >/dev/null 2>&1 &
orca=$!
sleep 4
"$window" "$language" >/dev/null 2>&1 &
app=$!
sleep 3
# Without a window manager, activation may be refused; giving the window the focus is enough.
window_id=$(xdotool search --sync --onlyvisible --pid "$app" | head -1)
xdotool windowactivate --sync "$window_id" 2>/dev/null || xdotool windowfocus --sync "$window_id"
sleep 2

mark() { sleep 2; echo "MARK $1 $(date +%H:%M:%S.%N)" >>"$work/marks"; }
keys() { xdotool key --delay 400 "$@"; }
typed() { xdotool type --delay 300 "$1"; }

mark "type a text"; typed "hello"
mark "tab to the password"; keys Tab
mark "type Secret-42"; typed "Secret-42"
mark "select all"; keys ctrl+a
mark "delete"; keys BackSpace
mark "type Secret-42 again"; typed "Secret-42"
mark "tab to the alphabet list"; keys Tab
mark "down"; keys Down
mark "up"; keys Up
mark "tab to the method list"; keys Tab
mark "down (Blowfish 128)"; keys Down
mark "up (AES 256)"; keys Up
mark "tab to Encrypt!"; keys Tab
mark "press Encrypt!"; keys space
sleep 6
mark "back to the password"; keys shift+Tab shift+Tab shift+Tab
mark "type wrong-pw"; keys ctrl+a; typed "wrong-pw"
mark "tab to Decrypt!"; keys Tab Tab Tab Tab
mark "press Decrypt!"; keys space
# The key takes a second or two; Orca speaks after it.
sleep 6
mark end
sleep 4
# Orca writes the end of its log as it shuts down, which it does once the window has gone and
# while the buses are still up.
kill "$app"
sleep 1
kill "$orca"
for _ in $(seq 50); do
  grep -q "Screen reader off\|Skärmläsare av" "$work/orca.debug" && break
  sleep 0.1
done
sleep 1

python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
marks = [("(start)", "00")] + [(l.split(" ", 1)[1].rsplit(" ", 1)[0], l.rsplit(" ", 1)[1][:15])
                               for l in open(work + "/marks")]
said = {name: [] for name, _ in marks}
now = "00"
for line in open(work + "/orca.debug", errors="replace"):
    stamp = re.match(r"(\d\d:\d\d:\d\d\.\d+) - ", line)
    if stamp:
        now = stamp.group(1)
    spoken = re.search(r"SPEECH OUTPUT: '(.*?)'\s*(\{|\[|$)", line)
    if spoken and spoken.group(1).strip():
        said[[name for name, at in marks if at <= now][-1]].append(spoken.group(1))
for name, _ in marks:
    print(f"{name:28s} {said[name]}")
PY
