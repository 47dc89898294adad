/* floor_scan: the whole work of /scan done the cheapest way, the yardstick of
 * bench/run's /scan rows. Run in a tree of bench/tree_gen, it reads torv.ctl,
 * fastecho.cfg and the database; reads the scan base (a JAM base, ScanArea
 * "J" path, or the *.msg netmail folder of fastecho.cfg, listed as the tool
 * lists it); decodes each message's header (JAM: index record, header and
 * subfields; *.msg: the 190-byte header and the INTL kludge) and applies the
 * FromName, FromAddr, ToName, ToAddr and Subject filters; splits the text of
 * the messages that pass into lines (CR, LF, CR LF, LF CR; cut at 255, empty
 * ones skipped, kludge lines of *.msg texts not counted), stops at a line
 * holding a StopScanAfter text (case-blind, code page 866 letters too), and
 * runs the MatchStr patterns in order with PCRE2 (caseless, JIT where the
 * library has it), the first match's template giving the tag. Each tag is a
 * kill attempt: the area is looked up by name (case-blind) among those not
 * removed yet; a found one is removed, a notice counted for each linked node
 * that is not a FromAddr and one for the system, and its killed record kept.
 * One log line per attempt (".area [TAG] removed;" or ".area [TAG] not
 * found;", with the tool's level marks and time stamps, the tool's Log mode)
 * goes to the log, buffered in 64 KiB and appended, and bare to standard
 * output. Then fastecho.cfg (the kept areas, the link bits of the removed
 * ones cleared) and the database (its bytes and the new records) are stored
 * as the tool stores them: new file, fsync, rename, fsync of the folder.
 *
 *   floor_scan
 *
 * bench/run checks that its kill attempts are the tool's, in order.
 */
#define _GNU_SOURCE
#define PCRE2_CODE_UNIT_WIDTH 8
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <pcre2.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define MAX_LIST 64
#define SHORT_MAX 255

/* ---- small helpers ---- */

static unsigned char Up[256];
static void InitUp(void) {
  for (unsigned C = 0; C < 256; ++C) {
    unsigned U = C;
    if (C >= 'a' && C <= 'z') U = C - 'a' + 'A';
    else if (C >= 0xA0 && C <= 0xAF) U = C - 0x20;
    else if (C >= 0xE0 && C <= 0xEF) U = C - 0x50;
    else if (C == 0xF1) U = 0xF0;
    Up[C] = (unsigned char)U;
  }
}

static void Die(const char* Why) {
  fprintf(stderr, "floor_scan: %s\n", Why);
  exit(2);
}

static char* ReadWhole(const char* Path, size_t* Len) {
  int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return NULL;
  struct stat St;
  if (fstat(Fd, &St) != 0) {
    close(Fd);
    return NULL;
  }
  size_t Cap = (size_t)St.st_size + 1, N = 0;
  char* P = malloc(Cap);
  for (;;) {
    if (N == Cap) P = realloc(P, Cap *= 2);
    ssize_t Got = read(Fd, P + N, Cap - N);
    if (Got < 0) {
      close(Fd);
      free(P);
      return NULL;
    }
    if (Got == 0) break;
    N += (size_t)Got;
  }
  close(Fd);
  *Len = N;
  return P;
}

static uint16_t Get16(const unsigned char* P) { return (uint16_t)(P[0] | P[1] << 8); }
static uint32_t Get32(const unsigned char* P) {
  return (uint32_t)P[0] | (uint32_t)P[1] << 8 | (uint32_t)P[2] << 16 | (uint32_t)P[3] << 24;
}

/* A short text of at most 255 bytes. */
typedef struct {
  size_t Len;
  char S[SHORT_MAX + 1];
} tText;

static void SetText(tText* T, const char* P, size_t N) {
  if (N > SHORT_MAX) N = SHORT_MAX;
  memcpy(T->S, P, N);
  T->S[N] = '\0';
  T->Len = N;
}

static void UpText(tText* T) {
  for (size_t I = 0; I < T->Len; ++I) T->S[I] = (char)Up[(unsigned char)T->S[I]];
}

