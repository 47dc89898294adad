# The common start of the bench/*.sh timing scripts, sourced with their
# arguments [BUILD] [WORK]: sets src, build, torv, fecfg, repeat, limit and
# work, checks the binaries, enters the scratch folder; defines now_ns.
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
torv=$build/torv
fecfg=$build/fecfg
repeat=${REPEAT:-5}
limit=3
for f in "$torv" "$fecfg"; do
  [ -x "$f" ] || { echo "$(basename "$0"): $f is missing; build first" >&2; exit 2; }
done
if [ -n "${2:-}" ]; then
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
else
  work=$(mktemp -d "/tmp/torv_$(basename "$0" .sh)_XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

now_ns() { date +%s%N; }
