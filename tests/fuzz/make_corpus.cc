// make_fuzz_corpus DIR: writes the seed corpora of the fuzz targets into
// DIR/<target>/, every seed made by the project's own writers (the
// fastecho.cfg writer and its text dump, the database and journal encoders,
// the message bases, the stored text composer) plus the JAM subfields no
// writer makes, built with the JAM encoders. Run again after a format change
// and commit what it wrote.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "app/ctl_parser.h"
#include "app/area_seen.h"
#include "app/run_journal.h"
#include "fecfg/config_text.h"
#include "fecfg/fastecho_config.h"
#include "fecfg/fastecho_format.h"
#include "fecfg_writer.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/index_hash.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/stored_text.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/random.h"
#include "util/le_codec.h"
#include "support/fake_env.h"

using namespace torv;

namespace fs = std::filesystem;

namespace {

// Builds descriptions of small systems in memory, encodes them and writes each result as one seed
// file under Out. main() fills Out and Work and fixes the clock and the random source before the
// first seed function runs. Those functions hand their bytes to Seed(); BaseSeeds() first lets the
// message bases write real files under Work and then joins them with Parts(). A seed that stands
// for several files holds them in a fixed order between separators, and its target has to split it
// in that same order.
fs::path Out;
fs::path Work;  // where bases are written before their files become seeds

// A file that can't be opened gives an empty string, so a base that lacks one of its files still
// yields a part for it and the later parts keep their places.
std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Replaces a seed of the same name and leaves the other files of the directory alone, so a seed
// dropped from this program stays on disk until it is deleted by hand.
void Seed(const std::string& Target, const std::string& Name, const std::string& Bytes) {
  fs::create_directories(Out / Target);
  std::ofstream F(Out / Target / Name, std::ios::binary | std::ios::trunc);
  F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!F.flush()) {
    std::fprintf(stderr, "cannot write %s/%s\n", Target.c_str(), Name.c_str());
    std::exit(1);
  }
}

std::string Parts(const fs::path& Dir, const std::vector<std::string>& Names) {
  std::vector<std::string> P;
  for (const std::string& N : Names) P.push_back(Slurp(Dir / N));
  return JoinFuzzParts(P);
}

fs::path FreshDir(const std::string& Name) {
  const fs::path D = Work / Name;
  fs::remove_all(D);
  fs::create_directories(D);
  return D;
}

tFeAddr Addr(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point = 0) {
  return tFeAddr{Zone, Net, Node, Point};
}

// ---- fastecho.cfg ----

tFeCfgDesc SmallSystem() {
  tFeCfgDesc D;
  // Room for 16 areas and 8 nodes keeps the bitmaps at two bytes and one, and still holds the six
  // areas and three nodes below.
  D.MaxAreas = 16;
  D.MaxNodes = 8;
  D.NetmailPath = "C:\\FE\\NETMAIL\\";
  D.SemaphoreDir = "C:\\FE\\SEM";
  D.SysopNames = {"Ivan Petrov", "Second Sysop"};
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas = {{Addr(2, 5020, 1), "fidonet"}, {Addr(2, 5020, 1, 1), ""}};
  tFeBlockDesc Groups;
  Groups.Type = 6;
  Groups.Groups = {{0, 3, "C:\\FE\\JAM\\", {0, 1}}, {1, 2, "C:\\FE\\SQ\\", {2}}};
  D.Blocks = {Akas, Groups};
  // Links name areas by tag, so each tag here needs its entry in D.Areas.
  D.Nodes = {
      {Addr(2, 5020, 10), {"RU.TEST", "RU.SQUISH", "RU.PASSIVE"}, 0, "UPLINK", "Uplink Sysop"},
      {Addr(2, 5020, 20), {"RU.TEST", "RU.MSG"}, 0, "DOWN1", "Down One"},
      {Addr(2, 5020, 30, 5), {"RU.TEST", "RU.OLD"}, 1, "DOWN2", "Point Five"},
  };
  // The last entry's tag differs from the first one's in case only, which gives name lookups a
  // duplicate to deal with.
  D.Areas = {
      {"RU.TEST", 3, 0, false, "C:\\FE\\JAM\\RUTEST", "Test area", 0, -1},
      {"RU.SQUISH", 2, 1, false, "C:\\FE\\SQ\\RUSQ", "Squish area", 0, -1},
      {"RU.MSG", 1, 0, false, "C:\\FE\\MSG\\RUMSG\\", "Msg area", 0, -1},
      {"RU.PASSIVE", 3, 0, true, "C:\\FE\\JAM\\PASSIVE", "Passive area", 0, -1},
      {"RU.OLD", 7, 26, true, "", "Pass-through area", 0, -1},
      {"ru.test", 3, 34, false, "C:\\FE\\JAM\\DUP", "Same name again", 1, 9},
  };
  return D;
}

