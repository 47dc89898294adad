; notifyarea.tpl: the message /notifyarea posts to the local echo area named
; by NotifyArea (NotifyAreaTemplate in torv.ctl), listing every area removed
; since the last posting. Lines starting with a semicolon are comments, and a
; semicolon cuts the rest of any line. The header is already set: to "all",
; from the first sysop name, subject "info", local.
; Put your system's name into the origin line, and keep that line last: a
; line break after it would add an empty line.
Hello, All!@SetSubject{Echo areas removed at @oaddr}

The uplinks of @oaddr no longer carry these echo areas, so they have
been removed here:

  Area                             Removed   Description
  -------------------------------- --------  ---------------------------
@BeginArea
  @Pad{RIGHT| |32|@AreaName} @aDateStr  @AreaDesc
@EndArea

Areas removed: @AreaCount

--- @LongPID @Version
 * Origin: Area keeper at @oaddr (@oaddr)