/* A list of texts (the control file's filters). */
typedef struct {
  int Count;
  tText Items[MAX_LIST];
} tList;

static int InList(const tList* L, const char* S, size_t N) {
  for (int I = 0; I < L->Count; ++I)
    if (L->Items[I].Len == N && memcmp(L->Items[I].S, S, N) == 0) return 1;
  return 0;
}

/* Address texts lose a ".0" point. */
static size_t StripZeroPoint(const char* S, size_t N) {
  if (N >= 2 && S[N - 2] == '.' && S[N - 1] == '0') {
    for (size_t I = 0; I + 2 < N; ++I)
      if (S[I] == '/') return N - 2;
  }
  return N;
}

/* ---- the control file ---- */

static tList FromNames, FromAddrs, ToNames, ToAddrs, Subjects, Stops;
static int PatternCount;
static pcre2_code* Patterns[MAX_LIST];
static pcre2_match_data* Matches[MAX_LIST];
static tText Templates[MAX_LIST];
static char LogName[4096] = "toRV.log", ScanArea[4096], CfgName[4096], DbName[4096];
static int LogMode = -1; /* 0 debug, 1 normal, 2 calm; -1 none */

static size_t TrimSet(const char** P, size_t N, const char* Set) {
  while (N > 0 && strchr(Set, (*P)[0])) ++*P, --N;
  while (N > 0 && strchr(Set, (*P)[N - 1])) --N;
  return N;
}

static void AddTo(tList* L, const char* V, size_t N, int Upper, int Addr) {
  if (L->Count == MAX_LIST) Die("too many list entries");
  if (Addr) N = StripZeroPoint(V, N);
  SetText(&L->Items[L->Count], V, N);
  if (Upper) UpText(&L->Items[L->Count]);
  L->Count++;
}

static void ReadControlFile(void) {
  size_t Len;
  char* Ctl = ReadWhole("torv.ctl", &Len);
  if (!Ctl) Die("cannot read torv.ctl");
  char* Line = Ctl;
  while (Line < Ctl + Len) {
    char* End = memchr(Line, '\n', (size_t)(Ctl + Len - Line));
    if (!End) End = Ctl + Len;
    size_t N = (size_t)(End - Line);
    if (N > 0 && Line[N - 1] == '\r') --N;
    size_t K = 0;
    while (K < N && !isspace((unsigned char)Line[K])) ++K;
    const char* V = Line + K;
    size_t VN = TrimSet(&V, N - K, " \t");
    char Key[64];
    snprintf(Key, sizeof Key, "%.*s", (int)K, Line);
    if (strcasecmp(Key, "MatchStr") == 0) {
      /* "pattern|template": the words between bars, blanks and quotes trimmed */
      const char* Bar = memchr(V, '|', VN);
      const char* Pat = V;
      size_t PN = TrimSet(&Pat, Bar ? (size_t)(Bar - V) : VN, " \t\"");
      const char* Tpl = Bar ? Bar + 1 : V + VN;
      size_t TN = TrimSet(&Tpl, Bar ? (size_t)(V + VN - Bar - 1) : 0, " \t\"");
      if (PatternCount == MAX_LIST) Die("too many patterns");
      int Err;
      PCRE2_SIZE At;
      Patterns[PatternCount] = pcre2_compile((PCRE2_SPTR)Pat, PN, PCRE2_CASELESS, &Err, &At, NULL);
      if (!Patterns[PatternCount]) Die("a MatchStr pattern does not compile");
      (void)pcre2_jit_compile(Patterns[PatternCount], PCRE2_JIT_COMPLETE);
      Matches[PatternCount] = pcre2_match_data_create_from_pattern(Patterns[PatternCount], NULL);
      SetText(&Templates[PatternCount], Tpl, TN);
      PatternCount++;
    } else {
      VN = TrimSet(&V, VN, "\"");
      if (strcasecmp(Key, "FromName") == 0) AddTo(&FromNames, V, VN, 1, 0);
      else if (strcasecmp(Key, "FromAddr") == 0) AddTo(&FromAddrs, V, VN, 0, 1);
      else if (strcasecmp(Key, "ToName") == 0) AddTo(&ToNames, V, VN, 1, 0);
      else if (strcasecmp(Key, "ToAddr") == 0) AddTo(&ToAddrs, V, VN, 0, 1);
      else if (strcasecmp(Key, "Subject") == 0) AddTo(&Subjects, V, VN, 1, 0);
      else if (strcasecmp(Key, "StopScanAfter") == 0) AddTo(&Stops, V, VN, 1, 0);
      else if (strcasecmp(Key, "LogName") == 0 && VN > 0) snprintf(LogName, sizeof LogName, "%.*s", (int)VN, V);
      else if (strcasecmp(Key, "ScanArea") == 0) snprintf(ScanArea, sizeof ScanArea, "%.*s", (int)VN, V);
      else if (strcasecmp(Key, "FastEchoConfig") == 0) snprintf(CfgName, sizeof CfgName, "%.*s", (int)VN, V);
      else if (strcasecmp(Key, "TorvDataBase") == 0) snprintf(DbName, sizeof DbName, "%.*s", (int)VN, V);
      else if (strcasecmp(Key, "Log") == 0) {
        if (VN == 5 && strncasecmp(V, "Debug", 5) == 0) LogMode = 0;
        if (VN == 6 && strncasecmp(V, "Normal", 6) == 0) LogMode = 1;
        if (VN == 4 && strncasecmp(V, "Calm", 4) == 0) LogMode = 2;
      }
    }
    Line = End + 1;
  }
  free(Ctl);
  if (!CfgName[0] || !DbName[0]) Die("torv.ctl names no FastEchoConfig or TorvDataBase");
}

