#!/bin/bash
# Full screen on X screens that cannot switch modes (Xvfb has one mode, its own size): for each
# case the game runs from a copy of the run folder with the case's screen mode in its settings,
# under a window manager (openbox, without key bindings) or none. On the title's difficulty choice
# (a still picture) it takes its own screenshot (Print Screen), and the screen is dumped (xwd) at
# the same moment; the screen must show the screenshot whole in the game's window, scaled with its
# shape kept and centred on black (fullscreen_compare). The error log must not speak of the display.
#
#   bash tests/window/fullscreen_xvfb.sh RUN_DIR COMPARE_TOOL [OUT_DIR|-] [case ...]
#
# With OUT_DIR the screenshots and screen dumps are kept there.
# A case is SCREEN:WM:MODE:WINDOW, e.g. 1024x768:openbox:0:screen. WM is openbox or none; MODE the
# settings' screen mode (0 and 1 full screen 640x480, 2 and 3 full screen 320x240, 4 and 5 windowed);
# WINDOW what the window must cover: "screen" (the whole screen), "frame" (the frame's size), or
# "any". PF_D3D9_DEVICE and SDL_VIDEO_X11_FORCE_EGL pass through to the game (PF_D3D9_DEVICE=window
# SDL_VIDEO_X11_FORCE_EGL=1: the device draws into the window where it has the frame's size). Needs
# xvfb-run, xdotool, xwd, xwininfo and openbox. About ten seconds a case.
set -u
RUN=$(cd "$1" && pwd) || { echo "no run folder: $1"; exit 1; }
CMP=$2
OUT=${3:-}
[ "$OUT" = - ] && OUT=""
shift 3 2>/dev/null || shift $#
CASES=("$@")
if [ ${#CASES[@]} -eq 0 ]; then
  CASES=(1024x768:openbox:0:screen 1024x768:none:0:any 800x600:openbox:0:screen 800x600:none:0:any
         1024x768:openbox:2:screen 1024x768:none:2:any 1280x720:openbox:0:screen 640x480:none:0:screen
         1024x768:openbox:4:frame)
fi
for tool in xvfb-run xdotool xwd xwininfo openbox; do
  command -v $tool >/dev/null || { echo "missing: $tool"; exit 1; }
done

trap 'rm -f /tmp/talvik_fullscreen_inner_$$.sh' EXIT
cat > /tmp/talvik_fullscreen_inner_$$.sh <<'EOF'
set -u
WORK=$1; WM=$2
cd "$WORK/game"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config" XDG_CACHE_HOME="$WORK/.cache" XDG_RUNTIME_DIR="$WORK"
unset SDL_VIDEODRIVER TALVIK_DETERMINISTIC PF_D3D9_FRAME_LOG
export SDL_AUDIODRIVER=dummy
if [ "$WM" = openbox ]; then
  openbox --config-file "$WORK/rc.xml" --startup "touch $WORK/wm_ready" > "$WORK/openbox.out" 2>&1 &
  for i in $(seq 1 100); do [ -f "$WORK/wm_ready" ] && break; sleep 0.1; done
  [ -f "$WORK/wm_ready" ] || { echo "openbox did not start"; exit 1; }
fi
./Talvik > "$WORK/talvik.out" 2>&1 &
pid=$!
win=""
# A sanitizer build on a loaded machine can take many seconds to show its window.
for i in $(seq 1 300); do
  win=$(xdotool search --name "Talv" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then echo "no window"; kill $pid; exit 1; fi
# The title: the screen is drawn on.
xwd -root -silent -out "$WORK/empty.xwd"
for i in $(seq 1 300); do
  sleep 0.1
  xwd -root -silent -out "$WORK/a.xwd"
  cmp -s "$WORK/empty.xwd" "$WORK/a.xwd" || break
done
sleep 1
xdotool windowfocus "$win" 2>/dev/null
press() { xdotool keydown "$1"; sleep 0.5; xdotool keyup "$1"; }
press z
# The difficulty choice holds still: wait until two dumps half a second apart are the same. The
# title moves on: while it does, Z was not seen (a slow frame) and is pressed again.
still=0
for i in $(seq 1 40); do
  sleep 0.5
  xwd -root -silent -out "$WORK/a.xwd"
  sleep 0.5
  xwd -root -silent -out "$WORK/b.xwd"
  if cmp -s "$WORK/a.xwd" "$WORK/b.xwd"; then still=1; break; fi
  [ $((i % 5)) = 0 ] && press z
done
[ $still = 1 ] || { echo "the picture never held still"; kill $pid; exit 1; }
for i in $(seq 1 150); do
  [ $((i % 50)) = 1 ] && press Print
  [ -s ScreenShot/0000.bmp ] && break
  sleep 0.1
done
sleep 0.3
xwd -root -silent -out "$WORK/root.xwd"
cmp -s "$WORK/b.xwd" "$WORK/root.xwd" || echo "the screen changed while the screenshot was taken"
xwininfo -id "$win" > "$WORK/window.txt"
press Escape
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running after Esc"; }
wait $pid 2>/dev/null
exit 0
EOF

status=0
for c in "${CASES[@]}"; do
  IFS=: read -r screen wm mode expect <<<"$c"
  echo "=== screen $screen, window manager $wm, screen mode $mode"
  WORK=$(mktemp -d /tmp/talvik_fullscreen_XXXXXX)
  mkdir -p "$WORK/game"
  cp -a "$RUN/." "$WORK/game/"
  rm -f "$WORK/game/ErrorLog.txt" "$WORK/game/LastPlay.rep" "$WORK/game"/ScreenShot/*.bmp
  mkdir -p "$WORK/game/ScreenShot"
  # The screen mode is byte 2 of the settings.
  printf "\\$(printf %03o "$mode")" | dd of="$WORK/game/Data/System/config.dat" bs=1 seek=2 conv=notrunc status=none
  # openbox with no key or mouse bindings: the game's keys are its own.
  cat > "$WORK/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
EOF
  if ! xvfb-run -a -s "-screen 0 ${screen}x24 -br" bash /tmp/talvik_fullscreen_inner_$$.sh "$WORK" "$wm"; then
    echo "FAILED: the run"; status=1; rm -rf "$WORK"; continue
  fi
  if [ ! -s "$WORK/game/ScreenShot/0000.bmp" ] || [ ! -s "$WORK/root.xwd" ]; then
    echo "FAILED: no screenshot or no screen dump"; status=1; rm -rf "$WORK"; continue
  fi
  x=$(awk '/Absolute upper-left X/ {print $NF}' "$WORK/window.txt")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' "$WORK/window.txt")
  w=$(awk '/Width:/ {print $NF}' "$WORK/window.txt")
  h=$(awk '/Height:/ {print $NF}' "$WORK/window.txt")
  echo "window ${w}x${h} at ${x},${y}"
  "$CMP" "$WORK/game/ScreenShot/0000.bmp" "$WORK/root.xwd" "$x" "$y" "$w" "$h" || { echo "FAILED: the screen does not show the frame"; status=1; }
  sw=${screen%x*}; sh=${screen#*x}
  case $expect in
    screen) [ "$x,$y,$w,$h" = "0,0,$sw,$sh" ] || { echo "FAILED: the window does not cover the screen"; status=1; } ;;
    frame) [ "${w}x${h}" = 640x480 ] || [ "${w}x${h}" = 320x240 ] || { echo "FAILED: the window is not the frame's size"; status=1; } ;;
  esac
  # LeakSanitizer's tracer sometimes crashes by itself at exit ("Tracer caught signal 11"): then the
  # leak check could not run, which is said but is no finding.
  findings=$(grep -v -E "Tracer caught signal|LeakSanitizer has encountered a fatal error|HINT: (For debugging|LeakSanitizer does not work)" \
    "$WORK/talvik.out" | grep -c -E "Sanitizer|runtime error")
  if [ "$findings" != 0 ]; then
    echo "FAILED: the sanitizers reported:"; grep -E -A12 "Sanitizer|runtime error" "$WORK/talvik.out" | head -60; status=1
  elif grep -q "LeakSanitizer has encountered a fatal error" "$WORK/talvik.out"; then
    echo "leak check could not run (LeakSanitizer's tracer crashed at exit)"
  fi
  if [ -f "$WORK/game/ErrorLog.txt" ]; then
    echo "--- ErrorLog.txt:"; cat "$WORK/game/ErrorLog.txt"
    grep -q "解像度" "$WORK/game/ErrorLog.txt" && { echo "FAILED: the display switch was logged"; status=1; }
  fi
  if [ -n "$OUT" ]; then
    mkdir -p "$OUT"
    name="${screen}_${wm}_mode${mode}"
    cp "$WORK/game/ScreenShot/0000.bmp" "$OUT/$name.bmp"
    cp "$WORK/root.xwd" "$OUT/$name.xwd"
  fi
  rm -rf "$WORK"
done
[ $status = 0 ] && echo "all cases passed"
exit $status
