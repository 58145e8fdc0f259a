# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Frames per second against window pixels, log-log, one line per program
# and driver, from the benchmark's sweep (plendix-bench --plot-data):
#   gnuplot -e "data='SWEEP'; out='OUT.png'" bench/sizes.gp
# Each line of the data, separated by tabs: driver, program, pixels, frames
# per second.
set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set output out
set title "Frames per second by window size (Xvfb, Mesa's software drivers)"
set xlabel "window pixels (square window, side shown)"
set ylabel "frames per second"
set logscale xy 2
set xtics ("256²" 65536, "512²" 262144, "1024²" 1048576, "2048²" 4194304)
set mytics 10
set grid xtics ytics mytics
set key outside right top
set style line 1 lc rgb "#c0392b" lw 2 pt 7 ps 1.2
set style line 2 lc rgb "#2c3e50" lw 2 pt 5 ps 1.2
set style line 3 lc rgb "#27ae60" lw 2 pt 9 ps 1.2
set style line 4 lc rgb "#c0392b" lw 2 pt 6 ps 1.2 dt 2
set style line 5 lc rgb "#2c3e50" lw 2 pt 4 ps 1.2 dt 2
set style line 6 lc rgb "#27ae60" lw 2 pt 8 ps 1.2 dt 2
select(d, p) = sprintf("< awk -F '\t' '$1 == \"%s\" && $2 == \"%s\" { print $3, $4 }' '%s'", d, p, data)
plot select("llvmpipe", "plendix") using 1:2 with linespoints ls 1 title "plendix, llvmpipe", \
     select("llvmpipe", "bare loop") using 1:2 with linespoints ls 2 title "bare loop, llvmpipe", \
     select("llvmpipe", "glxgears") using 1:2 with linespoints ls 3 title "glxgears, llvmpipe", \
     select("softpipe", "plendix") using 1:2 with linespoints ls 4 title "plendix, softpipe", \
     select("softpipe", "bare loop") using 1:2 with linespoints ls 5 title "bare loop, softpipe", \
     select("softpipe", "glxgears") using 1:2 with linespoints ls 6 title "glxgears, softpipe"