void FeCfgSeeds() {
  auto Put = [](const std::string& Name, const tFeCfgDesc& D) {
    std::string Image, Error;
    if (BuildFeCfg(D, &Image, &Error)) {
      std::fprintf(stderr, "fastecho.cfg %s: %s\n", Name.c_str(), Error.c_str());
      std::exit(1);
    }
    Seed("fecfg", Name, Image);
  };
  tFeCfgDesc Empty;
  Empty.MaxAreas = 8;
  Empty.MaxNodes = 8;
  Put("empty.cfg", Empty);
  Put("small.cfg", SmallSystem());
  tFeCfgDesc Blocks = SmallSystem();
  Blocks.Seed = 0x5EED1234;
  auto Raw = [](std::uint16_t Type, std::size_t Size) {
    tFeBlockDesc B;
    B.Type = Type;
    // Fills the block with the low byte of its type: 4106 is 0x100A, so its bytes are 0x0A, the
    // same as those of type 10.
    B.Raw.assign(Size, static_cast<char>(Type));
    return B;
  };
  // Every known record kind once, an unknown kind, an empty block, two
  // neighbours of one kind, and bytes after the last area.
  Blocks.Blocks.insert(Blocks.Blocks.begin(), Raw(0, 10));
  // Two records' worth of each type. The sizes come from ExtRecordSize(), so they stay whole
  // multiples if a record size changes; type 1 stands twice to give the neighbours.
  for (std::uint16_t T : {1, 1, 8, 9, 10, 4106, 11, 4107, 12}) {
    Blocks.Blocks.push_back(Raw(T, 2 * fastecho::ExtRecordSize(T)));
  }
  Blocks.Blocks.push_back(Raw(300, 13));
  Blocks.Blocks.push_back(Raw(302, 0));
  Blocks.Trailing = std::string("\x01\x02trailing\xFF", 11);
  Put("blocks.cfg", Blocks);

  // Their text forms, as "fecfg dump" writes them (passwords shown, so they build).
  for (const std::string Name : {"empty.cfg", "small.cfg", "blocks.cfg"}) {
    // Reads back the images Put() has just written, so this loop has to come after the three
    // calls.
    tFastEchoConfig C;
    if (C.Load(CurrentEnv(), (Out / "fecfg" / Name).string())) {
      std::fprintf(stderr, "fastecho.cfg %s does not load: %s\n", Name.c_str(), C.ErrorText().str().c_str());
      std::exit(1);
    }
    Seed("fecfgtext", fs::path(Name).replace_extension(".txt").string(), DumpConfigText(C, true));
  }
}

// ---- control file and database ----

void CtlSeeds() {
  // Taken from kKeywords itself, so a new keyword gets into the seed on the next run.
  std::string All;
  for (const tKeywordInfo& K : kKeywords) All += std::string(K.Keyword) + " value\r\n";
  Seed("ctl", "every-keyword.ctl", All);
  Seed("ctl", "system.ctl",
       "; torv.ctl of a system\r\n"
       "@Define @Fe C:\\FE\r\n"
       "FastEchoConfig @Fe\\fastecho.cfg\r\n"
       "FromName \"Area Fix\"\r\nFromAddr 2:5020/10.0\r\nToName Ivan Petrov\r\nToAddr 2:5020/1\r\n"
       "Subject Reply from AreaFix\r\n"
       "MatchStr ^Area (.+) not found|\\0\r\n"
       "MatchStr \"^(\\S+)\\s+is not available\"|\\0   ; quoted\r\n"
       "StopScanAfter --- \r\nRemoveBase Yes\r\nLogName @Fe\\torv.log\r\nLog Debug\r\n"
       "ScanArea F@Fe\\NETMAIL\r\nKillScannedMsg Valid\r\nEchoMailOnly no\r\n"
       "IncludeGroups AB1\r\nExcludeGroups *\r\nExcludeArea ^RU\\.SYSOP\r\n"
       "RenameAreas @Fe\\@AreaGroup\\@AreaName\r\nCreateFlag @Fe\\fe.now\r\nTorvDataBase torv.dat\r\n"
       "DenyCreateTime $1F\r\nNotifyTemplate notify.tpl\r\nNotifyAreaTemplate area.tpl\r\nNotifyArea RU.LOCAL\r\n");
  Seed("ctl", "wrong-lines.ctl", "Log=Debug\r\nLOGNAME\r\n\tlog   Calm\r\n@define\r\n@Define a b c\r\na\r\n\"x\"\n\rnot a keyword\r");
}

