; torv.ctl: the control file of torv, with every keyword it knows.
;
; torv reads the file TORV_CTL names; without it it looks for torv.ctl in
; the current directory, beside the executable, then /etc/torv. One keyword and its value per line; keywords ignore letter
; case; a semicolon starts a comment, also inside double quotes, so no value
; can hold one. Blanks and double quotes around a value are removed.
; A line torv does not understand, a value a keyword does not take or a
; pattern that cannot work ends the run before any job, with exit code 251.
; Keywords marked "first" use only their first line; the others may repeat.
; See torv.ctl(5) for the details of every keyword.
;
; Text macros: "@Define NAME VALUE" makes NAME stand for VALUE (one word) on
; every later line. The date macros (@cDay, @cMonth, @cYear, ...) work here
; too; template functions do not.
@Define @Root /home/fido

;---------------------------------------------------------------- files -----

; all: the Linux folder that holds each DOS drive FastEcho's paths name (its
; C:\FE\NETMAIL\ is then /srv/fido/c/FE/NETMAIL/). A drive without a line is
; dropped from the path. The folder must be absolute (no ".."), one line per
; drive. Paths torv writes into fastecho.cfg stay DOS paths.
; DriveMap C: /srv/fido/c

; first: where FastEcho's configuration is. Paths may be written as FastEcho
; writes them (C:\FIDO\FASTECHO.CFG): the drive is dropped, "\" becomes "/",
; and a name whose case does not match is found in any case.
FastEchoConfig @Root/fastecho.cfg
; or, for a system tossed by husky's hpt or by crashmail, the one of these
; (torv works on exactly one configuration):
; FidoConfig /etc/fido/config
; CrashmailConfig /etc/crashmail/crashmail.prefs

; first: the area database. Without a folder the name lies beside the
; executable (/usr/bin once installed, where a user cannot write), so give it
; a folder of yours. Default TORV.dat beside the executable. Its journal
; (TORV.dat.journal) and the copy of an in-place rewrite (TORV.dat.cfgcopy)
; are kept beside it.
TorvDataBase @Root/torv/torv.dat

; first: the log file (default toRV.log in the current directory) and its
; mode: Debug (everything), Normal (no detail lines), Calm (progress,
; changes and errors only). Without Log nothing is written to a file and
; every message goes to the screen.
LogName @Root/log/torv.log
Log     Normal

; first: a file made empty after fastecho.cfg was written, for scripts that
; rebuild something when the configuration changed.
CreateFlag @Root/flags/fecfg.chg

; first: killed areas are remembered this many seconds; /checkkilled removes
; an area FastEcho re-creates within that time. Default 666. A value of 0 or
; less forgets them at the end of every run.
DenyCreateTime 604800

;---------------------------------------------------- which areas -----------

; first: group letters the jobs may touch ("*" all, the default) and group
; letters they must never touch. Groups are A..Z and 1..9.
IncludeGroups *
ExcludeGroups XY

; all: regular expressions of area tags the jobs never touch (compared
; ignoring case; the pattern is upper-cased, so write escapes such as \t and
; bracket ranges in capitals).
ExcludeArea ^LOCAL\.
ExcludeArea ^NETMAIL$
ExcludeArea ^BADMAIL$
ExcludeArea ^DUPES$

; first: Yes also acts on areas that are not echomail (netmail, local
; areas); No, the default, leaves them alone.
EchoMailOnly Yes

; first: Yes deletes the message base files of killed areas, and of areas
; /unlink turns to pass-through, once fastecho.cfg is stored. Default No.
RemoveBase Yes

;------------------------------------------------------ /scan ---------------

; first: the base /scan reads, as a base spec: F<dir> *.msg, S<path> Squish,
; J<path> JAM (no extension), P<file> packet. Default: FastEcho's netmail
; folder as *.msg.
; ScanArea F@Root\netmail\

; all: header filters. A message is read only when its sender name, origin
; address, recipient name, destination address and subject are each listed
; (a filter with no lines accepts everything). Names and subjects ignore
; case; a ".0" point is ignored in addresses.
FromName AreaFix
FromName AreaMgr
; FromAddr also lists the uplinks: their robots are obeyed, they get no
; notices, and /link asks the first of them (in sorted order) for new areas.
; Without FromAddr, replies from any address are obeyed.
FromAddr 2:5020/1
FromAddr 2:5020/4
ToName   John Smith
ToAddr   2:5020/9999
ToAddr   2:5020/9999.1
; Subject Reply from AreaFix

; all: a text that ends the reading of a message (ignoring case, anywhere in
; a line): lists of available areas, quoted requests, help texts.
StopScanAfter "Available areas"
StopScanAfter "Original message"
StopScanAfter "Help on AreaFix"

; all: "pattern|template". The first pattern that matches a line gives,
; through its template, the tag of the area to kill: "\0" is the text of the
; first group (...), "\1" of the second, "&" the whole match. Patterns ignore
; case except in brackets: [^ ] (anything but a blank) fits every tag. A
; pattern cannot hold "|" (it ends the pattern) nor ";".
;
; -RU.OLD.ECHO: unknown area        (the answer to our "-RU.OLD.ECHO")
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

; first: which scanned messages to delete, after fastecho.cfg is stored:
; Yes every message read, Valid those that passed the header filters, No
; (the default) none.
KillScannedMsg Valid

;------------------------------------------------------ /rename -------------

; first: the path every local area's base is moved to. @AreaName is the
; tag, @AreaPath the tag with "." as "\" (RU.LINUX gives RU\LINUX),
; @GroupPath the default path of the area's group without its last "\".
; Template functions work here: @LoStr{@AreaPath} gives ru\linux. New paths
; are cut to 54 characters.
RenameAreas @GroupPath\@LoStr{@AreaPath}

;------------------------------------------- the area chores --------------

; /kill MASK, /killlist FILE, /unlinklonely, /killidle DAYS and /echolist kill
; areas by hand or by rule, through the same path as /scan (filters,
; notices, RemoveBase, the killed-area record). A hand kill is remembered
; for DenyCreateTime only: an area the uplink still feeds comes back after
; that, unless the uplink was asked to drop it (/kill, /killlist,
; /unlinklonely and /killidle ask; /echolist does not need to).

; first: the most areas these jobs kill in one run, together; a job that
; would go past it kills none and the run ends with 253. Default 20 for the
; chores alone; written, it counts /scan too. 0: no limit.
MaxKills 20

; first: days a pass-through area without downlinks stays (counted from its
; first sight, kept in TORV.dat.seen) before /unlinklonely drops it.
; Default 3.
LonelyDays 3

; all: an uplink's list of the areas it carries ("TAG description" lines),
; one line per uplink; the address must be a FromAddr. /echolist kills the
; areas of that uplink its list no longer names.
EchoList 2:5020/1 @Root/lists/uplink1.na

; first: an EchoList file older than this many days is refused (0: any age).
; Default 30.
EchoListMaxAge 30

;------------------------------------------------ notices -------------------

; first: the templates of /notifylinks (one netmail to each downlink that
; lost areas) and /notifyarea (one message in the area NotifyArea listing
; every killed area). A template not found as written is looked for beside
; the executable. See torv.ctl(5) for the template language.
NotifyTemplate     @Root/torv/notify.tpl
NotifyAreaTemplate @Root/torv/notifyarea.tpl
NotifyArea         TORV.INFO

;------------------------------------------------ kept for old files ---------

; first: accepted, and changes nothing.
WriteLongNames Yes