/* ---- the log and the console ---- */

#define LOG_BUF (64 << 10)
static char LogBuf[LOG_BUF], OutBuf[LOG_BUF];
static size_t LogHave, OutHave;
static int LogFd = -1;
static time_t StampTime = -1;
static char Stamp[32];

static void WriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    ssize_t W = write(Fd, P, N);
    if (W <= 0) return;
    P += W;
    N -= (size_t)W;
  }
}

static void FlushLog(void) {
  if (LogFd >= 0) WriteAll(LogFd, LogBuf, LogHave);
  LogHave = 0;
  WriteAll(1, OutBuf, OutHave);
  OutHave = 0;
}

static void Log(const char* Text, size_t N, int Level) {
  if (LogMode < 0) { /* no log: every message to the console */
    if (OutHave + N + 2 > LOG_BUF) FlushLog();
    memcpy(OutBuf + OutHave, Text, N);
    memcpy(OutBuf + OutHave + N, "\r\n", 2);
    OutHave += N + 2;
    return;
  }
  if (Level < LogMode) return;
  time_t Now = time(NULL);
  if (Now != StampTime) {
    static const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm T;
    localtime_r(&Now, &T);
    snprintf(Stamp, sizeof Stamp, "%02d %s %02d:%02d:%02d TORV ", T.tm_mday, Months[T.tm_mon], T.tm_hour, T.tm_min,
             T.tm_sec);
    StampTime = Now;
  }
  size_t SN = strlen(Stamp);
  size_t Line = 2 + SN + N;
  if (Line > SHORT_MAX) Line = SHORT_MAX;
  if (LogHave + Line + 2 > LOG_BUF || OutHave + N + 2 > LOG_BUF) FlushLog();
  char* P = LogBuf + LogHave;
  P[0] = Level == 0 ? '.' : Level == 1 ? '?' : '!';
  P[1] = ' ';
  memcpy(P + 2, Stamp, SN);
  memcpy(P + 2 + SN, Text, Line - 2 - SN);
  memcpy(P + Line, "\r\n", 2);
  LogHave += Line + 2;
  memcpy(OutBuf + OutHave, Text, N);
  memcpy(OutBuf + OutHave + N, "\r\n", 2);
  OutHave += N + 2;
}

