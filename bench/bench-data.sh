# Shared by the benchmark scripts (sourced): the generated point files, a timer, a ratio and a
# median.

colors=(4C9BE8 E8804C 5CB85C C94CE8 E8C94C) # as in animation.gp

# Point files: x from 0 to 2000, a wave a line in the line's colour, CR LF endings.
make_data() { # DIR LINES POINTS
    mkdir -p "$1"
    for ((l = 1; l <= $2; ++l)); do
        awk -v n="$3" -v l="$l" -v c="${colors[(l - 1) % 5]}FF" 'BEGIN { for (i = 0; i < n; ++i) {
            x = 2000 * i / (n - 1);
            printf "%.4f\t%.5f\t%s\r\n", x, sin(x / 90 + l) * (0.3 + 0.6 * ((l * 37) % 10) / 10), c } }' \
            > "$1/line$l.txt"
    done
}

seconds() { # COMMAND...: wall seconds of the command, its output dropped
    seconds_to /dev/null "$@"
}

seconds_to() { # LOG COMMAND...: wall seconds of the command, its output written to LOG
    local log=$1 start end
    shift
    start=$(date +%s.%N)
    "$@" > "$log" 2>&1 || { echo "bench: failed: $*" >&2; [ "$log" = /dev/null ] || cat "$log" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

ratio() { echo "$1 / $2" | bc -l; } # A B: A / B

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Interleaved rounds of two renders to PNG frames, each round's ratio of wall times (B / A)
# and their median; uses $stage, $work and $rounds.
#   paired_rounds WHAT NAME_A SCENE_A NAME_B SCENE_B
paired_rounds() {
    local what=$1 name_a=$2 scene_a=$3 name_b=$4 scene_b=$5 r a b q ratios=()
    for ((r = 1; r <= rounds; ++r)); do
        rm -rf "$work/f" && a=$(seconds "$stage" render "$scene_a" -o "$work/f/" --quiet)
        rm -rf "$work/f" && b=$(seconds "$stage" render "$scene_b" -o "$work/f/" --quiet)
        q=$(ratio "$b" "$a")
        ratios+=("$q")
        printf '  round %d: %s %.2f s, %s %.2f s, ratio %.3f\n' "$r" "$name_a" "$a" "$name_b" "$b" "$q"
    done
    printf '%s: median ratio %s / %s %.3f (%d rounds)\n' "$what" "$name_b" "$name_a" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$rounds"
}

# The benchmark's animation laid out in the frame: 5 lines of 2,000 points, a range glide, a
# reveal and a fade, 90 frames at 1280x720; with or without the chart layer's chrome, and its
# lines WIDTH pixels wide (1 when not given).
bench_scene() { # FILE CHROME(yes|no) [WIDTH]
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
            echo "line l$l chart=c width=${3:-1}"; echo "load l$l file=line$l.txt"; echo "clip l$l right=0"; echo "show l$l"
        done
        echo "at 0s"
        echo "range c xmin=0 xmax=2000 ymin=-1.5 ymax=1.5 over=2967ms ease=smooth"
        for ((l = 1; l <= 5; ++l)); do echo "clip l$l right=1 over=2967ms ease=smooth"; done
        echo "alpha l5 value=0 over=2967ms ease=smooth"
    } > "$1"
}
