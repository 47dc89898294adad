#!/bin/bash
# Times the real torv binary on /killpassive and /checkkilled against the floor
# of the same work: torv's own /checkkilled with an empty database (it loads the
# configuration and changes nothing) plus a cp of the configuration file.
#
#   bench/area_removal.sh [BUILD] [WORK]
#
# BUILD is a CMake build folder holding torv and fecfg (a Release build
# gives the meaningful numbers), WORK a scratch folder (default: a new one in
# /tmp, removed afterwards). Sizes: FastEcho's own maximum of 4,096 areas and
# 1,024 nodes, and 16,000 areas to show the growth; half of the areas passive,
# and a database of 2,000 killed areas for /checkkilled. Each figure is the best
# of REPEAT runs (default 5). Exits 1 when a job takes more than 3 times its floor.
set -euo pipefail

source "$(dirname "$0")/bench_setup.sh" "$@"

# describe AREAS NODES MODE KILLED: a configuration with AREAS areas and NODES
# nodes, each node linked to 16 areas spread over the list. MODE "half": every
# second area passive; "first": the first KILLED areas passive; "none": none.
describe() {
  awk -v areas="$1" -v nodes="$2" -v mode="$3" -v killed="$4" 'BEGIN {
    printf "maxareas %d\nmaxnodes %d\nnetmail netmail\\\nsemaphore sem\\\n", areas, nodes
    print "aka 2:5020/9999 domain=fidonet"
    print "group A storage=jam path=base\\"
    for (n = 0; n < nodes; n++) {
      line = sprintf("node 2:5020/%d links=", n + 1)
      for (j = 0; j < 16; j++) line = line (j ? "," : "") sprintf("AREA.%05d", (n * 7 + j * 257) % areas)
      print line
    }
    for (a = 0; a < areas; a++) {
      passive = (mode == "half" && a % 2 == 1) || (mode == "first" && a < killed)
      printf "area AREA.%05d storage=jam group=A path=base\\area%05d%s\n", a, a, passive ? " passive" : ""
    }
  }'
}

cat >torv.ctl <<'EOF'
FastEchoConfig ./fastecho.cfg
TorvDataBase   ./torv.dat
DenyCreateTime 999999999
EOF

# best_ms SETUP COMMAND...: runs SETUP (untimed) then COMMAND, REPEAT times;
# prints the fastest COMMAND time in milliseconds (three decimals).
best_ms() {
  local setup=$1 best= t0 t1 d
  shift
  for ((r = 0; r < repeat; r++)); do
    eval "$setup"
    t0=$(now_ns)
    "$@" >/dev/null
    t1=$(now_ns)
    d=$((t1 - t0))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e6 }'
}

floor_run() { "$torv" /checkkilled; cp fastecho.cfg copy.cfg; }

verdict() {  # verdict JOB_MS FLOOR_MS
  awk -v j="$1" -v f="$2" -v l="$limit" 'BEGIN {
    r = j / f; printf "%6.2fx %s", r, (r <= l ? "ok" : "SLOW"); exit (r <= l ? 0 : 1) }'
}

status=0
printf '%-7s %-6s %-14s %12s %12s %s\n' areas nodes job job_ms floor_ms ratio
for size in 4096 16000; do
  nodes=1024
  killed=2000
  describe $size $nodes half 0 | "$fecfg" build --force - half.cfg
  describe $size $nodes none 0 | "$fecfg" build --force - none.cfg
  # The killed-area database: a run that removes the first 2,000 areas.
  describe $size $nodes first $killed | "$fecfg" build --force - fastecho.cfg
  rm -f torv.dat
  "$torv" /killpassive >/dev/null
  mv torv.dat killed.dat

  # The floor first and side by side with each job: same configuration size.
  floor=$(best_ms 'cp none.cfg fastecho.cfg; rm -f torv.dat' floor_run)
  job=$(best_ms 'cp half.cfg fastecho.cfg; rm -f torv.dat' "$torv" /killpassive)
  printf '%-7s %-6s %-14s %12s %12s ' $size $nodes /killpassive "$job" "$floor"
  verdict "$job" "$floor" || status=1
  echo
  job=$(best_ms 'cp none.cfg fastecho.cfg; cp killed.dat torv.dat' "$torv" /checkkilled)
  printf '%-7s %-6s %-14s %12s %12s ' $size $nodes /checkkilled "$job" "$floor"
  verdict "$job" "$floor" || status=1
  echo
done
exit $status