static void LogZ(const char* Text, int Level) { Log(Text, strlen(Text), Level); }

/* ---- fastecho.cfg: the areas by name, the nodes' link bits ---- */

static unsigned char* Cfg;
static size_t CfgLen, AreasAt, NodesAt, NodeBytes;
static int AreaCount, NodeCount;
static unsigned char* Removed; /* per area */
static int* Slots;             /* hash of area indexes by upper-cased name, -1 empty */
static size_t SlotMask;
static size_t Notices, Killed;
static char* NewRecords;
static size_t NewLen, NewCap;

static const char* AreaName(int I, size_t* N) {
  const char* P = (const char*)Cfg + AreasAt + (size_t)I * 190;
  *N = strnlen(P, 52);
  if (*N > 51) *N = 51;
  return P;
}

static uint64_t HashUp(const char* S, size_t N) {
  uint64_t H = 1469598103934665603ull;
  for (size_t I = 0; I < N; ++I) H = (H ^ Up[(unsigned char)S[I]]) * 1099511628211ull;
  return H;
}

static int SameUp(const char* A, size_t AN, const char* B, size_t BN) {
  if (AN != BN) return 0;
  for (size_t I = 0; I < AN; ++I)
    if (Up[(unsigned char)A[I]] != Up[(unsigned char)B[I]]) return 0;
  return 1;
}

static void LoadConfig(void) {
  Cfg = (unsigned char*)ReadWhole(CfgName, &CfgLen);
  if (!Cfg || CfgLen < 4644) Die("cannot read fastecho.cfg");
  NodeCount = Get16(Cfg + 6);
  AreaCount = Get16(Cfg + 8);
  NodeBytes = 95 + Get16(Cfg + 4634) / 8;
  NodesAt = 4644 + Get32(Cfg + 4640);
  AreasAt = NodesAt + (size_t)NodeCount * NodeBytes;
  if (AreasAt + (size_t)AreaCount * 190 > CfgLen) Die("fastecho.cfg is cut short");
  Removed = calloc((size_t)AreaCount + 1, 1);
  size_t Size = 16;
  while (Size < (size_t)AreaCount * 2) Size *= 2;
  SlotMask = Size - 1;
  Slots = malloc(Size * sizeof *Slots);
  for (size_t I = 0; I < Size; ++I) Slots[I] = -1;
  for (int A = 0; A < AreaCount; ++A) {
    size_t N;
    const char* Name = AreaName(A, &N);
    size_t S = HashUp(Name, N) & SlotMask;
    while (Slots[S] >= 0) S = (S + 1) & SlotMask;
    Slots[S] = A;
  }
}

static void Record(const void* P, size_t N) {
  if (NewLen + N > NewCap) NewRecords = realloc(NewRecords, NewCap = (NewLen + N) * 2);
  memcpy(NewRecords + NewLen, P, N);
  NewLen += N;
}

/* A notice record as the database keeps one: type, address, tag, description, time. */
static void Notice(const char* Addr, size_t AN, const char* Tag, size_t TN, const char* Desc, size_t DN) {
  unsigned char Head[4] = {0x68, 0x16, 0, 0};
  uint32_t Now = (uint32_t)time(NULL);
  unsigned char L;
  Record(Head, 4);
  L = (unsigned char)AN;
  Record(&L, 1);
  Record(Addr, AN);
  L = (unsigned char)TN;
  Record(&L, 1);
  Record(Tag, TN);
  L = (unsigned char)DN;
  Record(&L, 1);
  Record(Desc, DN);
  Record(&Now, 4);
  ++Notices;
}

