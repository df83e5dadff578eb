# stats.sh: the figures that the benchmark scripts print. Source it from bash.

# stats FILE: "min median p99" of the numbers in FILE (nanoseconds), in microseconds.
stats() {
    sort -n "$1" | awk '{ v[NR] = $1 }
        END {
            if (NR == 0) { print "- - -"; exit }
            p99 = int(NR * 0.99 + 0.999999); if (p99 > NR) p99 = NR
            median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.1f %.1f %.1f\n", v[1] / 1000, median / 1000, v[p99] / 1000
        }'
}

# median_of FILE: the median of the numbers in FILE, to one decimal, or "-" when it holds none.
median_of() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.1f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio_of A B: A / B to two decimals, or "-" when either is missing or B is 0.
ratio_of() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f\n", a / b }'
}
