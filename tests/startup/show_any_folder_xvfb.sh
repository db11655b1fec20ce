#!/bin/bash
# A new user's first try under a virtual X display with real keyboard input: the game is started as
# "<folder>/Talvik" from another folder (as ./build/run/Talvik from the repository's root), shows its
# title, starts a game on Z, Z, plays a few seconds, leaves it with Esc and quits with Esc on the
# title. Then: the screenshots, ErrorLog.txt and LastPlay.rep are in the game's folder, nothing in the
# folder it was started from, and the terminal got the log's lines.
#
#   bash tests/startup/show_any_folder_xvfb.sh [run folder] [output folder]
#
# Needs xvfb-run and xdotool. Runs about half a minute (the game runs on real time here).
set -u
RUN=$(cd "${1:-build/run}" && pwd) || { echo "no run folder: ${1:-build/run}"; exit 1; }
OUT=$(mkdir -p "${2:-$RUN/../show_any_folder}" && cd "${2:-$RUN/../show_any_folder}" && pwd)
WORK=$(mktemp -d /tmp/talvik_anyfolder_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/game" "$WORK/elsewhere"
cp -a "$RUN/." "$WORK/game/"
rm -f "$WORK/game/ErrorLog.txt" "$WORK/game/LastPlay.rep" "$WORK/game"/ScreenShot/*.bmp
mkdir -p "$WORK/game/ScreenShot"

cat > "$WORK/inner.sh" <<'EOF'
set -u
cd "$1/elsewhere"
unset SDL_VIDEODRIVER TALVIK_DETERMINISTIC PF_D3D9_DEVICE
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$1"
../game/Talvik > ../talvik.out 2> ../talvik.err &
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
press() { xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"; sleep 0.25; }
shot() { step "screenshot: $1"; xdotool keydown Print; sleep 0.4; xdotool keyup Print; sleep 0.3; }
sleep 3;    shot title
press z;    sleep 0.5
press z;    step "play (Normal)"
sleep 8
xdotool keydown z; sleep 1.5; xdotool keyup z
shot play
kill -0 $pid 2>/dev/null && step "still running in the game" || step "the game ended"
press Escape; sleep 2
shot title_again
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
for f in sorted(f for f in os.listdir(src) if f.lower().endswith(".bmp")):
    b = open(os.path.join(src, f), "rb").read()
    off = struct.unpack_from("<I", b, 10)[0]
    w, h = struct.unpack_from("<ii", b, 18)
    bp = struct.unpack_from("<H", b, 28)[0] // 8; stride = (w * bp + 3) & ~3; rows = []
    for y in range(abs(h)):
        sy = abs(h) - 1 - y if h > 0 else y
        r = b[off + sy * stride: off + sy * stride + w * bp]
        rows.append(b"\0" + b"".join(bytes((r[x*bp+2], r[x*bp+1], r[x*bp])) for x in range(w)))
    def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, abs(h), 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    open(os.path.join(out, f[:-4] + ".png"), "wb").write(png)
    print("screenshot", os.path.join(out, f[:-4] + ".png"))
EOF
python3 "$WORK/bmp2png.py" "$WORK/game/ScreenShot" "$OUT"
echo "--- the folder it was started from holds: $(ls -A "$WORK/elsewhere" | tr '\n' ' ')"
[ -z "$(ls -A "$WORK/elsewhere")" ] || status=1
[ -f "$WORK/game/LastPlay.rep" ] && echo "LastPlay.rep in the game's folder: $(stat -c %s "$WORK/game/LastPlay.rep") bytes" || { echo "no LastPlay.rep in the game's folder"; status=1; }
[ -f "$WORK/game/ErrorLog.txt" ] && { echo "--- ErrorLog.txt in the game's folder:"; cat "$WORK/game/ErrorLog.txt"; } || { echo "no ErrorLog.txt in the game's folder"; status=1; }
echo "--- the terminal (stderr):"; cat "$WORK/talvik.err"
cp "$WORK/game/ErrorLog.txt" "$WORK/talvik.err" "$OUT/" 2>/dev/null
exit $status