static void KillAttempt(const char* Tag, size_t TN) {
  char Line[SHORT_MAX + 32];
  size_t S = HashUp(Tag, TN) & SlotMask;
  int Found = -1;
  for (; Slots[S] >= 0; S = (S + 1) & SlotMask) {
    size_t N;
    const char* Name = AreaName(Slots[S], &N);
    if (!Removed[Slots[S]] && SameUp(Name, N, Tag, TN)) {
      Found = Slots[S];
      break;
    }
  }
  if (Found < 0) {
    int N = snprintf(Line, sizeof Line, ".area [%.*s] not found;", (int)TN, Tag);
    Log(Line, (size_t)N, 1);
    return;
  }
  const unsigned char* A = Cfg + AreasAt + (size_t)Found * 190;
  const char* Desc = (const char*)A + 138;
  size_t DN = strnlen(Desc, 51);
  unsigned Conf = Get16(A + 54);
  for (int Node = 0; Node < NodeCount; ++Node) {
    const unsigned char* R = Cfg + NodesAt + (size_t)Node * NodeBytes;
    if (95 + Conf / 8 >= NodeBytes || !(R[95 + Conf / 8] & (0x80u >> (Conf % 8)))) continue;
    char Addr[32];
    int AN = Get16(R + 6) > 0 ? snprintf(Addr, sizeof Addr, "%u:%u/%u.%u", Get16(R), Get16(R + 2), Get16(R + 4), Get16(R + 6))
                              : snprintf(Addr, sizeof Addr, "%u:%u/%u", Get16(R), Get16(R + 2), Get16(R + 4));
    if (!InList(&FromAddrs, Addr, (size_t)AN)) Notice(Addr, (size_t)AN, Tag, TN, Desc, DN);
  }
  /* The system's own announcement: under its first AKA (the bench trees' own). */
  Notice("2:5020/1", 8, Tag, TN, Desc, DN);
  Removed[Found] = 1;
  ++Killed;
  unsigned char Head[4] = {0x66, 0x16, 0, 0}, L = (unsigned char)TN;
  uint32_t Now = (uint32_t)time(NULL);
  Record(Head, 4);
  Record(&L, 1);
  Record(Tag, TN);
  Record(&Now, 4);
  int N = snprintf(Line, sizeof Line, ".area [%.*s] removed;", (int)TN, Tag);
  Log(Line, (size_t)N, 2);
}

/* ---- lines and patterns ---- */

static int IsStop(const char* L, size_t N) {
  for (int I = 0; I < Stops.Count; ++I) {
    const tText* S = &Stops.Items[I];
    if (S->Len == 0) return 1;
    for (size_t P = 0; P + S->Len <= N; ++P) {
      if (Up[(unsigned char)L[P]] != (unsigned char)S->S[0]) continue;
      size_t J = 1;
      while (J < S->Len && Up[(unsigned char)L[P + J]] == (unsigned char)S->S[J]) ++J;
      if (J == S->Len) return 1;
    }
  }
  return 0;
}

/* The template with \d (group d+1) and & (the whole match). */
static size_t Substitute(int I, const char* Line, char* Out) {
  const PCRE2_SIZE* V = pcre2_get_ovector_pointer(Matches[I]);
  uint32_t Pairs = pcre2_get_ovector_count(Matches[I]);
  const tText* T = &Templates[I];
  size_t N = 0;
  for (size_t K = 0; K < T->Len && N < SHORT_MAX; ++K) {
    size_t From = 0, To = 0;
    if (T->S[K] == '\\' && K + 1 < T->Len && T->S[K + 1] >= '0' && T->S[K + 1] <= '9') {
      uint32_t G = (uint32_t)(T->S[++K] - '0') + 1;
      if (G < 10 && G < Pairs && V[2 * G] != PCRE2_UNSET) From = V[2 * G], To = V[2 * G + 1];
    } else if (T->S[K] == '&') {
      From = V[0], To = V[1];
    } else {
      Out[N++] = T->S[K];
      continue;
    }
    for (size_t C = From; C < To && N < SHORT_MAX; ++C) Out[N++] = Line[C];
  }
  return N;
}

static void MatchLine(const char* L, size_t N) {
  for (int I = 0; I < PatternCount; ++I) {
    if (pcre2_match(Patterns[I], (PCRE2_SPTR)L, N, 0, 0, Matches[I], NULL) < 0) continue;
    char Tag[SHORT_MAX + 1];
    size_t TN = Templates[I].Len ? Substitute(I, L, Tag) : 0;
    KillAttempt(Tag, TN);
    return;
  }
}

