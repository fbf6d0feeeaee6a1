set terminal pngcairo size 1400,700 font ',10'
set output '/work/wt/speed/bench/results/throughput.png'
set style data histogram
set style histogram cluster gap 1
set style fill solid 0.8 border -1
set key outside right top vertical
set ylabel 'MB/s (log scale)'
set logscale y
set xtics rotate by -20
set grid ytics
set multiplot layout 1,2
set title 'Compression'
plot '/work/wt/speed/bench/results/throughput.dat' using 2:xtic(1) title 'brevox-lib', '' using 4 title 'bvx', '' using 6 title 'gzip -6', '' using 8 title 'libdeflate -6', '' using 10 title 'zstd -3', '' using 12 title 'lz4', '' using 14 title 'xz -6'
set title 'Decompression'
plot '/work/wt/speed/bench/results/throughput.dat' using 3:xtic(1) title 'brevox-lib', '' using 5 title 'bvx', '' using 7 title 'gzip -6', '' using 9 title 'libdeflate -6', '' using 11 title 'zstd -3', '' using 13 title 'lz4', '' using 15 title 'xz -6'
unset multiplot
