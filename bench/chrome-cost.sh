#!/usr/bin/env bash
# What stage's chart layer costs a frame: the benchmark's animation (5 lines of 2,000 points,
# a range glide, a reveal and a fade, 90 frames at 1280x720 to PNG) laid out in the frame,
# once bare and once with axes on both edges, gridlines, a title, a subtitle, a legend and a
# source line; interleaved rounds, the ratio of wall times (with / without) per round and
# the median.
#   bench/chrome-cost.sh [STAGE] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench-data.sh"

make_data "$work" 5 2000
bench_scene "$work/bare.scene" no
bench_scene "$work/chrome.scene" yes
echo "== the chart layer: 5 lines of 2,000 points, 90 frames at 1280x720 to PNG, with and without axes, title and legend"
ratios=()
for ((r = 1; r <= rounds; ++r)); do
    rm -rf "$work/f" && b=$(seconds "$stage" render "$work/bare.scene" -o "$work/f/" --quiet)
    rm -rf "$work/f" && c=$(seconds "$stage" render "$work/chrome.scene" -o "$work/f/" --quiet)
    ratio=$(echo "$c / $b" | bc -l)
    ratios+=("$ratio")
    printf '  round %d: without %.2f s, with %.2f s, ratio %.3f\n' "$r" "$b" "$c" "$ratio"
done
printf 'chart layer: median ratio with / without %.3f (%d rounds)\n' "$(printf '%s\n' "${ratios[@]}" | median)" "$rounds"