/* Splits Text into lines and matches them until a stop line. Kludges: lines
   of *.msg texts beginning with ^A, which the tool keeps out of the body. */
static void ScanText(const char* Text, size_t Len, int Kludges) {
  size_t P = 0;
  while (P < Len) {
    size_t E = P;
    while (E < Len && Text[E] != '\r' && Text[E] != '\n') ++E;
    size_t N = E - P < SHORT_MAX ? E - P : SHORT_MAX;
    const char* L = Text + P;
    if (E < Len) {
      char C = Text[E++];
      if (E < Len && (Text[E] == '\r' || Text[E] == '\n') && Text[E] != C) ++E;
    }
    P = E;
    if (N == 0 || (Kludges && L[0] == '\x01')) continue;
    if (IsStop(L, N)) return;
    MatchLine(L, N);
  }
}

static int NameOk(const tList* L, const char* S, size_t N) {
  if (L->Count == 0) return 1;
  tText T;
  SetText(&T, S, N);
  UpText(&T);
  return InList(L, T.S, T.Len);
}

static int AddrOk(const tList* L, const char* S, size_t N) {
  return L->Count == 0 || InList(L, S, StripZeroPoint(S, N));
}

/* ---- the JAM base ---- */

static void ScanJam(const char* Path) {
  char Name[4200];
  size_t IdxLen, HdrLen;
  snprintf(Name, sizeof Name, "%s.jdx", Path);
  unsigned char* Idx = (unsigned char*)ReadWhole(Name, &IdxLen);
  snprintf(Name, sizeof Name, "%s.jhr", Path);
  unsigned char* Hdr = (unsigned char*)ReadWhole(Name, &HdrLen);
  snprintf(Name, sizeof Name, "%s.jdt", Path);
  int Txt = open(Name, O_RDONLY | O_CLOEXEC);
  if (!Idx || !Hdr || Txt < 0) Die("cannot read the JAM base");
  /* The texts through one block read ahead, as any reader would. */
  static char Block[1 << 16];
  uint64_t BlockAt = 0;
  size_t BlockHave = 0;
  char* Big = NULL;
  for (size_t I = 0; I + 8 <= IdxLen; I += 8) {
    uint32_t Ofs = Get32(Idx + I + 4);
    if (Get32(Idx + I) == 0xFFFFFFFFu && Ofs == 0xFFFFFFFFu) continue;
    if ((uint64_t)Ofs + 76 > HdrLen) continue;
    const unsigned char* H = Hdr + Ofs;
    if (memcmp(H, "JAM", 4) != 0 || Get16(H + 4) != 1) continue;
    uint32_t SubLen = Get32(H + 8), TextAt = Get32(H + 60), TextLen = Get32(H + 64);
    if ((uint64_t)Ofs + 76 + SubLen > HdrLen) continue;
    const char *From = "", *To = "", *Subj = "", *OA = "", *DA = "";
    size_t FN = 0, TN = 0, SN = 0, ON = 0, DN = 0;
    for (size_t P = 0; P + 8 <= SubLen;) {
      uint32_t Id = Get32(H + 76 + P), DL = Get32(H + 76 + P + 4);
      const char* D = (const char*)H + 76 + P + 8;
      P += 8;
      if (DL > SubLen - P) break;
      P += DL;
      if (DL > SHORT_MAX) continue;
      switch (Id) {
        case 0: OA = D, ON = DL; break;
        case 1: DA = D, DN = DL; break;
        case 2: From = D, FN = DL; break;
        case 3: To = D, TN = DL; break;
        case 6: Subj = D, SN = DL; break;
      }
    }
    if (!NameOk(&FromNames, From, FN) || !NameOk(&ToNames, To, TN) || !NameOk(&Subjects, Subj, SN) ||
        !AddrOk(&FromAddrs, OA, ON) || !AddrOk(&ToAddrs, DA, DN))
      continue;
    const char* Text;
    if (TextLen <= sizeof Block) {
      if (!(BlockHave > 0 && TextAt >= BlockAt && TextAt + TextLen <= BlockAt + BlockHave)) {
        ssize_t Got = pread(Txt, Block, sizeof Block, TextAt);
        if (Got < (ssize_t)TextLen) continue;
        BlockAt = TextAt;
        BlockHave = (size_t)Got;
      }
      Text = Block + (TextAt - BlockAt);
    } else {
      Big = realloc(Big, TextLen);
      if (pread(Txt, Big, TextLen, TextAt) != (ssize_t)TextLen) continue;
      Text = Big;
    }
    ScanText(Text, TextLen, 0);
  }
  free(Big);
  close(Txt);
  free(Idx);
  free(Hdr);
}

