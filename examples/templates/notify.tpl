; notify.tpl: the netmail /notifylinks sends to a downlink that lost areas
; (NotifyTemplate in torv.ctl). Lines starting with a semicolon are comments,
; and a semicolon cuts the rest of any line, so the text itself uses none.
; The header is already set: to the link's sysop, from the first sysop name,
; subject "info", private and kill/sent. Directives such as @SetSubject{...}
; or @SetAttributes{Cra} change it; a line holding only directives gives an
; empty line, so they are written at the end of a text line here.
; @InsertFile{name} puts the lines of a file there, expanded like template
; lines; a name not found in the folder torv runs in is taken from this
; template's folder, so rules.txt is kept beside it.
Hello, @dfname!@SetSubject{Areas removed at @oaddr}

Our uplinks no longer carry the echo areas below, so they have been
removed at @oaddr, and with them your links to these areas:

@BeginArea
  @Pad{RIGHT| |32|@AreaName} @aDateStr  @AreaDesc
@EndArea

Areas removed: @AreaCount

Nothing needs to be done on your side. Should one of them come back,
you can link to it again through AreaFix.

@InsertFile{rules.txt}
Best regards,
@oname
--- @LongPID @Version
