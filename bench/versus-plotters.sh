#!/usr/bin/env bash
# Renders the same animation with stage, with gnuplot (pngcairo) and with matplotlib (Agg) end
# to end, several interleaved rounds, and prints the ratios of wall times gnuplot / stage and
# matplotlib / stage per round and their medians. Cases: 5 lines of 2,000 points, 5 of 200,000
# and 100 of 10,000, each as 90 PNG frames at 1280x720; the first case also as an animated
# WebP and an MP4 (when ffmpeg is there), compared with stage's own PNG frames.
#   bench/versus-plotters.sh [STAGE] [ROUNDS] [ROUNDS_OF_THE_LARGER_CASES]
# ROUNDS_OF_THE_LARGER_CASES 0 races the first case only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../build/stage}
rounds=${2:-7}
large_rounds=${3:-$rounds} # gnuplot takes over a minute a round on the two larger cases
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v gnuplot >/dev/null || { echo "versus-plotters: needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 2; }
# (pyplot's first import on a machine builds matplotlib's font cache: not in the first round)
MPLBACKEND=Agg /usr/bin/python3 -c 'import matplotlib.pyplot' >/dev/null 2>&1 ||
    { echo "versus-plotters: needs matplotlib (apt-get install python3-matplotlib)" >&2; exit 2; }

source "$here/bench-data.sh"

# The stage scene of the same animation.
make_scene() { # DIR LINES
    {
        echo "canvas 1280x720"; echo "fps 30"; echo "duration 2967ms"; echo "background #FFFFFFFF" # 90 frames, 0 to 89
        echo "camera main slot=0"; echo "look main eye=0,0,-2.45 at=0,0,0 fov=45"
        echo "chart c"; echo "style c axes=yes background=#FFFFFFFF"
        echo "axes c width=0.004 xcolor=#000000FF ycolor=#000000FF xstep=200 ystep=0.5 x=below y=left"
        echo "font c size=0.04 face=Arial"
        echo "range c xmin=0 xmax=1000 ymin=-1.5 ymax=1.5"
        echo "move c top=0.85 left=-1.5 width=3.1 height=1.75"
        echo "show c"
        for ((l = 1; l <= $2; ++l)); do
            echo "line l$l chart=c"; echo "load l$l file=line$l.txt"
            echo "clip l$l right=0"; echo "show l$l"
        done
        echo "at 0s"
        echo "range c xmin=0 xmax=2000 ymin=-1.5 ymax=1.5 over=2967ms ease=smooth"
        for ((l = 1; l <= $2; ++l)); do echo "clip l$l right=1 over=2967ms ease=smooth"; done
        echo "alpha l$2 value=0 over=2967ms ease=smooth"
    } > "$1/bench.scene"
}

# stage with its defaults (one sample a pixel, antialiased lines), and with 4 samples a pixel.
race() { # NAME LINES POINTS ROUNDS
    local dir=$work/$1 gr=() mr=() gr4=() mr4=() g m s s4 n=${4:-$rounds}
    make_data "$dir" "$2" "$3"
    make_scene "$dir" "$2"
    echo "== $1: $2 lines of $3 points, 90 frames at 1280x720 to PNG"
    for ((r = 1; r <= n; ++r)); do
        rm -rf "$dir/g" "$dir/m" "$dir/s" && mkdir -p "$dir/g" "$dir/m" "$dir/s"
        g=$(seconds gnuplot -e "dir='$dir'; lines=$2; points=$3; out='$dir/g/'" "$here/animation.gp")
        m=$(seconds "$here/versus-matplotlib" "$dir" "$2" "$dir/m")
        s=$(seconds "$stage" render "$dir/bench.scene" -o "$dir/s/" --quiet)
        s4=$(seconds "$stage" render "$dir/bench.scene" -o "$dir/s/" --quiet --samples 4)
        gr+=("$(ratio "$g" "$s")") mr+=("$(ratio "$m" "$s")")
        gr4+=("$(ratio "$g" "$s4")") mr4+=("$(ratio "$m" "$s4")")
        printf "round %d: gnuplot %.2f s, matplotlib %.2f s, stage %.2f s, stage --samples 4 %.2f s;" \
            "$r" "$g" "$m" "$s" "$s4"
        printf " gnuplot / stage %.2f, matplotlib / stage %.2f (with --samples 4: %.2f, %.2f)\n" \
            "${gr[-1]}" "${mr[-1]}" "${gr4[-1]}" "${mr4[-1]}"
    done
    printf "median ratio gnuplot / stage: %.2f; matplotlib / stage: %.2f (with --samples 4: %.2f, %.2f)\n" \
        "$(printf '%s\n' "${gr[@]}" | median)" "$(printf '%s\n' "${mr[@]}" | median)" \
        "$(printf '%s\n' "${gr4[@]}" | median)" "$(printf '%s\n' "${mr4[@]}" | median)"
    "$stage" render "$dir/bench.scene" -o "$dir/s/" --quiet --verbose | sed 's/^/  stage: /'
    echo "  load now: $(cut -d' ' -f1-3 /proc/loadavg)"
}

outputs() { # the first case to WebP and MP4 against stage's PNG frames
    local dir=$work/light png webp mp4 wr=() mr=()
    for ((r = 1; r <= rounds; ++r)); do
        rm -rf "$dir/s" && mkdir -p "$dir/s"
        png=$(seconds "$stage" render "$dir/bench.scene" -o "$dir/s/" --quiet)
        webp=$(seconds "$stage" render "$dir/bench.scene" -o "$dir/a.webp" --quiet)
        wr+=("$(ratio "$webp" "$png")")
        if command -v ffmpeg >/dev/null; then
            mp4=$(seconds "$stage" render "$dir/bench.scene" -o "$dir/a.mp4" --quiet)
            mr+=("$(ratio "$mp4" "$png")")
        fi
        printf "round %d: PNG frames %.2f s, WebP %.2f s%s\n" "$r" "$png" "$webp" "${mp4:+$(printf ", MP4 %.2f s" "$mp4")}"
    done
    printf "median WebP / PNG frames: %.2f\n" "$(printf '%s\n' "${wr[@]}" | median)"
    [ ${#mr[@]} -gt 0 ] && printf "median MP4 / PNG frames: %.2f\n" "$(printf '%s\n' "${mr[@]}" | median)"
    return 0
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
race light 5 2000
outputs
if [ "$large_rounds" -gt 0 ]; then
    race long 5 200000 "$large_rounds"
    race many 100 10000 "$large_rounds"
fi