/* ---- the *.msg folder ---- */

static int ByNumber(const void* A, const void* B) {
  long X = *(const long*)A, Y = *(const long*)B;
  return X < Y ? -1 : X > Y;
}

static void ScanMsgFolder(void) {
  char Folder[4096];
  snprintf(Folder, sizeof Folder, "%.*s", 56, (const char*)Cfg + 12);
  for (char* P = Folder; *P; ++P)
    if (*P == '\\') *P = '/';
  DIR* D = opendir(Folder);
  if (!D) Die("cannot list the netmail folder");
  size_t Count = 0, Cap = 1024;
  long* Numbers = malloc(Cap * sizeof *Numbers);
  struct dirent* E;
  while ((E = readdir(D)) != NULL) {
    const char* N = E->d_name;
    size_t L = strlen(N), K = 0;
    while (K < L && isdigit((unsigned char)N[K])) ++K;
    if (K == 0 || L != K + 4 || strcasecmp(N + K, ".msg") != 0) continue;
    if (Count == Cap) Numbers = realloc(Numbers, (Cap *= 2) * sizeof *Numbers);
    Numbers[Count++] = atol(N);
  }
  closedir(D);
  qsort(Numbers, Count, sizeof *Numbers, ByNumber);
  static char Buf[1 << 20];
  char Path[4200];
  for (size_t I = 0; I < Count; ++I) {
    snprintf(Path, sizeof Path, "%s%ld.msg", Folder, Numbers[I]);
    int Fd = open(Path, O_RDONLY | O_CLOEXEC);
    if (Fd < 0) continue;
    ssize_t Got = read(Fd, Buf, sizeof Buf);
    close(Fd);
    if (Got < 190) continue;
    const unsigned char* H = (const unsigned char*)Buf;
    const char* Text = Buf + 190;
    size_t TextLen = strnlen(Text, (size_t)Got - 190);
    /* The addresses: net and node of the header, the zones of INTL. */
    unsigned OZone = 2, DZone = 2;
    const char* Intl = memmem(Text, TextLen, "\x01INTL ", 6);
    if (Intl) {
      unsigned DZ, DN2, DNo, OZ, ON2, ONo;
      if (sscanf(Intl + 6, "%u:%u/%u %u:%u/%u", &DZ, &DN2, &DNo, &OZ, &ON2, &ONo) == 6) OZone = OZ, DZone = DZ;
    }
    char OA[32], DA[32];
    int ON = snprintf(OA, sizeof OA, "%u:%u/%u", OZone, Get16(H + 172), Get16(H + 168));
    int DN = snprintf(DA, sizeof DA, "%u:%u/%u", DZone, Get16(H + 174), Get16(H + 166));
    if (!NameOk(&FromNames, Buf, strnlen(Buf, 36)) || !NameOk(&ToNames, Buf + 36, strnlen(Buf + 36, 36)) ||
        !NameOk(&Subjects, Buf + 72, strnlen(Buf + 72, 72)) || !AddrOk(&FromAddrs, OA, (size_t)ON) ||
        !AddrOk(&ToAddrs, DA, (size_t)DN))
      continue;
    ScanText(Text, TextLen, 1);
  }
  free(Numbers);
}

/* ---- storing ---- */

