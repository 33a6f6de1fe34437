#!/usr/bin/env bash
# How fast stage renders a scene against how long it plays: the demo scene at 1920x1080 and
# 60 fps with one sample a pixel and with four, and at 3840x2160 and 30 fps with one, each to
# an MP4 and to PNG frames. Interleaved rounds (every case once a round); prints each case's
# render time / animation duration per round and the median, and stage's peak memory (its
# own resident set, not ffmpeg's).
#   bench/render-speed.sh [STAGE] [ROUNDS] [SCENE]
# The animation's duration is its frame count at its own rate, as `stage check` says it.
# The outputs go to a folder under $TMPDIR, emptied after every render.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
rounds=${2:-3}
scene=${3:-$here/../examples/demo.scene}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench-data.sh"

# The cases: a name, then the render's options and output (frames/ a folder of PNG frames).
cases=(
    "1080p60 MP4|--size 1920x1080 --fps 60 --samples 1|out.mp4"
    "1080p60 PNG|--size 1920x1080 --fps 60 --samples 1|frames/"
    "1080p60 MP4 4 samples|--size 1920x1080 --fps 60 --samples 4|out.mp4"
    "1080p60 PNG 4 samples|--size 1920x1080 --fps 60 --samples 4|frames/"
    "2160p30 MP4|--size 3840x2160 --fps 30 --samples 1|out.mp4"
    "2160p30 PNG|--size 3840x2160 --fps 30 --samples 1|frames/"
)

# Seconds the scene plays: "N frames of WxH at F fps" from stage check, as N / F.
duration() { # SCENE
    "$stage" check "$1" | sed -n 's/.* \([0-9][0-9]*\) frames of .* at \([0-9][0-9]*\) fps.*/\1 \/ \2/p' | bc -l
}

# The peak memory stage's --verbose printed, in MB.
peak_mb() { sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' "$1" | tail -1; }

command -v ffmpeg >/dev/null || { echo "render-speed: needs ffmpeg for the MP4 cases (apt-get install ffmpeg)" >&2; exit 2; }
seconds_played=$(duration "$scene")
[ -n "$seconds_played" ] || { echo "render-speed: stage check did not give $scene's frame count" >&2; exit 1; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "== %s: plays %.3f s; render time / duration (below 1: faster than it plays)\n" "$scene" "$seconds_played"
declare -A ratios peaks # a case's figures, one a line
for ((r = 1; r <= rounds; ++r)); do
    echo "round $r:"
    for c in "${cases[@]}"; do
        IFS='|' read -r name options output <<< "$c"
        rm -rf "${work:?}/out.mp4" "$work/frames"
        # shellcheck disable=SC2086 # the options are words
        t=$(seconds_to "$work/log" "$stage" render "$scene" -o "$work/$output" $options --quiet --verbose)
        rm -rf "${work:?}/out.mp4" "$work/frames"
        ratio=$(ratio "$t" "$seconds_played")
        peak=$(peak_mb "$work/log")
        ratios[$name]+="$ratio"$'\n'
        peaks[$name]+="${peak:-0}"$'\n'
        printf "  %-22s %6.2f s, ratio %.2f, stage's peak memory %s MB\n" "$name" "$t" "$ratio" "${peak:-?}"
    done
done
echo "medians of $rounds rounds:"
for c in "${cases[@]}"; do
    name=${c%%|*}
    printf "  %-22s ratio %.2f, peak memory up to %s MB\n" "$name" \
        "$(printf '%s' "${ratios[$name]}" | median)" "$(printf '%s' "${peaks[$name]}" | sort -g | tail -1)"
done
echo "load now: $(cut -d' ' -f1-3 /proc/loadavg)"
