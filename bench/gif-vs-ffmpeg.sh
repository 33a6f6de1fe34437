#!/usr/bin/env bash
# stage's own GIF against ffmpeg's palette route for the same frames: a scene rendered by
# stage straight to a GIF, and rendered to PNG frames that ffmpeg turns into a GIF with one
# palette for the whole animation (palettegen, then paletteuse, which keeps every frame until
# the end). For each: wall time, file size and peak resident memory (from /usr/bin/time).
# stage's GIF time includes drawing the frames; the PNG frames' time is printed apart, so
# that ffmpeg's route is that plus ffmpeg's own.
# Scenes: the demo, and one chart whose line is revealed over 6 seconds (1280x720, 30 fps).
#   bench/gif-vs-ffmpeg.sh [STAGE] [SCENE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
shift || true
command -v ffmpeg >/dev/null || { echo "gif-vs-ffmpeg: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "gif-vs-ffmpeg: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() { # NAME OUTPUT COMMAND...: prints "NAME: S s, SIZE, PEAK MB"; sets $seconds
    local name=$1 out=$2
    shift 2
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r seconds kb < "$work/time"
    if [ -n "$out" ]; then
        printf '  %-34s %6.2f s  %9d bytes  %7.1f MB peak\n' "$name" "$seconds" "$(stat -c %s "$out")" "$(echo "$kb / 1024" | bc -l)"
    else
        printf '  %-34s %6.2f s  %9s        %7.1f MB peak\n' "$name" "$seconds" "" "$(echo "$kb / 1024" | bc -l)"
    fi
}

if [ $# -eq 0 ]; then
    awk 'BEGIN { for (i = 0; i <= 200; ++i) printf "%.3f\t%.4f\t2060C0FF\r\n", i * 0.05, sin(i * 0.05) }' > "$work/wave.txt"
    printf '%s\n' "canvas 1280x720" "fps 30" "duration 6s" "background #FFFFFFFF" "chart c" \
        "range c xmin=0 xmax=10 ymin=-1.2 ymax=1.2" "show c" "line l chart=c" "load l file=wave.txt" \
        "clip l right=0" "show l" "clip l right=1 over=6s" > "$work/reveal.scene"
    set -- "$here/../examples/demo.scene" "$work/reveal.scene"
fi

for scene in "$@"; do
    info=$("$stage" check "$scene")
    fps=$(sed -n 's/.* at \([0-9.]*\) fps.*/\1/p' <<< "$info")
    echo "== GIF of $(basename "$scene"): $(sed -n 's/.*: [0-9]* commands, //p' <<< "$info")"
    rm -rf "$work/frames"
    measure "stage -o x.gif" "$work/stage.gif" "$stage" render "$scene" -o "$work/stage.gif" --quiet
    stage_seconds=$seconds
    measure "stage -o frames/ (PNG)" "" "$stage" render "$scene" -o "$work/frames/" --quiet
    png_seconds=$seconds
    measure "ffmpeg palettegen+paletteuse" "$work/ffmpeg.gif" ffmpeg -v error -framerate "$fps" \
        -i "$work/frames/frame-%05d.png" -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" -y "$work/ffmpeg.gif"
    ffmpeg_seconds=$seconds
    printf '  time, ffmpeg route (PNG frames + ffmpeg) / stage: %.2f\n' \
        "$(echo "($png_seconds + $ffmpeg_seconds) / $stage_seconds" | bc -l)"
done