void JournalSeeds() {
  tRunJournal J;
  // The letter is the kind of base, as in the specs given to OpenBase: J for JAM, F for a *.msg
  // directory, S for Squish. A move keeps it in a field of its own, while an erase puts it in
  // front of the path, so JC:\FE\JAM\GONE is J and C:\FE\JAM\GONE.
  J.Moves.push_back({"RU.TEST", 'J', "C:\\FE\\JAM\\RUTEST", "C:\\FE\\NEW\\RUTEST", false});
  J.Moves.push_back({"RU.MSG", 'F', "C:\\FE\\MSG\\RUMSG\\", "C:\\FE\\NEW\\RUMSG\\", true});
  J.Moves.push_back({"RU.SQUISH", 'S', "C:\\FE\\SQ\\RUSQ", "C:\\FE\\NEW\\RUSQ", false});
  J.Erases = {{"RU.GONE", "JC:\\FE\\JAM\\GONE"}, {"RU.SQGONE", "SC:\\FE\\SQ\\GONE"}};
  Seed("journal", "moves.journal", EncodeJournal(J));
  Seed("seen", "two.seen", std::string(kSeenSignature) + "\r\n1780000000 RU.LINUX\r\n1790000000 RU.FIDO\r\n");
  Seed("seen", "damaged.seen", std::string(kSeenSignature) + "\r\n17x RU.LINUX\r\n1790000000\r\n");
  Seed("seen", "echolist.na", "; list\r\nRU.LINUX  Linux talk\r\n#x\r\n\tRU.FIDO\n");
  // The intact journal comes first, so a reader gets through good records before it meets an
  // unknown kind Q, a cancel of 99 with only three moves, an erase with a single field and a move
  // with empty ones.
  Seed("journal", "damaged.journal", EncodeJournal(J) + "move\tRU.X\tQ\ta\tb\ncancel\t99\nerase\tX\n\r\nmove\t\t\t\t\n");
  // Here erase carries the spec alone, without an area tag in front of it.
  Seed("journal", "release1.journal",
       "torv run journal 1\nmove\tRU.TEST\tJ\tC:\\FE\\JAM\\RUTEST\tC:\\FE\\NEW\\RUTEST\ncancel\t0\n"
       "erase\tJC:\\FE\\JAM\\GONE\n");
}

