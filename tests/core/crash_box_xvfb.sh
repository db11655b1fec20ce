#!/bin/bash
# The crash box on a real X display (Xvfb with openbox): the game plays a short replay (the demo's
# first ten seconds) and a preloaded library (fault_preload.c) makes it fault on a thread of its own
# once the game's window is up. For each case: the box "ハンドルされていない例外" appears within 10 s
# of the fault, the program is still there 12 s later (the replay would have ended meanwhile), and
# after Return it ends with the fault's code (5, an access violation). The terminal has the box's
# text; the error log has no line of the crash (the plug-in's filter is in force during play, and the
# plug-in keeps no log).
#
#   bash tests/core/crash_box_xvfb.sh RUN_DIR PRELOAD_LIBRARY [OUT_DIR|-] [case ...]
#
# A case is KIND:MODE: KIND "lock" (the fault comes while the library holds the allocator's lock:
# every allocation after it waits for ever) or "side" (an ordinary fault on a side thread); MODE the
# settings' screen mode (0 full screen 640x480, 4 a window). With OUT_DIR a screen dump of each box
# (xwd) is kept there. Needs xvfb-run, xdotool, xwd and openbox. About 25 seconds a case.
set -u
RUN=$(cd "$1" && pwd) || { echo "no run folder: $1"; exit 1; }
PRELOAD=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
OUT=${3:-}
[ "$OUT" = - ] && OUT=""
shift 3 2>/dev/null || shift $#
CASES=("$@")
[ ${#CASES[@]} -eq 0 ] && CASES=(lock:0 side:4)
for tool in xvfb-run xdotool xwd openbox; do
  command -v $tool >/dev/null || { echo "missing: $tool"; exit 1; }
done
CAPTION="ハンドルされていない例外"

INNER=$(mktemp /tmp/talvik_crashbox_inner_XXXXXX.sh)
trap 'rm -f "$INNER"' EXIT
cat > "$INNER" <<'EOF'
set -u
WORK=$1; KIND=$2; PRELOAD=$3; CAPTION=$4
cd "$WORK/game"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config" XDG_CACHE_HOME="$WORK/.cache" XDG_RUNTIME_DIR="$WORK"
unset TALVIK_DETERMINISTIC TALVIK_NO_MSGBOX PF_D3D9_FRAME_LOG QT_QPA_PLATFORM
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# A sanitizer's runtime would have to come first among the preloaded libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# The first window named like $1 within $2 tenths of a second, or nothing.
find_window() {
  local w=""
  for _ in $(seq 1 "$2"); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
openbox --config-file "$WORK/rc.xml" --startup "touch $WORK/wm_ready" > "$WORK/openbox.out" 2>&1 &
for i in $(seq 1 100); do [ -f "$WORK/wm_ready" ] && break; sleep 0.1; done
[ -f "$WORK/wm_ready" ] || { echo "openbox did not start"; exit 1; }
LD_PRELOAD="$PRELOAD" TALVIK_TEST_FAULT=$KIND TALVIK_TEST_FAULT_AFTER_FILE="$WORK/go" TALVIK_TEST_FAULT_AFTER_MS=1500 \
  ./Talvik short.rep > "$WORK/talvik.out" 2>&1 &
pid=$!
win=$(find_window "Talv" 300)
if [ -z "$win" ]; then echo "no game window"; kill $pid; exit 1; fi
touch "$WORK/go"
for i in $(seq 1 200); do grep -q "fault_preload: faulting" "$WORK/talvik.out" && break; sleep 0.05; done
grep -q "fault_preload: faulting" "$WORK/talvik.out" || { echo "no fault came"; kill $pid; exit 1; }
start=$(date +%s%N)
box=$(find_window "$CAPTION" 100)
if [ -z "$box" ]; then echo "FAILED: no box within 10 s"; kill -9 $pid; exit 1; fi
echo "box after $(( ($(date +%s%N) - start) / 1000000 )) ms"
sleep 12
if ! kill -0 $pid 2>/dev/null; then
  wait $pid; echo "FAILED: the program ended (status $?) while the box was up"; exit 1
fi
xwd -root -silent -out "$WORK/box.xwd"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null
sleep 0.3
xdotool key Return
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "FAILED: still running 10 s after Return"; kill -9 $pid; exit 1; fi
wait $pid
echo "status $?" > "$WORK/status"
exit 0
EOF

status=0
for c in "${CASES[@]}"; do
  IFS=: read -r kind mode <<<"$c"
  echo "=== fault: $kind, screen mode $mode"
  WORK=$(mktemp -d /tmp/talvik_crashbox_XXXXXX)
  mkdir -p "$WORK/game"
  cp -a "$RUN/." "$WORK/game/"
  rm -f "$WORK/game/ErrorLog.txt" "$WORK/game/LastPlay.rep"
  # The demo's first ten seconds: the seed, the difficulty and 600 ticks of input.
  head -c 602 "$RUN/Data/System/LastPlay.rep" > "$WORK/game/short.rep"
  printf "\\$(printf %03o "$mode")" | dd of="$WORK/game/Data/System/config.dat" bs=1 seek=2 conv=notrunc status=none
  cat > "$WORK/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
EOF
  if ! xvfb-run -a -s "-screen 0 800x600x24 -br" bash "$INNER" "$WORK" "$kind" "$PRELOAD" "$CAPTION"; then
    echo "--- the program's output:"; tail -20 "$WORK/talvik.out"
    status=1; rm -rf "$WORK"; continue
  fi
  got=$(cat "$WORK/status" 2>/dev/null)
  if [ "$got" != "status 5" ]; then echo "FAILED: ended with $got, not the fault's code 5"; status=1; fi
  grep -q "\[$CAPTION\] 例外が発生して実行不可能になりました。" "$WORK/talvik.out" || { echo "FAILED: no box text on the terminal"; status=1; }
  grep -q "^(Name=ページ違反)" "$WORK/talvik.out" || { echo "FAILED: the box text names no access violation"; status=1; }
  if [ -f "$WORK/game/ErrorLog.txt" ] && grep -q "sr_Exception" "$WORK/game/ErrorLog.txt"; then
    echo "FAILED: the crash in play was logged:"; cat "$WORK/game/ErrorLog.txt"; status=1
  fi
  if [ -n "$OUT" ]; then
    mkdir -p "$OUT"
    cp "$WORK/box.xwd" "$OUT/crash_box_${kind}_mode${mode}.xwd"
  fi
  rm -rf "$WORK"
done
[ $status = 0 ] && echo "all cases passed"
exit $status
