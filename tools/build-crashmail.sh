#!/usr/bin/env bash
# Test setup: builds Debian's crashmail source package with unsigned char (the
# packaged binary decodes JAM headers through signed char) into a cache folder.
# Usage: build-crashmail.sh [OUTDIR]; OUTDIR defaults to $TORV_BUILD_DIR/crashmail-unsigned.
# Prints the path of the built crashmail binary; exits non-zero when it cannot be built.
set -euo pipefail

out="${1:-${TORV_BUILD_DIR:-$PWD}/crashmail-unsigned}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
bin="$out/crashmail"
# Tests may ask for the build at the same time: one builds, the others wait.
exec 9>"$out.lock"
flock 9
if [ -x "$bin" ]; then
  echo "$bin"
  exit 0
fi
# A failed build is not tried again in this build tree (remove the mark to retry).
if [ -f "$out.failed" ]; then
  echo "build-crashmail: an earlier build failed (see $out.failed; remove it to try again)" >&2
  exit 1
fi
trap 'if [ ! -x "$bin" ]; then cat "$work"/*.log >"$out.failed" 2>/dev/null || touch "$out.failed"; fi' EXIT
work="$out/work"
rm -rf "$work"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"

# A deb-src entry made from the machine's own Debian source list, kept in a
# private apt state so that the system's lists are left alone.
found=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -qi '^URIs:.*debian' "$f" || continue
  sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
  found=1
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  grep -E '^deb[[:space:]].*debian' "$f" | sed -e 's/^deb[[:space:]]/deb-src /' >>"$work/sources.list.d/torv-src.list" || true
done
[ -s "$work/sources.list.d/torv-src.list" ] && found=1
if [ "$found" = 0 ]; then
  echo "build-crashmail: no Debian source list found on this machine" >&2
  exit 1
fi

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update >"$work/apt-update.log" 2>&1 || {
  echo "build-crashmail: apt-get update failed (see $work/apt-update.log)" >&2
  exit 1
}
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source crashmail >"$work/apt-source.log" 2>&1) || {
  echo "build-crashmail: apt-get source crashmail failed (see $work/apt-source.log)" >&2
  exit 1
}
srcdir="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'crashmail*' | head -n 1)"
if [ -z "$srcdir" ]; then
  echo "build-crashmail: no unpacked source found" >&2
  exit 1
fi
(cd "$srcdir" && make linux CFLAGS="-O2 -funsigned-char -fcommon" >"$work/make.log" 2>&1) || {
  echo "build-crashmail: make linux failed (see $work/make.log)" >&2
  exit 1
}
built="$(find "$srcdir" -type f -name crashmail -perm -u+x | head -n 1)"
if [ -z "$built" ]; then
  echo "build-crashmail: make linux produced no crashmail binary" >&2
  exit 1
fi
cp "$built" "$bin"
echo "$bin"