// The start-up repair's journals, for the tree of targets/repair_target.cc
// (drive C: holding FE\JAM, FE\SQ and FE\MSG; killed areas RU.GONE, RU.OLD,
// RU.SQGONE, RU.BACK made again, RU.FAR; files of no area in OTHER and in the
// folder "outside" beside the drive).
void RepairSeeds() {
  tRunJournal J;
  J.Moves.push_back({"RU.JAM", 'J', "C:\\FE\\JAM\\RUJAM", "C:\\FE\\NEW\\RUJAM", false});
  J.Moves.push_back({"RU.MSG", 'F', "C:\\FE\\MSG\\RUMSG\\", "C:\\FE\\NEW\\RUMSG\\", true});
  J.Moves.push_back({"RU.SQ", 'S', "C:\\FE\\SQ\\RUSQ", "c:/fe/new/rusq", false});
  J.Erases = {{"RU.GONE", "JC:\\FE\\JAM\\GONE"},
              {"RU.OLD", "FC:/fe/msg/old/"},
              {"RU.SQGONE", "SC:\\FE\\SQ\\SQGONE"},
              {"RU.PASS", "JC:\\FE\\JAM\\PASSOLD"}};
  const std::string Whole = EncodeJournal(J);
  Seed("repair", "whole.journal", Whole);
  // rfind looks for the last end line, which EncodeJournal must go on writing: without it this
  // seed would be the whole journal and the substr at the tail of the next one would throw.
  Seed("repair", "cut-short.journal", Whole.substr(0, Whole.rfind("end\t")));
  Seed("repair", "damaged-neighbour.journal", Whole.substr(0, Whole.rfind("end\t")) + "erase\tRU.OLD\tFC:\\FE\\MSG\\OLD\\\n" +
                                                   Whole.substr(Whole.rfind("end\t")));
  // Every erase refused or no longer wanted: a path outside the folders of
  // bases, ".." steps out of them, the netmail folder, an area never killed,
  // an area made again, a drive not mapped, the root, the drive's own folder.
  tRunJournal R;
  // Each entry's second string is a kind letter and a path joined together. In
  // JC:\FE\JAM\..\..\..\outside\FAR two steps up reach the root of the drive and the third leaves
  // it, landing in the folder beside it. The last entry is RU.JAM's own base, spelled in lower
  // case, under the tag of a killed area.
  R.Erases = {{"RU.FAR", "Joutside\\FAR"},
              {"RU.GONE", "JC:\\FE\\JAM\\..\\..\\..\\outside\\FAR"},
              {"RU.GONE", "F/nonexistent/../../../"},
              {"RU.OLD", "FC:\\FE\\MSG\\NETMAIL\\"},
              {"RU.JAM", "JC:\\FE\\JAM\\GONE"},
              {"RU.NEVER", "JC:\\FE\\JAM\\GONE"},
              {"RU.BACK", "JC:\\FE\\JAM\\BACK"},
              {"RU.GONE", "FC:\\OTHER\\"},
              {"RU.FAR", "JC:\\OTHER\\FAR"},
              {"RU.OLD", "FD:\\FE\\MSG\\OLD\\"},
              {"RU.OLD", "F/"},
              {"RU.OLD", "FC:\\FE\\"},
              {"RU.GONE", "Jc:\\fe\\jam\\rujam"}};
  Seed("repair", "refused.journal", EncodeJournal(R));
  Seed("repair", "release1.journal",
       "torv run journal 1\nmove\tRU.JAM\tJ\tC:\\FE\\JAM\\RUJAM\tC:\\FE\\NEW\\RUJAM\n"
       "erase\tJC:\\FE\\JAM\\GONE\nerase\tFC:\\FE\\MSG\\OLD\\\n");
  // A journal of another system: its areas, on the same drive.
  tRunJournal Other;
  Other.Moves.push_back({"RU.TEST", 'J', "C:\\FE\\JAM\\RUTEST", "C:\\FE\\NEW\\RUTEST", false});
  // The paths are those of RU.GONE and RU.SQGONE in the whole journal, so only the tags tell that
  // these erases belong to another system.
  Other.Erases = {{"RU.TEST", "JC:\\FE\\JAM\\GONE"}, {"RU.SQUISH", "SC:\\FE\\SQ\\SQGONE"}};
  Seed("repair", "other-system.journal", EncodeJournal(Other));
}

void DatabaseSeeds() {
  tKilledAreaList K;
  tNotifyLists N;
  Seed("database", "empty.dat", EncodeDatabase(K, N));
  K.Add("RU.OLD", 1700000000);
  K.Add("ru.test", -5);
  N.Queue("2:5020/20", "RU.OLD", "Old area", 1700000000);
  N.Queue("2:5020/20", "RU.TEST", "", 1700000100);
  N.Queue("2:5020/1", "RU.OLD", "Old area", 1700000000);
  N.Queue("2:5020/30.5", "", "", 0);  // an empty list
  Seed("database", "lists.dat", EncodeDatabase(K, N));
}

// ---- messages and bases ----

