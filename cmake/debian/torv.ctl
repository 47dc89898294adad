; /etc/torv/torv.ctl: the control file of torv on this system.
;
; torv reads the file TORV_CTL names; without it torv.ctl in the current
; folder, beside the executable, and last this one. Relative paths in it are
; taken from the folder torv runs in. Every keyword, commented:
; /usr/share/doc/torvane/examples/torv.ctl and torv.ctl(5).
;
; Before the first run: set FastEchoConfig (and DriveMap for the DOS drives
; FastEcho's paths name), FromAddr and NotifyArea below; give the user torv
; runs as (the owner of the FidoNet files) the two folders it writes:
;   chown fido: /var/lib/torv /var/log/torv
; and try it without changing anything:  torv /dryrun /scan /notifylinks

;---------------------------------------------------------------- files -----

; EDIT: FastEcho's configuration on this system.
FastEchoConfig /home/fido/fastecho.cfg

; The Linux folder of each DOS drive FastEcho's paths name (its
; C:\FE\NETMAIL\ is then /srv/fido/c/FE/NETMAIL/).
; DriveMap C: /srv/fido/c

; The area database (with its journal beside it).
TorvDataBase /var/lib/torv/TORV.dat

; The log, rotated by /etc/logrotate.d/torvane.
LogName /var/log/torv/torv.log
Log     Normal

; Killed areas are remembered a week: /checkkilled removes an area FastEcho
; re-creates within that time.
DenyCreateTime 604800

;---------------------------------------------------- which areas -----------

IncludeGroups *
ExcludeArea ^NETMAIL$
ExcludeArea ^BADMAIL$
ExcludeArea ^DUPES$
EchoMailOnly Yes
; Yes erases the message bases of killed areas once fastecho.cfg is stored.
RemoveBase No

;------------------------------------------------------ /scan ---------------

; Only replies from the uplinks' robots are obeyed.
FromName AreaFix
FromName AreaMgr
; EDIT: one line per uplink; replies from other addresses are ignored, and
; the uplinks get no notices.
FromAddr 2:5020/1

StopScanAfter "Available areas"
StopScanAfter "Original message"
StopScanAfter "Help on AreaFix"

; -RU.OLD.ECHO: unknown area
MatchStr ^ *-([^ :]+): *unknown area|\0
; -RU.OLD.ECHO: no such area
MatchStr ^ *-([^ :]+): *no such area|\0
; Area RU.OLD.ECHO not found
MatchStr ^ *Area ([^ ]+) not found|\0
; Unknown area RU.OLD.ECHO, Unknown area: RU.OLD.ECHO
MatchStr ^ *Unknown area:? +([^ ]+)|\0
; RU.OLD.ECHO is not linked
MatchStr ^ *([^ ]+) is not linked|\0
; RU.OLD.ECHO - no such area here
MatchStr ^ *([^ ]+) +- +no such area|\0
; Area RU.OLD.ECHO removed by the uplink
MatchStr ^ *Area ([^ ]+) removed|\0

; Delete the replies that passed the filters, once fastecho.cfg is stored.
KillScannedMsg Valid

;------------------------------------------------ notices -------------------

; The templates of /notifylinks and /notifyarea; notify.tpl inserts
; rules.txt from beside it.
NotifyTemplate     /etc/torv/notify.tpl
NotifyAreaTemplate /etc/torv/notifyarea.tpl
; EDIT: the local echo area /notifyarea posts to.
NotifyArea         TORV.INFO
