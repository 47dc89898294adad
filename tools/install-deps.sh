#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those that are missing
# (apt-get, as root or through sudo). The packages and the steps are those of
# tools/packages.list: demo (./demo), check (./check, the default), ci
# (.ci/run); a step takes the packages of the steps before it too. With
# package names as arguments, only those.
#
#   tools/install-deps.sh [--for demo|check|ci | PACKAGE...]
#   tools/install-deps.sh --list STEP     prints the packages of STEP
set -euo pipefail
list="$(dirname "$0")/packages.list"

# The packages of step $1, one a line.
packages_for() {
  local upto
  case "$1" in
    demo) upto=1 ;;
    check) upto=2 ;;
    ci) upto=3 ;;
    *) echo "install-deps.sh: unknown step [$1]; the steps are demo, check and ci" >&2; exit 2 ;;
  esac
  awk -v upto="$upto" '
    BEGIN { rank["demo"] = 1; rank["check"] = 2; rank["ci"] = 3 }
    /^[ \t]*(#|$)/ { next }
    !($2 in rank) { print "install-deps.sh: packages.list line " NR ": unknown step [" $2 "]" > "/dev/stderr"; exit 2 }
    rank[$2] <= upto { print $1 }' "$list"
}

case "${1:-}" in
  --list) packages_for "${2:-check}"; exit 0 ;;
  --for | "")
    step="${2:-check}"
    pkgs=$(packages_for "$step")
    # shellcheck disable=SC2086  # one package name a line
    set -- $pkgs
    ;;
esac
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: not a Debian system; make sure these are installed: $*" >&2
  exit 0
fi
need=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: missing packages: ${need[*]}; install them as root: apt-get install ${need[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "install-deps.sh: installing ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${need[@]}"
