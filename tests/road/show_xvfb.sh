#!/bin/bash
# The Show under a virtual X display with real keyboard input: a new user starts Talvik from a fresh
# copy of the run folder, looks at the title, chooses Normal, plays, opens the continue screen (F1),
# refuses it, sees the ranking, is back on the title, starts a second game, presses Esc and is on the
# title again, then leaves with Esc. Screenshots go through the game's own Print Screen path
# (ScreenShot\NNNN.bmp through the renderer) and are copied out as PNG files.
#
#   bash tests/road/show_xvfb.sh [run folder] [output folder]
#
# Needs xvfb-run and xdotool. Runs about a minute (the game runs on real time here).
# The ending and the name entry come from the road test's GL case (ROAD_TESTS, default the build's).
set -u
RUN=$(cd "${1:-build/run}" && pwd) || { echo "no run folder: ${1:-build/run}"; exit 1; }
OUT=$(mkdir -p "${2:-$RUN/../show}" && cd "${2:-$RUN/../show}" && pwd)
WORK=$(mktemp -d /tmp/talvik_show_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -a "$RUN/." "$WORK/"
rm -rf "$WORK/shots"; rm -f "$WORK/ErrorLog.txt" "$WORK/LastPlay.rep" "$WORK"/ScreenShot/*.bmp
mkdir -p "$WORK/ScreenShot"

cat > "$WORK/inner.sh" <<'EOF'
set -u
cd "$1"
unset SDL_VIDEODRIVER TALVIK_DETERMINISTIC PF_D3D9_DEVICE
export SDL_AUDIODRIVER=dummy
./Talvik > talvik.out 2>&1 &
pid=$!
win=""
for i in $(seq 1 100); do
  win=$(xdotool search --name "Talv" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then echo "no window"; kill $pid; exit 1; fi
xdotool windowfocus "$win" 2>/dev/null
step() { echo "$(date +%T) $*"; }
# Keys are held long enough for a slow frame (software GL) to see them down.
shot() {
  step "screenshot: $1"
  xdotool keydown Print; sleep 0.4; xdotool keyup Print; sleep 0.3
  f=$(ls ScreenShot/*.bmp 2>/dev/null | head -1)
  if [ -n "$f" ]; then mkdir -p shots; mv "$f" "shots/$1.bmp"; else echo "no screenshot for $1"; fi
}
press() { xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"; sleep 0.25; }
sleep 3;    shot title
press z;    sleep 0.5; shot difficulty
press Down; sleep 0.3; press Up; sleep 0.5; shot difficulty_normal
press z;    step "play (Normal)"
sleep 10   # the opening flight
xdotool keydown z keydown Right; sleep 1.2; xdotool keyup Right keydown Left; sleep 1.5
shot play
xdotool keyup Left keyup z
xdotool keydown F1; sleep 0.2; xdotool keyup F1; sleep 1.5
shot continue
press Down; sleep 0.8; press z; sleep 5
shot ranking
press z;    sleep 2; step "title again"
press z;    sleep 0.3; press z; step "second game"; sleep 6
shot play2
press Escape; sleep 2
shot title_after_esc
press Escape
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "still running after Esc on the title"; kill $pid; exit 1; fi
wait $pid; echo "exit code $?"
EOF
xvfb-run -a -s "-screen 0 1024x768x24" bash "$WORK/inner.sh" "$WORK"
status=$?

# BMP (32 or 24 bit, bottom-up) to PNG, without outside tools.
cat > "$WORK/bmp2png.py" <<'EOF'
import os, struct, sys, zlib
src, out = sys.argv[1], sys.argv[2]
files = sorted(f for f in os.listdir(src) if f.lower().endswith(".bmp"))
for f in files:
    b = open(os.path.join(src, f), "rb").read()
    off, w, h, bpp = struct.unpack_from("<I", b, 10)[0], *struct.unpack_from("<iiHH", b, 18)[:2], struct.unpack_from("<H", b, 28)[0]
    bp = bpp // 8; stride = (w * bp + 3) & ~3; rows = []
    for y in range(abs(h)):
        sy = abs(h) - 1 - y if h > 0 else y
        r = b[off + sy * stride: off + sy * stride + w * bp]
        rows.append(b"\0" + b"".join(bytes((r[x*bp+2], r[x*bp+1], r[x*bp])) for x in range(w)))
    def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, abs(h), 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    name = f[:-4] + ".png"
    open(os.path.join(out, name), "wb").write(png)
    print("screenshot", os.path.join(out, name))
EOF
python3 "$WORK/bmp2png.py" "$WORK/shots" "$OUT"
# The ending and the name entry cannot be reached by hand in a short show: the road test's GL case
# runs the game's own scenes to them (a cleared stage set by the test) and takes the same screenshots.
ROAD=${ROAD_TESTS:-$RUN/../tests/road/road_tests}
if [ -x "$ROAD" ]; then
  mkdir -p "$WORK/road" && (cd "$WORK/road" && TALVIK_RUN_DIR="$RUN" "$ROAD" --gtest_also_run_disabled_tests \
      --gtest_filter='*DISABLED_ShowEndingAndNameEntryOnTheGLDevice' > road.out 2>&1) || { echo "ending show failed"; status=1; }
  python3 "$WORK/bmp2png.py" "$WORK/road/show" "$OUT"
fi
cp "$WORK/ErrorLog.txt" "$OUT/ErrorLog.txt" 2>/dev/null
[ -f "$WORK/LastPlay.rep" ] && echo "LastPlay.rep: $(stat -c %s "$WORK/LastPlay.rep") bytes" || { echo "no LastPlay.rep"; status=1; }
exit $status