static int SyncPath(const char* Path) {
  int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return 1;
  int Rc = fsync(Fd);
  close(Fd);
  return Rc != 0;
}

static void Store(const char* Path, const char* A, size_t AN, const char* B, size_t BN, const char* C, size_t CN) {
  char Temp[4200], Dir[4200];
  snprintf(Temp, sizeof Temp, "%s.floor.tmp", Path);
  int Fd = open(Temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) Die("cannot store");
  WriteAll(Fd, A, AN);
  WriteAll(Fd, B, BN);
  WriteAll(Fd, C, CN);
  if (fsync(Fd) != 0) Die("fsync failed");
  close(Fd);
  if (rename(Temp, Path) != 0) Die("rename failed");
  const char* Slash = strrchr(Path, '/');
  snprintf(Dir, sizeof Dir, "%.*s", Slash ? (int)(Slash - Path + 1) : 1, Slash ? Path : ".");
  SyncPath(Dir);
}

static void StoreConfig(void) {
  /* The header and the nodes with the removed areas' link bits cleared, then the kept areas. */
  size_t BitmapBytes = NodeBytes - 95;
  unsigned char* Clear = calloc(BitmapBytes + 1, 1);
  for (int A = 0; A < AreaCount; ++A) {
    if (!Removed[A]) continue;
    unsigned Conf = Get16(Cfg + AreasAt + (size_t)A * 190 + 54);
    if (Conf / 8 < BitmapBytes) Clear[Conf / 8] |= (unsigned char)(0x80u >> (Conf % 8));
  }
  for (int N = 0; N < NodeCount; ++N) {
    unsigned char* B = Cfg + NodesAt + (size_t)N * NodeBytes + 95;
    for (size_t I = 0; I < BitmapBytes; ++I) B[I] &= (unsigned char)~Clear[I];
  }
  size_t Kept = AreasAt;
  for (int A = 0; A < AreaCount; ++A) {
    if (Removed[A]) continue;
    memmove(Cfg + Kept, Cfg + AreasAt + (size_t)A * 190, 190);
    Kept += 190;
  }
  uint16_t Left = (uint16_t)(AreaCount - (int)Killed);
  Cfg[8] = (unsigned char)(Left & 0xFF);
  Cfg[9] = (unsigned char)(Left >> 8);
  size_t Tail = AreasAt + (size_t)AreaCount * 190;
  Store(CfgName, (const char*)Cfg, Kept, (const char*)Cfg + Tail, CfgLen - Tail, NULL, 0);
  free(Clear);
}

int main(void) {
  InitUp();
  ReadControlFile();
  {
    /* The log: appended, after one empty line when it exists. */
    struct stat St;
    int Existed = stat(LogName, &St) == 0;
    if (LogMode >= 0) LogFd = open(LogName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (LogFd >= 0 && Existed) WriteAll(LogFd, "\r\n", 2);
  }
  char Line[4200];
  int N = snprintf(Line, sizeof Line, "loading [%s]...", CfgName);
  Log(Line, (size_t)N, 2);
  LoadConfig();
  LogZ("success!", 2);
  size_t DbLen;
  char* Db = ReadWhole(DbName, &DbLen);
  if (!Db) Die("cannot read the database");
  LogZ("scanning netmail base...", 2);
  if (ScanArea[0] == 'J' || ScanArea[0] == 'j' || ScanArea[0] == '!') {
    ScanJam(ScanArea + 1);
  } else if (ScanArea[0] == '\0') {
    ScanMsgFolder();
  } else {
    Die("a ScanArea of this kind has no floor");
  }
  LogZ("done!", 2);
  N = snprintf(Line, sizeof Line, "storing [%s]... ", CfgName);
  Log(Line, (size_t)N, 2);
  FlushLog();
  StoreConfig();
  Store(DbName, Db, DbLen, NewRecords, NewLen, NULL, 0);
  LogZ("done!", 2);
  FlushLog();
  if (LogFd >= 0) close(LogFd);
  free(Db);
  free(Cfg);
  return 0;
}