// A netmail with everything the stored text knows: kludges, FLAGS, a tear
// line, an origin, SEEN-BY, PATH and Via lines.
tMessage FullMessage(int N, std::string_view AreaTag) {
  // N varies the message: odd numbers go to AreaFix and set afKillSent, multiples of 3 set
  // afImmediate, and the date moves on by N seconds from 10:20:30, so 7 gives 10:20:37 and N has
  // to stay below 30. An empty AreaTag makes a netmail, without an origin and for another address.
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/1.3");
  M.SetDestAddr(AreaTag.empty() ? "2:5020/20" : "2:5020/1");
  M.SetFromName("Ivan Petrov");
  M.SetToName(N % 2 ? "AreaFix" : "All");
  M.SetSubject(N % 2 ? "UPLINKPW" : "Areas");
  M.SetDate(tDateTime{2024, 3, 5, 10, 20, 30 + N});
  M.AreaTag = AreaTag;
  M.ReplyId = "2:5020/20 1234abcd";
  M.Pid = "TORV/LNX 0.7";
  M.Kludges.Add("\x01TZUTC: 0300");
  // Split in two because C is a hex digit: \x01CHRS in one literal would read as the character
  // 0x1C and then HRS.
  M.Kludges.Add("\x01" "CHRS: CP866 2");
  M.AttrFlags[afPrivate] = true;
  M.AttrFlags[afKillSent] = N % 2 == 1;
  M.AttrFlags[afDirect] = true;
  M.AttrFlags[afHubRouting] = true;  // only as a FLAGS word
  M.AttrFlags[afImmediate] = N % 3 == 0;
  M.Body.Write("Area RU.GONE not found\rSecond line\r\r");
  M.TearLine = " torv";
  M.HasTearLine = true;
  M.Origin = "A system ";
  M.HasOrigin = !AreaTag.empty();
  M.SeenBy.Add("5020/1 20 30");
  M.PathLines.Add("5020/1");
  M.AddVia("2:5020/1 @20240305.102030 torv");
  M.ViaLines.Add("\x01Recd 2:5020/1 20240305 torv");
  return M;
}

// Appends messages 1 to Messages to the base Spec names, the second as echomail of RU.ECHO and the
// others as netmail, then lets After work on the base while it is still open. The base goes away
// with B on return, so its files are to be read only after that. Spec is a kind letter followed by
// a path.
template <class tWrite>
void WriteBase(const std::string& Spec, int Messages, tWrite&& After) {
  std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  if (!B) {
    std::fprintf(stderr, "cannot open %s\n", Spec.c_str());
    std::exit(1);
  }
  for (int I = 1; I <= Messages; ++I) {
    tMessage M = FullMessage(I, I == 2 ? "RU.ECHO" : "");
    if (B->Write(M, B->Count + 1)) {
      std::fprintf(stderr, "cannot write to %s\n", Spec.c_str());
      std::exit(1);
    }
  }
  After(*B);
}

