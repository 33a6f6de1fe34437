#!/bin/bash
# stage batch on a real Slurm cluster: a single-node cluster from Debian's packages is started
# in a temporary folder, an animation and a batch of templated scenes go through it, and what
# comes back is compared with single renders on this machine. A cluster that cannot start
# fails the test, with the reason.
#   slurm-test.sh STAGE
set -u
STAGE=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/cluster.sh"

WORK=$(mktemp -d /tmp/stage-slurm.XXXXXX)
failures=0
cleanup() {
    if [ "$failures" != 0 ]; then # the batches' logs say what went wrong on the nodes
        for log in "$WORK"/*/logs/*.log "$WORK"/*/*/logs/*.log; do
            [ -s "$log" ] && { echo "--- $log"; tail -n 15 "$log"; }
        done
    fi
    stop_cluster
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

check() { # check NAME COMMAND...: runs the check, counts a failure
    if "${@:2}"; then echo "ok: $1 (${SECONDS} s)"; else echo "FAILED: $1 (${SECONDS} s)"; failures=$((failures + 1)); fi
}

for program in ffmpeg ffprobe; do
    command -v $program >/dev/null || { echo "FAILED: the video checks need $program (apt-get install ffmpeg)"; exit 1; }
done
start_cluster "$WORK/cluster" || { echo "FAILED: the Slurm cluster did not start (see above)"; exit 1; }

cd "$WORK"
cp "$HERE/../../examples/wave.txt" .
# A small animation: a line revealed and a range glide, 6 s at 12 fps (73 frames).
cat >anim.scene <<'SCENE'
canvas 160x90
fps 12
duration 6s
background #FFFFFFFF
chart c
range c xmin=0 xmax=10 ymin=-1.5 ymax=1.5
show c
line w chart=c
load w file=wave.txt
clip w right=0
show w
at 0s
clip w right=1 over=4s
at 3s
range c xmin=2 xmax=8 ymin=-1.2 ymax=1.2 over=3s ease=smooth
SCENE
"$STAGE" render anim.scene -o single/ --quiet >/dev/null
"$STAGE" render anim.scene -o single.mp4 --quality 100 --quiet >/dev/null

same_frames() { # same_frames A B: the same files with the same bytes
    [ "$(ls "$1" | wc -l)" -gt 0 ] && diff -r "$1" "$2" >/dev/null
}
frame_hashes() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }'; }
frame_count() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

# Frames, through a batch folder whose name would break an unquoted command.
ODD="$WORK/odd dir 'q' \$(touch pwned); x"
check "frames from the cluster are a single render's bytes" \
    "$STAGE" batch submit anim.scene -o frames/ --dir "$ODD" --parts 4 --cpus 1 --wait
check "  ... frame for frame" same_frames single frames
check "  ... and no name in the batch's path ran as a command" test ! -e pwned -a ! -e "$WORK/odd dir 'q' pwned"

check "video segments joined on the cluster" \
    "$STAGE" batch submit anim.scene -o joined.mp4 --parts 3 --quality 100 --cpus 1 --wait
check "  ... with every frame once" test "$(frame_count joined.mp4)" = 73
check "  ... in order, the single render's frames" diff <(frame_hashes single.mp4) <(frame_hashes joined.mp4)

# Tasks stopped mid-way: part 0's task requeued by the scheduler, part 1's render killed.
cat anim.scene | sed 's/^canvas .*/canvas 1280x720/; s/^fps .*/fps 30/' >slow.scene
"$STAGE" render slow.scene -o slow-single/ --quiet >/dev/null
"$STAGE" batch submit slow.scene -o slow/ --parts 2 --cpus 1 --dir slow.batch --wait >submit.log 2>&1 &
submitter=$!
wait_running() { # wait_running PART: the pid in its .running note, once its render runs
    local note=slow.batch/parts/0000$1.running pid
    for _ in $(seq 600); do
        pid=$(cut -f2 "$note" 2>/dev/null)
        [ -n "$pid" ] && pgrep -P "$pid" >/dev/null && { echo "$pid"; return 0; }
        sleep 0.05
    done
    return 1
}
requeued=no killed=no
runner0=$(wait_running 0) && array=$(awk '$1 == "array" { print $2; exit }' slow.batch/slurm/jobs) &&
    scontrol requeue "${array}_0" && requeued=yes
runner1=$(wait_running 1) && kill -9 $(pgrep -P "$runner1") && killed=yes
wait $submitter
submitted=$?
cat submit.log
check "a task requeued by the scheduler mid-way" test $requeued = yes
check "  ... ran again" grep -q "Restarts=1" <(scontrol show job "${array}_0")
check "a render killed mid-way" test $killed = yes
check "  ... failed its part, and its task was submitted again" grep -q "signal 9" slow.batch/logs/task-*_1.log
check "  ... and the batch ended well" test $submitted = 0
check "  ... and the frames are still a single render's bytes" same_frames slow-single slow

# 50 charts from one template and a table, one command.
cat >poster.tmpl <<'SCENE'
canvas 120x80
fps 10
duration 1s
background #FFFFFFFF
chart c
title c text="{{station}}"
range c xmin=0 xmax=10 ymin={{low}} ymax=1.5
show c
line w chart=c
load w file=wave.txt
show w
SCENE
{ echo "station,low"; for i in $(seq 1 50); do echo "station-$i,-$((i % 5 + 1))"; done; } >stations.csv
check "50 templated scenes through the cluster in one command" \
    "$STAGE" batch submit poster.tmpl --table stations.csv -o 'posters/{{station}}.png' --per-task 5 --cpus 1 --wait
check "  ... give 50 posters" test "$(ls posters/*.png | wc -l)" = 50
sed 's/{{station}}/station-7/; s/{{low}}/-3/' poster.tmpl >one.scene
"$STAGE" render one.scene -o one.png --quiet >/dev/null
check "  ... each the render of its row's scene" cmp one.png posters/station-7.png
check "  ... and status says so" grep -q "50 done" <("$STAGE" batch status posters/batch)

# A scheduler that cannot be reached: a clear error, a non-zero exit.
stop_cluster
out=$(timeout 120 "$STAGE" batch submit anim.scene -o unreached/ --cpus 1 2>&1)
check "an unreachable scheduler is an error" test $? = 1
check "  ... that says so" grep -q "Slurm did not take the batch" <<<"$out"

echo "$failures failed"
[ "$failures" = 0 ]
