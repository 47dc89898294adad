#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are
# missing (apt-get, as root or through sudo). With package names as arguments,
# only those.
#
#   tools/install-deps.sh [PACKAGE...]
set -euo pipefail

if [ $# -eq 0 ]; then
  # The build, the tests (crashmail as a peer, mandoc for the manual pages'
  # lint, dpkg-dev for the package), the benchmarks (PCRE2 as a yardstick).
  set -- g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libpcre2-dev libre2-dev crashmail dpkg-dev mandoc
fi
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
