#!/bin/sh
# Builds a small FidoNet tree (fastecho.cfg with links, groups and areas of every
# storage kind, some passive; torv.ctl; the example templates) in a folder of
# your choice and runs torv on it three times:
#   1. "torv /killpassive /checkkilled" as the sysop left it;
#   2. the same after FastEcho has re-created one of the removed areas;
#   3. the main job, "torv /scan /notifylinks /notifyarea", after the uplinks'
#      AreaFix robots answered with netmail naming areas they no longer carry:
#      first as a dry run (a preview that changes nothing and shows the notices
#      it would write), then for real: the areas are killed, each downlink gets
#      a notice, and the list of killed areas is posted to the JAM area
#      TORV.INFO. One notice is then read back from the netmail folder, and
#      fecfg shows the fastecho.cfg left as text.
#   4. the same main job on the configuration of a system tossed by husky's
#      hpt (fidoconfig with an included file) and of one tossed by crashmail
#      (crashmail.prefs), each shown as the lines the run changed.
#
#   examples/demo/run.sh [TREE] [BUILD]
#
# TREE defaults to ./torv-demo, BUILD (the CMake build folder holding torv,
# fecfg and tools/msgtool) to ./build of the source tree.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${1:-torv-demo}
build=${2:-$src/build}
[ -d "$build" ] && build=$(cd "$build" && pwd)

torv=$build/torv
fecfg=$build/fecfg
msgtool=$build/tools/msgtool
for f in "$torv" "$fecfg" "$msgtool"; do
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
rm -rf fastecho.cfg torv.ctl torv.dat torv.log sem netmail msgbase templates hpt crashmail
touch .torv-demo
mkdir -p sem netmail msgbase/msg/ru.fidonet.today msgbase/squish msgbase/jam templates
cp "$src/examples/templates/notify.tpl" "$src/examples/templates/notifyarea.tpl" "$src/examples/templates/rules.txt" templates/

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
node 2:5020/2 name="Ivan Downlink" password=DOWN links=RU.FIDONET.TODAY,RU.LINUX,SU.GENERAL
node 2:5020/3.7 name="Petr Pointov" password=POINT links=RU.LINUX,SU.GENERAL
node 2:5020/4 name="Second Hub" password=HUB2 links=SU.GENERAL,RU.FIDONET.TODAY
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
area TORV.INFO storage=jam group=B path=msgbase\jam\torv.info desc="Announcements of this system"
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
; the main job: who the uplinks are, how their robots word a dropped area
; (the MatchStr and StopScanAfter lines of examples/torv.ctl), the notices
FromName       AreaFix
FromAddr       2:5020/1
FromAddr       2:5020/4
ToName         Demo Sysop
KillScannedMsg Valid
RemoveBase     Yes
NotifyTemplate     templates/notify.tpl
NotifyAreaTemplate templates/notifyarea.tpl
NotifyArea     TORV.INFO
END
grep -E '^(MatchStr|StopScanAfter)[[:space:]]' "$src/examples/torv.ctl" >>torv.ctl

describe first | "$fecfg" build - fastecho.cfg

echo "== $tree: first run"
rc=0; "$torv" /killpassive /checkkilled || rc=$?
echo "== exit code $rc"

echo
echo "== FastEcho re-creates Ru.Old.Passive from incoming echomail; second run"
describe again | "$fecfg" build --force - fastecho.cfg
rc=0; "$torv" /killpassive /checkkilled || rc=$?
echo "== exit code $rc"

echo
echo "== The uplinks' AreaFix robots answer; a downlink writes too"
post() { "$msgtool" post "$1" >/dev/null; }
post Fnetmail <<'END'
From: AreaFix, 2:5020/1
To: Demo Sysop, 2:5020/9999
Subject: Reply from AreaFix

Dear Demo Sysop,

Result of your AreaFix request:

-RU.FIDONET.TODAY: unknown area
-RU.NO.SUCH.ECHO: unknown area
Area SU.GENERAL not found

Available areas:
RU.LINUX       Linux in Russian
RU.HUDSON      A Hudson base area
END
post Fnetmail <<'END'
From: AreaFix, 2:5020/4
To: Demo Sysop, 2:5020/9999
Subject: AreaFix report

Unknown area RU.LINUX
SU.GENERAL is not linked
END
post Fnetmail <<'END'
From: Ivan Downlink, 2:5020/2
To: Demo Sysop, 2:5020/9999
Subject: Hello

Area LOCAL.CHAT not found, they say; but I am no uplink, so nothing happens.
END
# RU.LINUX has a base of its own with one message in it; RemoveBase erases it.
post 'Jmsgbase/jam/ru.linux' <<'END'
From: Point Seven, 2:5020/3.7
To: All, 2:5020/9999
Subject: Anyone here?
Area: RU.LINUX

Hello, all.
END
"$msgtool" list Fnetmail

echo
echo "== the main job as a dry run first: what would it do? (nothing on disk changes)"
rc=0; "$torv" /dryrun /scan /notifylinks /notifyarea || rc=$?
echo "== exit code $rc"

echo
echo "== third run: the main job"
before=$(wc -l <torv.log)
rc=0; "$torv" /scan /notifylinks /notifyarea || rc=$?
echo "== exit code $rc"

