; torv.ctl of a system
@Define @Fe C:\FE
FastEchoConfig @Fe\fastecho.cfg
FromName "Area Fix"
FromAddr 2:5020/10.0
ToName Ivan Petrov
ToAddr 2:5020/1
Subject Reply from AreaFix
MatchStr ^Area (.+) not found|\0
MatchStr "^(\S+)\s+is not available"|\0   ; quoted
StopScanAfter --- 
RemoveBase Yes
LogName @Fe\torv.log
Log Debug
ScanArea F@Fe\NETMAIL
KillScannedMsg Valid
EchoMailOnly no
IncludeGroups AB1
ExcludeGroups *
ExcludeArea ^RU\.SYSOP
RenameAreas @Fe\@AreaGroup\@AreaName
CreateFlag @Fe\fe.now
TorvDataBase torv.dat
DenyCreateTime $1F
NotifyTemplate notify.tpl
NotifyAreaTemplate area.tpl
NotifyArea RU.LOCAL