// One message appended to a JAM base by hand, with the subfields no writer
// makes: EmbInDat, Trace, the address kludges and a FLAGS subfield.
void AppendRawJamMessage(const fs::path& Dir) {
  std::string Hdr = Slurp(Dir / "base.jhr"), Txt = Slurp(Dir / "base.jdt"), Idx = Slurp(Dir / "base.jdx");
  std::string Sub;
  // A subfield is its encoded header, with the id and the data length, and then the data without a
  // terminator: 2:5020/9 gives length 8.
  auto Add = [&Sub](std::uint32_t Id, std::string_view Data) {
    std::uint8_t H[kJamSubfieldHeaderSize];
    EncodeJamSubfieldHeader(tJamSubfieldHeader{Id, static_cast<std::uint32_t>(Data.size())}, H);
    Sub.append(reinterpret_cast<const char*>(H), sizeof H);
    Sub.append(Data);
  };
  Add(kJamSfOAddress, "2:5020/9");
  Add(kJamSfDAddress, "2:5020/1");
  Add(kJamSfSenderName, "Far Away");
  Add(kJamSfReceiverName, "Ivan Petrov");
  Add(kJamSfSubject, "raw subfields");
  Add(kJamSfEmbInDat, "Recd 2:5020/9");
  Add(kJamSfEmbInDat, "TZUTC: 0100");
  Add(kJamSfTrace, "20240305102030 2:5020/9");
  Add(kJamSfFtsKludge, "INTL 2:5020/1 2:5020/9");
  Add(kJamSfFtsKludge, "AREA:RU.RAW");
  Add(kJamSfEnclosedFile, "file.zip");
  Add(kJamSfSeenBy2D, "5020/9");
  Add(kJamSfPath2D, "5020/9");
  Add(kJamSfFlags, "DIR HUB IMM");
  Add(4242, "unknown subfield");
  const std::string Text = "Text of the raw message\r";
  tJamMsgHeader H;
  H.SubfieldLen = static_cast<std::uint32_t>(Sub.size());
  // One more than the index records there are: after three messages this is number 4.
  H.MsgNum = static_cast<std::uint32_t>(Idx.size() / kJamIndexSize + 1);
  H.Attribute = kJamAttrLocal | kJamAttrTypeNet | kJamAttrFileAttach;
  H.DateWritten = 1709634030;
  // Taken while Txt still ends with the previous message; after the append below it would point
  // past the new text.
  H.TextOffset = static_cast<std::uint32_t>(Txt.size());
  H.TextLen = static_cast<std::uint32_t>(Text.size());
  std::uint8_t Head[kJamMsgHeaderSize] = {};
  EncodeJamMsgHeader(H, Head);
  std::uint8_t Ix[kJamIndexSize];
  // The CRC is of the name in the ReceiverName subfield, and the offset is the end of Hdr as it is
  // now, so this has to come before Hdr grows.
  EncodeJamIndex(tJamIndexRecord{JamCrc("Ivan Petrov"), static_cast<std::uint32_t>(Hdr.size())}, Ix);
  Hdr.append(reinterpret_cast<const char*>(Head), sizeof Head);
  Hdr += Sub;
  Txt += Text;
  Idx.append(reinterpret_cast<const char*>(Ix), sizeof Ix);
  tJamBaseHeader B;
  // The header at the front of Hdr still counts the old messages, so it is decoded, its count
  // raised by one, and encoded over itself.
  DecodeJamBaseHeader(reinterpret_cast<const std::uint8_t*>(Hdr.data()), B);
  B.ActiveMsgs += 1;
  EncodeJamBaseHeader(B, reinterpret_cast<std::uint8_t*>(Hdr.data()));
  // Each temporary stream is closed at the end of its statement, so the files are complete when
  // Parts() reads them.
  std::ofstream(Dir / "base.jhr", std::ios::binary | std::ios::trunc) << Hdr;
  std::ofstream(Dir / "base.jdt", std::ios::binary | std::ios::trunc) << Txt;
  std::ofstream(Dir / "base.jdx", std::ios::binary | std::ios::trunc) << Idx;
}

void BaseSeeds() {
  const std::vector<std::string> JamFiles = {"base.jhr", "base.jdt", "base.jdx", "base.jlr"};
  const std::vector<std::string> SqFiles = {"base.sqd", "base.sqi", "base.sql"};
  const std::string Text = ComposeText(FullMessage(1, ""));

  // JAM: three messages, replies 2 and 3 to 1, the raw one; then a deletion
  // that takes a reply out of its chain.
  fs::path D = FreshDir("jam");
  WriteBase("J" + (D / "base").string(), 3, [](tMsgBase& B) {
    B.LinkReply(1, 2);
    B.LinkReply(1, 3);
  });
  // Has to follow WriteBase, which lets go of the base on return, and to precede the seeds, which
  // are to hold this message too.
  AppendRawJamMessage(D);
  Seed("jam", "linked.jam", Parts(D, JamFiles));
  // The kind letter stands right before the first file's bytes, without a separator; the four
  // files and the text make five parts.
  Seed("basewrite", "linked-jam", "J" + Parts(D, JamFiles) + std::string(kFuzzPartSeparator) + Text);
  {
    // The braces end B's life here, so that the seed below is read from files no base object holds
    // any more.
    std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), "J" + (D / "base").string(), kAccessReadWrite + kDenyNone);
    (void)B->Delete(2);
  }
  Seed("jam", "deleted-reply.jam", Parts(D, JamFiles));
  D = FreshDir("jam-empty");
  WriteBase("J" + (D / "base").string(), 0, [](tMsgBase&) {});
  Seed("jam", "empty.jam", Parts(D, JamFiles));

  // Squish: three messages with replies, one deleted.
  D = FreshDir("squish");
  WriteBase("S" + (D / "base").string(), 3, [](tMsgBase& B) {
    B.LinkReply(1, 2);
    B.LinkReply(1, 3);
  });
  Seed("squish", "linked.sq", Parts(D, SqFiles));
  Seed("basewrite", "linked-squish", "S" + Parts(D, SqFiles) + std::string(kFuzzPartSeparator) + Text);
  {
    std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), "S" + (D / "base").string(), kAccessReadWrite + kDenyNone);
    (void)B->Delete(2);
  }
  Seed("squish", "deleted.sq", Parts(D, SqFiles));

  // *.msg: messages 1, 2, 3 and 7 (with a reply link), the private file.
  D = FreshDir("msgdir");
  WriteBase("F" + D.string(), 3, [](tMsgBase& B) {
    tMessage M = FullMessage(7, "");
    M.Replies[0] = 2;
    (void)B.Write(M, 7);
  });
  Seed("msgdir", "four.msg", Parts(D, {"1.msg", "2.msg", "3.msg", "7.msg", "lastread.klt"}));

  // A packet: header addresses and password, netmail and echomail (an AREA
  // line), and a message appended after a deletion.
  D = FreshDir("pkt");
  {
    std::unique_ptr<tMsgBase> P = NewBaseOfKind(CurrentEnv(), 'P');
    P->SetBaseOrigAddr("2:5020/1.2");  // kept by Create, which writes the header
    P->SetBaseDestAddr("2:5020/10");
    P->SetBasePassword("PKTPW");
    if (P->Create((D / "out.pkt").string(), kAccessReadWrite + kDenyNone)) std::exit(1);
  }
  WriteBase("P" + (D / "out.pkt").string(), 3, [](tMsgBase& B) { (void)B.Delete(1); });
  Seed("pkt", "three.pkt", Slurp(D / "out.pkt") + std::string(kFuzzPartSeparator) + Text);
}

