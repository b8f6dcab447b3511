#!/bin/sh
# Runs a test program on a private X server with a small window manager, so that windows get real
# frames, activation and mount events as on a desktop. Xvfb picks a free display itself. Without
# Xvfb the program still runs, told why, and its tests skip.
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v matchbox-window-manager >/dev/null 2>&1; then
  LUMARIST_NO_X_SERVER="Xvfb or matchbox-window-manager is not installed" exec "$@"
fi
work=$(mktemp -d)
Xvfb -displayfd 1 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
if [ ! -s "$work/display" ]; then
  kill $xvfb 2>/dev/null
  LUMARIST_NO_X_SERVER="Xvfb did not start: $(tail -n 3 "$work/xvfb.log")" exec "$@"
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
matchbox-window-manager -use_titlebar yes >"$work/wm.log" 2>&1 &
wm=$!
sleep 0.5
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $wm $xvfb 2>/dev/null
wait
rm -rf "$work"
exit $status