echo
echo "== areas killed by /scan:"
tail -n +"$((before + 1))" torv.log | grep -o '\.area \[[^]]*\] removed;' |
  sed 's/^\.area \[\(.*\)\] removed;$/  \1/'
echo "== the netmail folder now: the notices; the replies were deleted once fastecho.cfg was stored"
"$msgtool" list Fnetmail
notice=$("$msgtool" list Fnetmail | awk '/ -> Ivan Downlink \(/ { sub(/^#/, "", $1); print $1; exit }')
if [ -n "$notice" ]; then
  echo
  echo "== the notice to Ivan Downlink, read back from netmail:"
  "$msgtool" show Fnetmail "$notice"
fi
echo
echo "== posted to TORV.INFO:"
"$msgtool" list 'Jmsgbase/jam/torv.info'
echo "== files of RU.LINUX's base left: $(ls msgbase/jam | grep -c '^ru\.linux\.' || true)"

echo
echo "== fastecho.cfg as text (fecfg dump; AreaFix passwords masked):"
"$fecfg" dump fastecho.cfg

# The same main job on the configuration of another tosser: husky's hpt
# (fidoconfig, the areas in an included file) or crashmail (crashmail.prefs).
# Only the lines of the killed areas change; the diff shows them.
other_tosser() {
  kind=$1
  d=$tree/$kind
  rm -rf "$d"
  mkdir -p "$d/netmail" "$d/msgbase"
  if [ "$kind" = hpt ]; then
    cat >"$d/config" <<END
# fidoconfig of the demo system
Sysop Demo Sysop
Address 2:5020/9999
LockFile $d/hpt.lock
MsgBaseDir $d/msgbase
EchoAreaDefaults -b Jam

Link Uplink Hub
Aka 2:5020/1
AreafixPwd SECRET

Link Ivan Downlink
Aka 2:5020/2
Password DOWN

NetmailArea NETMAIL $d/netmail -b Msg
Include $d/areas
END
    cat >"$d/areas" <<END
# echo areas, one per line, links after the path
EchoArea RU.FIDONET.TODAY $d/msgbase/ru.fidonet.today -b Jam -d "What happens in FidoNet today" 2:5020/1 2:5020/2
EchoArea RU.LINUX         $d/msgbase/ru.linux -b Jam -d "Linux in Russian" 2:5020/1 -def 2:5020/2
EchoArea SU.GENERAL       passthrough 2:5020/1 2:5020/2
END
    printf 'FidoConfig %s/config\r\n' "$d" >"$d/torv.ctl"
    files="config areas"
  else
    cat >"$d/crashmail.prefs" <<END
; crashmail.prefs of the demo system
SYSOP "Demo Sysop"
AKA 2:5020/9999
NODE 2:5020/1 "" ""
REMOTEAF "AreaFix" "SECRET"
REMOTESYSOP "Uplink Hub"
NODE 2:5020/2 "" "DOWN"
REMOTESYSOP "Ivan Downlink"
NETMAIL "NETMAIL" 2:5020/9999 MSG "$d/netmail"
AREA "RU.FIDONET.TODAY" 2:5020/9999 JAM "$d/msgbase/ru.fidonet.today"
EXPORT %2:5020/1 2:5020/2
DESCRIPTION "What happens in FidoNet today"
AREA "RU.LINUX" 2:5020/9999 JAM "$d/msgbase/ru.linux"
EXPORT %2:5020/1 2:5020/2
AREA "SU.GENERAL" 2:5020/9999
EXPORT %2:5020/1 2:5020/2
END
    printf 'CrashmailConfig %s/crashmail.prefs\r\n' "$d" >"$d/torv.ctl"
    files=crashmail.prefs
  fi
  cat >>"$d/torv.ctl" <<END
TorvDataBase $d/torv.dat
LogName $d/torv.log
Log Normal
FromName AreaFix
FromAddr 2:5020/1
KillScannedMsg Valid
RemoveBase Yes
NotifyTemplate $tree/templates/notify.tpl
END
  grep -E '^(MatchStr|StopScanAfter)[[:space:]]' "$src/examples/torv.ctl" >>"$d/torv.ctl"
  for f in $files; do cp "$d/$f" "$d/$f.before"; done
  "$msgtool" post "F$d/netmail" >/dev/null <<'END'
From: AreaFix, 2:5020/1
To: Demo Sysop, 2:5020/9999
Subject: Reply from AreaFix

-RU.FIDONET.TODAY: unknown area
-RU.NO.SUCH.ECHO: unknown area
END
  rc=0; (cd "$d" && TORV_CTL=$d/torv.ctl "$torv" /scan /notifylinks) || rc=$?
  echo "== exit code $rc"
  for f in $files; do
    echo "== $kind: $f, what the run changed:"
    if cmp -s "$d/$f.before" "$d/$f"; then
      echo "  (nothing)"
    else
      diff -u "$d/$f.before" "$d/$f" | tail -n +3 || true
    fi
  done
}

echo
echo "== the main job on a system tossed by husky's hpt (fidoconfig: config and an included areas file)"
other_tosser hpt
echo
echo "== the main job on a system tossed by crashmail (crashmail.prefs)"
other_tosser crashmail

echo
echo "== every run's lines are in $tree/torv.log; read the manual with: mandoc -a $src/doc/torv.1"
