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

make_scene() { # FILE CHROME(yes|no)
    {
        echo "canvas 1280x720"; echo "fps 30"; echo "duration 2967ms"; echo "background #FFFFFFFF"
        echo "chart c"
        echo "range c xmin=0 xmax=1000 ymin=-1.5 ymax=1.5"
        if [ "$2" = yes ]; then
            echo 'title c text="Five waves" subtitle="Generated, 2,000 points each" source="Source: bench/bench-data.sh"'
            echo 'xaxis c at=both grid=yes title=Sample'; echo 'yaxis c at=both grid=yes title=Amplitude'
            echo 'legend c at=top-right'
        else
            echo "xaxis c at=none"; echo "yaxis c at=none"; echo "legend c at=none"
        fi
        echo "show c"
        for ((l = 1; l <= 5; ++l)); do
            echo "line l$l chart=c"; echo "load l$l file=line$l.txt"; echo "clip l$l right=0"; echo "show l$l"
        done
        echo "at 0s"
        echo "range c xmin=0 xmax=2000 ymin=-1.5 ymax=1.5 over=2967ms ease=smooth"
        for ((l = 1; l <= 5; ++l)); do echo "clip l$l right=1 over=2967ms ease=smooth"; done
        echo "alpha l5 value=0 over=2967ms ease=smooth"
    } > "$1"
}

make_data "$work" 5 2000
make_scene "$work/bare.scene" no
make_scene "$work/chrome.scene" yes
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
