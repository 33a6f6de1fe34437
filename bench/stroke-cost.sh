#!/usr/bin/env bash
# What wide lines cost a frame: the benchmark's animation (5 lines of 2,000 points, a range
# glide, a reveal and a fade, 90 frames at 1280x720 to PNG, without chrome) with its lines
# 1 pixel wide and 2 pixels wide; interleaved rounds, the ratio of wall times (2 / 1) per
# round and the median.
#   bench/stroke-cost.sh [STAGE] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench-data.sh"

make_data "$work" 5 2000
bench_scene "$work/thin.scene" no 1
bench_scene "$work/wide.scene" no 2
echo "== wide lines: 5 lines of 2,000 points, 90 frames at 1280x720 to PNG, 1 and 2 pixels wide"
paired_rounds "wide lines" "width 1" "$work/thin.scene" "width 2" "$work/wide.scene"
