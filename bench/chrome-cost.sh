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
paired_rounds "chart layer" without "$work/bare.scene" with "$work/chrome.scene"