void TextSeeds() {
  Seed("text", "netmail.txt", ComposeText(FullMessage(1, "")));
  Seed("text", "echomail.txt", ComposeText(FullMessage(2, "RU.ECHO")));
  Seed("text", "body-only.txt", ComposeText(FullMessage(3, ""), cpBody));
  // \x01 is cut off from words such as FMPT and FLAGS, as their F would be read as a hex digit.
  static const char kDamaged[] =
      "\x01MSGID: 2:5020/1.0@fidonet 1\r\x01INTL 2:5020/1\r\x01" "FMPT\r\x01TOPT x\r\x01" "FLAGS DIR  XYZ\r"
      "SEEN-BY:\r---\r * Origin: (\r\x01PATH: \r\n\x01Via\r\0\0";
  // sizeof keeps the two NUL bytes at the end and the - 1 drops only the literal's own terminator;
  // built from the pointer alone, the string would stop at the first NUL.
  Seed("text", "damaged.txt", std::string(kDamaged, sizeof kDamaged - 1));
}

void TemplateSeeds() {
  const std::string Sep(kFuzzPartSeparator);
  // Four more parts follow the template, each started by a separator. The 4-byte one is given its
  // length, because a string made from the literal alone would end after 0x07.
  const std::string Files = Sep + "first tip\r\nsecond tip\r\nthird\r\n" + Sep + std::string("\x07\x00\x00\x00", 4) + Sep +
                            "inserted @dfname line\r\n@InsertFile{insert.txt}\r\n" + Sep + "RU.ONE One\nRU.TWO Two";
  for (const fs::path& P : fs::directory_iterator(fs::path(TORV_SOURCE_DIR) / "examples/templates")) {
    Seed("template", P.filename().string(), Slurp(P) + Files);
  }
  Seed("template", "functions.tpl",
       "@Pad{LEFT|0|5|42} @Pad{center|*|20|x} @Num{,|1234567} @Size{4|123456789} @FromDec{255|16} @ToDec{ff|16}\r\n"
       "@UpStr{abc} @LoStr{ABC} @Trim{both|  x  | } @JustFileName{c:\\a\\b.txt} @JustPathName{a\\b} @JustExtension{b.txt}\r\n"
       "@AddMac{@Mine|value|yes}@MINE @RemMac{@@Mine}@Mine @@cSec @cDateStr @cTimeStr @SymbCR@SymbLF\r\n"
       "@Random{random.txt} @Random{none.txt}\r\n@InsertFile{insert.txt}\r\n@InsertFile{none.txt}\r\n"
       "@SetAttributes{Pvt|Cra|Dir}@SetFromName{Robot}@SetToAddr{1:2/3}@SetSubject{s} ; comment\r\n"
       "@BeginArea\r\n@AreaName|@AreaDesc|@aDay.@aMonth.@aYear @aTextMonth @aHour:@aMin:@aSec @AreaCount\r\n@EndArea\r\n"
       "\x01@:)@daddr @oaddr @dname @oname @dfname @dlname @ofname @olname @LongPID @PID @Version @Ver" +
           Files);
}

