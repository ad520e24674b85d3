#!/usr/bin/env bash
# Starts the built program in a real window under Xvfb, plays a key with the mouse,
# closes the window as a user would and checks that the program ended by itself.
# Usage: RealWindow.sh <program> <wmclose> <installation data>
set -uo pipefail
program=$1
wmclose=$2
installation=$3

for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/setup installs it)"
    exit 1
  fi
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# A program folder of its own, as a new user's: the program and the installation data as the
# build made them (its settings file too), its own registry store.
cp "$program" "$folder"/
cp -r "$installation"/. "$folder"/
mkdir -p "$folder/run" && chmod 700 "$folder/run"

cat > "$folder/session.sh" <<'SESSION'
set -uo pipefail
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
"$FOLDER/tarnavelle" >"$FOLDER/out.txt" 2>&1 &
pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --pid "$pid" --name '^tarnavelle$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
  sleep 0.2
done
[ -n "$window" ] || fail "no window titled tarnavelle"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window: ${WIDTH} x ${HEIGHT}"
[ "$WIDTH" -eq 266 ] || fail "the window is $WIDTH wide, not 266"
[ "$HEIGHT" -gt 400 ] && [ "$HEIGHT" -le 450 ] || fail "the window is $HEIGHT high, not a client of 393 under a menu bar"
# A start without sound says so in a box over the window, once the start is over (the
# program's output says then that the output device runs without its device); a start with
# sound shows none.
box=
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | head -n 1)
  [ -n "$box" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended after its window showed"
  sleep 0.1
done
if grep -q '^tarnavelle: wave output device .*; running without it$' "$FOLDER/out.txt"; then
  [ -n "$box" ] || fail "a start without sound showed no message"
  echo "a start without sound: message $box"
  "$WMCLOSE" "$box" || fail "the close request could not be sent to the message"
  for _ in $(seq 50); do
    [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -eq 1 ] && break
    sleep 0.1
  done
else
  [ -z "$box" ] && echo "a start with sound: no message" || fail "a start with sound showed a message"
fi
sleep 0.5
# A white key of the piano near its right end, above the bottom edge.
xdotool mousemove --window "$window" 248 $((HEIGHT - 20)) mousedown 1
sleep 0.3
xdotool mouseup 1
sleep 0.3
# A second start only brings the running window forward.
timeout 30 "$FOLDER/tarnavelle" >>"$FOLDER/out.txt" 2>&1
second=$?
[ "$second" -eq 0 ] || fail "a second start ended with exit code $second"
[ "$(xdotool search --onlyvisible --name '^tarnavelle$' 2>/dev/null | wc -l)" -eq 1 ] || fail "a second window showed"
windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows are shown: an error box?"
"$WMCLOSE" "$window" || fail "the close request could not be sent"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"
exit 0
SESSION

FOLDER=$folder WMCLOSE=$wmclose TARNAVELLE_REGISTRY=$folder/registry.ini XDG_RUNTIME_DIR=$folder/run \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24" bash "$folder/session.sh"
rc=$?
echo "--- the program's output:"
cat "$folder/out.txt"
[ "$rc" -eq 0 ] || exit 1
grep -q '^\[Options\]' "$folder/tarnavelle.Ini" || { echo "FAIL: no section Options in the settings file"; exit 1; }
grep -q '^Mode=1' "$folder/tarnavelle.Ini" || { echo "FAIL: no Mode in the settings file"; exit 1; }
grep -q '^SampleRate=48000$' "$folder/tarnavelle.Ini" || { echo "FAIL: the installed rate of 48000 Hz was not kept"; exit 1; }
[ -s "$folder/Last.Guitar" ] || { echo "FAIL: Last.Guitar was not written"; exit 1; }
echo "PASS"
