#!/bin/bash
# Times the real torv binary on /scan against cat of the same message files to
# /dev/null, side by side in one run: a netmail directory of 20,000 *.msg files,
# a quarter of them AreaFix replies from two uplinks naming areas of a
# 4,096-area configuration, ten MatchStr patterns, five StopScanAfter texts and
# KillScannedMsg No.
#
#   bench/scan_bench.sh [BUILD] [WORK]
#
# BUILD is a CMake build folder holding torv and fecfg (a Release build
# gives the meaningful numbers), WORK a scratch folder (default: a new one in
# /tmp, removed afterwards). Each figure is the best of REPEAT runs (default 5),
# the two commands taking turns. Exits 1 when /scan takes more than 3 times as
# long as cat.
set -euo pipefail

command -v perl >/dev/null || { echo "scan_bench.sh: perl is needed for the generator" >&2; exit 2; }
source "$(dirname "$0")/bench_setup.sh" "$@"
messages=${MESSAGES:-20000}
areas=4096

# The configuration: the two uplinks and 62 downlinks, each linked to 64 areas.
awk -v areas=$areas 'BEGIN {
  printf "maxareas %d\nmaxnodes 1024\nnetmail netmail\\\nsemaphore sem\\\n", areas
  print "sysop 0 \"Sysop\""
  print "aka 2:5020/1 domain=fidonet"
  print "group A storage=jam path=base\\"
  for (n = 0; n < 64; n++) {
    addr = n < 2 ? 10 + n : 100 + n
    line = sprintf("node 2:5020/%d links=", addr)
    for (j = 0; j < 64; j++) line = line (j ? "," : "") sprintf("AREA.%05d", (n * 61 + j * 64) % areas)
    print line
  }
  for (a = 0; a < areas; a++) printf "area AREA.%05d storage=jam group=A path=base\\area%05d\n", a, a
}' | "$fecfg" build - fresh.cfg

perl "$src/bench/scan_bench_gen.pl" netmail "$messages" $areas

cat >torv.ctl <<'EOF2'
FastEchoConfig ./fastecho.cfg
TorvDataBase   ./torv.dat
LogName        ./torv.log
Log            Normal
FromAddr       2:5020/10
FromAddr       2:5020/11
FromName       AreaFix
KillScannedMsg No
MatchStr "^Area ([A-Z0-9.]+) is not available|\0"
MatchStr "^Echo ([A-Z0-9.]+) removed|\0"
MatchStr "^-([A-Z0-9.]+) : not linked|\0"
MatchStr "^Unknown area: ([A-Z0-9.]+)|\0"
MatchStr "^([A-Z0-9.]+) has been deleted|\0"
MatchStr "^Cannot link ([A-Z0-9.]+),|\0"
MatchStr "^Area ([A-Z0-9.]+) killed|\0"
MatchStr "^No such area ([A-Z0-9.]+)|\0"
MatchStr "^([A-Z0-9.]+) - no such area|\0"
MatchStr "^Dropped: ([A-Z0-9.]+)|\0"
StopScanAfter "Your current areas"
StopScanAfter "Help follows"
StopScanAfter "Original message"
StopScanAfter "Request processed"
StopScanAfter "Areafix help"
EOF2

ms() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e6 }'; }

scan_run() { cp fresh.cfg fastecho.cfg; rm -f torv.dat torv.log; }
best_scan= best_cat=
for ((r = 0; r < repeat; r++)); do
  scan_run
  t0=$(now_ns); "$torv" /scan >/dev/null; t1=$(now_ns)
  d=$((t1 - t0)); if [ -z "$best_scan" ] || [ "$d" -lt "$best_scan" ]; then best_scan=$d; fi
  t0=$(now_ns); find netmail -name '*.msg' -exec cat {} + >/dev/null; t1=$(now_ns)
  d=$((t1 - t0)); if [ -z "$best_cat" ] || [ "$d" -lt "$best_cat" ]; then best_cat=$d; fi
done

killed=$(grep -c ' removed;' torv.log || true)
printf '%-9s %-7s %-8s %12s %12s %s\n' messages areas killed scan_ms cat_ms ratio
printf '%-9s %-7s %-8s %12s %12s ' "$messages" $areas "$killed" "$(ms $best_scan)" "$(ms $best_cat)"
awk -v s="$best_scan" -v c="$best_cat" -v l=$limit 'BEGIN {
  r = s / c; printf "%6.2fx %s\n", r, (r <= l ? "ok" : "SLOW"); exit (r <= l ? 0 : 1) }'