void RegexSeeds() {
  const std::string Sep(kFuzzPartSeparator);
  // Pattern, subject and a text with back references, in this order. The pattern captures RU.GONE
  // from the subject.
  Seed("regex", "areafix.re", "^Area (.+) not found" + Sep + "Area RU.GONE not found" + Sep + "\\0");
  // The subject matches with all four groups filled: RU.TEST, is with its space, not, and
  // available.
  Seed("regex", "classes.re",
       "^([A-Z0-9._-]+)[ \\t]+(is )?(not|no longer) (available|exists?)$" + Sep + "RU.TEST is not available" + Sep +
           "& \\1 \\0\\t\\n");
  Seed("regex", "operators.re", "(a|b)*c+d?[^e-g]\\w\\s\\S\\d.{0}x" + Sep + "ababccdzW 1.x" + Sep + "[&]");
}

// A fidoconfig main file and the areas file it includes, with what a husky
// system's files hold: variables, conditionals, defaults, continued lines,
// CR LF and comments.
void FidoConfigSeeds() {
  const std::string Sep(kFuzzPartSeparator);
  // The first part is the main file, and its include line names the second. Both sides of the if
  // hold an area, so the branch taken decides whether COND or NO is defined. The second part uses
  // CR LF and ends without a line break, so its last area has to be read up to the end of the
  // data.
  Seed("fidoconfig", "system.txt",
       "# main file\nSysop Ivan Durak\nAddress 2:5020/9999.1@fidonet\nLockFile /var/lock/hpt.lock\n"
       "MsgBaseDir /var/fido/msgb\nDupeHistoryDir /var/fido/dupes\nset BASES=/var/fido/msgb\n"
       "link Uplink\naka 2:5020/52\nouraka 2:5020/9999.1\nareafixpwd secret\n"
       "NetmailArea NETMAIL /var/fido/msgb/netmail -b msg\ninclude areas\n"
       "if [OS]==UNIX\nEchoArea COND /var/fido/msgb/cond -b Jam 2:5020/52\nelse\nEchoArea NO /n/n\nendif\n"
       "EchoArea VAR [BASES]/var 2:5020/52\n" +
           Sep +
           "EchoAreaDefaults -b Squish -g FIDO -dosfile\r\n"
           "EchoArea\tRU.TEST\t/var/fido/msgb/ru.test\t-d \"Test\" 2:5020/52 -def 2:5020/9999.7 -r # c\r\n"
           "echoarea ru.pass passthrough 2:5020/52 -def\r\n"
           "ECHOAREA RU.PAUSED /var/fido/msgb/ru.paused -b jam -paused 2:5020/52 2:5020/77\r\n"
           "LocalArea LOCAL /var/fido/msgb/local \\\r\n    -b msg -d \"Local\"\r\n"
           "EchoArea RU.LAST /var/fido/msgb/ru.last 2:5020/52");
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus DIR\n");
    return 2;
  }
  Out = Argv[1];
  // The process id keeps two runs at the same time out of each other's bases.
  Work = fs::temp_directory_path() / ("torv-corpus-" + std::to_string(getpid()));
  // The same seeds on every run: a fixed clock (dates, MSGID serials) and random source.
  tInstalledFakeEnv Env;
  Env.SetLocalNow(tLocalTime{2024, 3, 5, 10, 20, 30, 0});
  // The functions below share this one random source, so a call moved or added among them can
  // change the bytes of the seeds made after it.
  RandomSeed(1);
  FeCfgSeeds();
  CtlSeeds();
  DatabaseSeeds();
  JournalSeeds();
  RepairSeeds();
  BaseSeeds();
  TextSeeds();
  TemplateSeeds();
  RegexSeeds();
  FidoConfigSeeds();
  fs::remove_all(Work);
  return 0;
}
