# The bench animation drawn by gnuplot, frame by frame to numbered PNG files, for
# versus-plotters.sh: the x range glides from 0..1000 to 0..2000, every line is revealed from
# the left (the growing-line idiom: plot the first n points) and the last line fades in, all
# along smoothstep. Called with -e "dir='DATA'; lines=N; points=M; out='FOLDER/'".
set terminal pngcairo size 1280,720 background rgb "white"
set border 3
set xtics nomirror
set ytics nomirror
set yrange [-1.5:1.5]
unset key
colors = "#4C9BE8 #E8804C #5CB85C #C94CE8 #E8C94C"
frames = 90
do for [i = 0:frames - 1] {
    t = i / (frames - 1.0)
    s = t * t * (3 - 2 * t)
    set xrange [0:1000 + 1000 * s]
    n = int(points * s)
    alpha = int(255 * (1 - s))
    set output sprintf("%sframe-%05d.png", out, i)
    if (n < 1) {
        plot NaN notitle
    } else {
        plot for [l = 1:lines] sprintf("%s/line%d.txt", dir, l) every ::0::n-1 using 1:2 with lines \
            lc rgb (l == lines ? sprintf("#%02X%s", alpha, word(colors, (l - 1) % 5 + 1)[2:7]) : word(colors, (l - 1) % 5 + 1))
    }
}
