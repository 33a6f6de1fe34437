#!/usr/bin/env bash
# The split of one render into parts run as parallel local processes (stage batch local)
# against one process (stage render), on the same scene and output, in interleaved rounds.
# Prints each round's wall times and the ratio one process / split (above 1: the split is
# faster), then the medians; the frames are checked to be the same bytes.
#   bench/batch-split.sh [STAGE] [ROUNDS] [SCENE] [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
rounds=${2:-5}
scene=${3:-$here/../examples/demo.scene}
jobs=${4:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # COMMAND...: its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $scene, PNG frames, $jobs processes"
ratios=() singles=() splits=()
for round in $(seq "$rounds"); do
    rm -rf "$work"/*
    single=$(seconds "$stage" render "$scene" -o "$work/single/" --quiet)
    split=$(seconds "$stage" batch local "$scene" -o "$work/split/" --dir "$work/split.batch" --jobs "$jobs" --quiet)
    diff -r "$work/single" "$work/split" >/dev/null || { echo "batch-split: the split's frames differ" >&2; exit 1; }
    ratio=$(echo "$single / $split" | bc -l)
    printf 'round %d: one process %.2f s, split %.2f s: %.2f\n' "$round" "$single" "$split" "$ratio"
    ratios+=("$ratio") singles+=("$single") splits+=("$split")
done
printf 'median: one process %.2f s, split %.2f s, one process / split %.2f\n' \
    "$(printf '%s\n' "${singles[@]}" | median)" "$(printf '%s\n' "${splits[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
