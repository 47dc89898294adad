#!/bin/sh
# Builds a small FidoNet tree (fastecho.cfg with links, groups and areas of every
# storage kind, some passive; torv.ctl) in a folder of your choice and runs
# "torv /killpassive /checkkilled" on it: first as a dry run (a preview that
# changes nothing), then for real, and once more after FastEcho has re-created
# one of the removed areas from incoming echomail. Last, fecfg shows the
# fastecho.cfg left as text.
#
#   examples/demo/run.sh [TREE] [BUILD]
#
# TREE defaults to ./torv-demo, BUILD (the CMake build folder holding torv, fecfg
# and tools/mkfecfg) to ./build of the source tree.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${1:-torv-demo}
build=${2:-$src/build}

torv=$build/torv
fecfg=$build/fecfg
mkfecfg=$build/tools/mkfecfg
for f in "$torv" "$fecfg" "$mkfecfg"; do
  if [ ! -x "$f" ]; then
    echo "run.sh: $f is missing; build first: cmake -S $src -B $build && cmake --build $build -j" >&2
    exit 2
  fi
done

# A folder we made before is rebuilt; any other non-empty folder is left alone.
if [ -d "$tree" ] && [ -n "$(ls -A "$tree")" ] && [ ! -f "$tree/.torv-demo" ]; then
  echo "run.sh: $tree exists and is not a demo tree; name an empty or new folder" >&2
  exit 2
fi
mkdir -p "$tree"
tree=$(cd "$tree" && pwd)
cd "$tree"
rm -rf fastecho.cfg torv.ctl torv.dat torv.log sem netmail msgbase
touch .torv-demo
mkdir -p sem netmail msgbase/msg/ru.fidonet.today msgbase/squish msgbase/jam

# The FastEcho configuration, "first" as the sysop left it, "again" after the
# first run and FastEcho's re-creation of a killed area. Paths are relative:
# torv runs in this folder. Group A is the backbone, group B local areas,
# group C a feed the sysop keeps whatever FastEcho thinks of it.
describe() {
  cat <<'END'
netmail netmail\
semaphore sem\
sysop 0 "Demo Sysop"
aka 2:5020/9999 domain=fidonet
aka 2:5020/9999.1
group A storage=jam path=msgbase\jam\ nodes=0,1
group B storage=squish path=msgbase\squish\
group C storage=msg path=msgbase\msg\
node 2:5020/1 name="Uplink Hub" password=SECRET links=RU.FIDONET.TODAY,RU.LINUX,RU.HUDSON,SU.GENERAL,CC.FEED
node 2:5020/2 name="Down Link" password=DOWN links=RU.LINUX,SU.GENERAL
node 2:5020/3.7 name="Point Seven" password=POINT links=RU.LINUX
area RU.FIDONET.TODAY storage=msg group=A path=msgbase\msg\ru.fidonet.today desc="What happens in FidoNet today"
area RU.LINUX storage=jam group=A path=msgbase\jam\ru.linux desc="Linux in Russian"
END
  if [ "$1" = first ]; then
    cat <<'END'
area RU.OLD.PASSIVE storage=jam group=A passive path=msgbase\jam\ru.old.passive desc="Nobody reads this any more"
area RU.ANCIENT storage=squish group=A passive path=msgbase\squish\ru.ancient desc="Ancient history"
END
  else
    echo 'area Ru.Old.Passive storage=jam group=A path=msgbase\jam\ru.old.passive desc="Re-created by FastEcho"'
  fi
  cat <<'END'
area RU.HUDSON storage=hudson group=A desc="A Hudson base area"
area SU.GENERAL storage=passthrough group=A desc="Passed through to the downlinks"
area LOCAL.CHAT storage=squish group=B path=msgbase\squish\local.chat desc="Our own chat"
END
  if [ "$1" = first ]; then
    echo 'area LOCAL.TEST storage=squish group=B passive path=msgbase\squish\local.test desc="A passive local area"'
  fi
  cat <<'END'
area LOCAL.KEEP storage=squish group=B passive path=msgbase\squish\local.keep desc="Passive, but ExcludeArea protects it"
area CC.FEED storage=jam group=C passive path=msgbase\jam\cc.feed desc="Passive, but group C is excluded"
END
}

cat >torv.ctl <<'END'
; torv.ctl of the demo tree
@Define @Tree .
FastEchoConfig @Tree/fastecho.cfg
TorvDataBase   @Tree/torv.dat
LogName        @Tree/torv.log
Log            Normal
IncludeGroups  *
ExcludeGroups  C
ExcludeArea    ^LOCAL\.KEEP$
DenyCreateTime 86400
END

describe first | "$mkfecfg" - fastecho.cfg

echo "== $tree: a dry run first: what would the run do? (nothing on disk changes)"
rc=0; "$torv" /dryrun /killpassive /checkkilled || rc=$?
echo "== exit code $rc"

echo
echo "== the same run for real"
rc=0; "$torv" /killpassive /checkkilled || rc=$?
echo "== exit code $rc"

echo
echo "== FastEcho re-creates Ru.Old.Passive from incoming echomail; second run"
describe again | "$mkfecfg" - fastecho.cfg
rc=0; "$torv" /killpassive /checkkilled || rc=$?
echo "== exit code $rc"

echo
echo "== fastecho.cfg as text (fecfg dump; AreaFix passwords masked):"
"$fecfg" dump fastecho.cfg

if [ -f torv.log ]; then
  echo
  echo "== $tree/torv.log:"
  cat torv.log
fi
