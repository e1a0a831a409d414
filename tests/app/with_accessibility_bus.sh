#!/bin/sh
# Runs a window test as a screen reader's user runs the window: on X (Xvfb), with a D-Bus session
# of its own and the accessibility bus on it, so that Qt's accessibility is active and every event
# the window sends passes through it. Nothing listens on the bus; nothing is left running.
set -eu
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- "$0" --inside "$@"
fi
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
# The test waits for the bus itself; the launcher ends with the session.
trap 'kill "$launcher" 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
"$@"
