// The area model on crashmail.prefs: what it reads (areas, EXPORT lists with
// their short forms, nodes, AKAs, templates, the lock), the edits byte for
// byte, with Debian's crashmail reading every edited file, and damaged or
// hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "areas/crashmail_address.h"
#include "areas/crashmail_areas.h"
#include "areas/crashmail_prefs_text.h"
#include "platform/env.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Tests how a crashmail.prefs file becomes an area model and how edits to the model come back as
// file bytes. The fixture class writes one prefs text into a scratch folder and loads it; its
// tests read the model through handles, or edit it and compare the staged bytes with the original
// text after a single replacement. Where crashmail is installed, the path found here lets the
// program itself read the same bytes as a second judge; an empty path makes those checks drop out.
// Further tests load damaged files and try the address and word parsers alone.
std::string FindCrashmail() {
  for (const char* C : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"}) {
    if (access(C, X_OK) == 0) return C;
  }
  return {};
}

// Every '@' stands for the test's folder. Comments, blank lines, odd
// spacing, tabs, CR LF lines, lower-case keywords, a bare path, a filter, and
// no line end after the last line.
std::string Fixture(const std::string& Dir) {
  std::string S =
      "; crashmail.prefs of 2:5020/1\n"
      "SYSOP \"Ivan Petrov\"\n"
      "LOGFILE \"@/cm.log\"\nLOGLEVEL 1\n"
      "INBOUND \"@/inb\"\nOUTBOUND \"@/outb\"\nTEMPDIR \"@/tmp\"\nCREATEPKTDIR \"@/tmp\"\nPACKETDIR \"@/pkt\"\n"
      "STATSFILE \"@/stats\"\nDUPEFILE \"@/dupes\" 200\n"
      "\n"
      "GROUPNAME A \"Fido\"\nGROUPNAME R \"Russian\"\n"
      "\n"
      "AKA 2:5020/1\nDOMAIN \"FidoNet\"\naka 2:5020/1.1\n"
      "\n"
      "NODE 2:5020/2 \"\" \"pkt\" PACKNETMAIL\n"
      "AREAFIXINFO \"own\" \"AR\" \"\" \"\"\n"
      "REMOTEAF \"AreaFix\" \"upsecret\"\n"
      "REMOTESYSOP \"Uplink Sysop\"\n"
      "\n"
      "NODE 2:5020/3.0 \"\" \"\"\nAREAFIXINFO \"down3\" \"A\" \"\" \"\"\n"
      "  node 2:5020/3.5 \"\" \"\"\n"
      "NODE 2:5021/7 \"\" \"\"\nPKTFROM 2:5020/1.1\n"
      "\n"
      "NETMAIL \"NETMAIL\" 2:5020/1 MSG \"@/msg/netmail\"\n"
      "AREA \"BAD\" 2:5020/1 MSG \"@/msg/bad\"\n"
      "AREA \"DEFAULT_AR\" 2:5020/1 JAM \"@/msg/%a\"\n"
      "AREA DEFAULT 2:5020/1 MSG \"@/msg/other/%l\"\n"
      "\n"
      "AREA \"RU.TEST\" 2:5020/1 JAM \"@/msg/rutest\"\r\n"
      "EXPORT %2:5020/2 3 .5\r\n"
      "DESCRIPTION \"Test area\"\r\n"
      "GROUP R\r\n"
      "\r\n"
      "area   \"RU.PASS\"\t2:5020/1\n"
      "EXPORT %2:5020/2\n"
      "EXPORT\t2:5021/7\n"
      "; a comment among its lines\n"
      "DESCRIPTION \"Pass through\"\n"
      "GROUP A\n"
      "\n"
      "AREA \"FIDO.MSG\" 2:5020/1 msg @/msg/fidomsg\n"
      "EXPORT 2:5020/2 2:5021/7\n"
      "  DESCRIPTION \"Msg area\"\n"
      "\n"
      "LOCALAREA \"LOCAL.NOTES\" 2:5020/1 JAM \"@/msg/notes\"\n"
      "\n"
      "FILTER TYPE=ECHOMAIL and TONAME=\"Ivan Petrov\"\n"
      "COPY \"LOCAL.NOTES\"\n"
      "\n"
      "AREA \"FIDO.LAST\" 2:5020/1 JAM \"@/msg/last\"\n"
      "EXPORT 2:5020/3 .5";
  std::string Out;
  // The '@' is replaced wherever it stands, inside quotes or not, so the text above cannot hold an
  // address with a domain such as 2:5020/1@fidonet.
  for (char C : S) {
    if (C == '@') {
      Out += Dir;
    } else {
      Out += C;
    }
  }
  return Out;
}

// Text with the one occurrence of Old replaced by New.
std::string Replaced(const std::string& Text, const std::string& Old, const std::string& New) {
  const std::size_t At = Text.find(Old);
  EXPECT_NE(At, std::string::npos) << Old;
  // When Old is missing, At is npos and At + 1 wraps to 0. This search then covers the whole text
  // and finds nothing again, so a missing piece fails the check above and not this one too.
  EXPECT_EQ(Text.find(Old, At + 1), std::string::npos) << Old;
  // The text goes back unchanged because substr with a start past the end would throw and hide the
  // failure already recorded.
  if (At == std::string::npos) return Text;
  return Text.substr(0, At) + New + Text.substr(At + Old.size());
}

// Gives each test its own folder with a fresh copy of the fixture text, already loaded. Original
// keeps the bytes as written, so that a test can work out what an edit should leave. Dir is
// declared first and is therefore destroyed last, after the model that read from it.
class CrashmailAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs = Dir / "crashmail.prefs";
    Original = Fixture(Dir.Path());
    PutFile(Prefs, Original);
    // Load returns true on failure, with the reason in ErrorText. A failed assertion here keeps
    // the test body from running on an empty model.
    ASSERT_FALSE(Areas->Load(CurrentEnv(), Prefs)) << Areas->ErrorText().str();
  }
  // Looks a tag up and records a failure when it is missing, but still returns kNoArea, so the
  // caller goes on with a handle that names nothing.
  tAreaHandle Area(const char* Tag) {
    const tAreaHandle A = Areas->FindArea(Tag);
    EXPECT_NE(A, kNoArea) << Tag;
    return A;
  }
  // Turns the node handles of an area into address text in the model's order, so that expectations
  // also fix the order in which EXPORT lines list their nodes.
  std::vector<std::string> LinkAddrs(tAreaHandle A) {
    std::vector<std::string> Addrs;
    for (const tNodeHandle N : Areas->Links(A)) Addrs.push_back(Areas->NodeAddr(N).str());
    return Addrs;
  }
  // What the commit writes; "" when it writes nothing.
  std::string Staged() {
    // Stage hands over whole files and not patches. The expectations below hold it to one file, at
    // the path the model was loaded from.
    const std::vector<tStagedFile> Files = Areas->Stage(tShortString(Prefs));
    if (Files.empty()) return {};
    EXPECT_EQ(Files.size(), 1u);
    EXPECT_EQ(Files[0].Path, Prefs);
    return Files[0].Bytes;
  }
  // Runs crashmail on Bytes with nothing inbound: true when it reads them
  // without a configuration error.
  void ExpectCrashmailReads(const std::string& Bytes) {
    const std::string Crashmail = FindCrashmail();
    // Without crashmail the check passes in silence, so the byte comparisons in the tests must be
    // enough by themselves.
    if (Crashmail.empty()) return;
    // The prefs text names these folders, and the toss works in them.
    for (const char* Sub : {"inb", "outb", "tmp", "pkt", "msg"}) std::filesystem::create_directories(Dir / Sub);
    // Written under another name, so that the file the tests load again and again keeps its
    // original bytes.
    PutFile(Dir / "peer.prefs", Bytes);
    const tRunResult R = RunProgram(Crashmail, {"SETTINGS", Dir / "peer.prefs", "TOSS"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    // The output is searched as well as the exit code, so a configuration error that crashmail
    // reports while still ending with 0 is caught.
    EXPECT_EQ(R.Output.find("Configuration error"), std::string::npos) << R.Output;
  }

  tScratchDir Dir;
  std::string Prefs, Original;
  std::unique_ptr<tAreaConfig> Areas = NewCrashmailAreas();
};

TEST_F(CrashmailAreasTest, ReadsAreasAsCrashmailDoes) {
  ExpectCrashmailReads(Original);
  // The DEFAULT templates, the netmail and the bad area are no areas of the
  // jobs; the others in the file's order.
  std::vector<std::string> Tags;
  for (const tAreaHandle A : Areas->Areas()) Tags.push_back(Areas->AreaTag(A).str());
  EXPECT_EQ(Tags, (std::vector<std::string>{"RU.TEST", "RU.PASS", "FIDO.MSG", "LOCAL.NOTES", "FIDO.LAST"}));
  EXPECT_EQ(Areas->AreaCount(), 5u);
  EXPECT_EQ(Areas->FindArea("BAD"), kNoArea);
  EXPECT_EQ(Areas->FindArea("NETMAIL"), kNoArea);
  EXPECT_EQ(Areas->NetmailPath(), Dir.Path() + "/msg/netmail");
  EXPECT_EQ(Areas->FindArea("DEFAULT_AR"), kNoArea);
  // Tags are found whatever their case; the edit cases rely on this when they remove ru.pass.
  EXPECT_EQ(Areas->FindArea("ru.pass"), Areas->FindArea("RU.PASS"));
  const std::string D = Dir.Path();
  struct tCase {
    const char* Tag;
    char Kind;  // 0 for none
    std::string Path, Desc, Group;
    bool Echo, PassThrough;
    std::vector<std::string> Links;
  };
  // In RU.TEST the line "%2:5020/2 3 .5" gives three links: a short form takes its missing parts
  // from the node before it, so 3 becomes 2:5020/3 and .5 becomes 2:5020/3.5. The % is no part of
  // the address. RU.PASS collects its links from two EXPORT lines, and LOCALAREA makes an area
  // that is not echomail.
  const tCase Cases[] = {
      {"RU.TEST", 'J', D + "/msg/rutest", "Test area", "R", true, false, {"2:5020/2", "2:5020/3", "2:5020/3.5"}},
      {"RU.PASS", 0, "", "Pass through", "A", true, true, {"2:5020/2", "2:5021/7"}},
      {"FIDO.MSG", 'F', D + "/msg/fidomsg", "Msg area", "", true, false, {"2:5020/2", "2:5021/7"}},
      {"LOCAL.NOTES", 'J', D + "/msg/notes", "", "", false, false, {}},
      {"FIDO.LAST", 'J', D + "/msg/last", "", "", true, false, {"2:5020/3", "2:5020/3.5"}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Tag);
    const tAreaHandle A = Area(C.Tag);
    // AreaKind is null for an area without a base, so the pointer is tested before its letter is
    // read; 0 stands for that case in the table.
    EXPECT_EQ(Areas->AreaKind(A) ? Areas->AreaKind(A)->Letter : 0, C.Kind);
    EXPECT_EQ(Areas->AreaPath(A), C.Path);
    EXPECT_EQ(Areas->AreaDesc(A), C.Desc);
    EXPECT_EQ(Areas->AreaGroup(A), C.Group);
    EXPECT_EQ(Areas->IsEchomail(A), C.Echo);
    EXPECT_EQ(Areas->IsPassThrough(A), C.PassThrough);
    EXPECT_FALSE(Areas->IsPassive(A));
    EXPECT_EQ(LinkAddrs(A), C.Links);
  }
  EXPECT_EQ(Areas->NoKindText(Area("RU.PASS")), "a pass-through area");
  EXPECT_EQ(Areas->StorageText(Area("FIDO.MSG")), "base type msg");
  // A filter copies into LOCAL.NOTES: removing it would break crashmail's file.
  EXPECT_EQ(Areas->EditRefusal(Area("LOCAL.NOTES")),
            "[" + Prefs + "] line 55 has a FILTER copying messages into [LOCAL.NOTES]: edit it by hand");
  EXPECT_EQ(Areas->EditRefusal(Area("RU.TEST")), "");
  // A JAM base has one side file beside it, named after the base path it is given and not the one
  // in the prefs file. A MSG folder has none.
  EXPECT_EQ(Areas->AreaSideFiles(Area("RU.TEST"), "/x/base"), (std::vector<tShortString>{"/x/base.cmhw"}));
  EXPECT_TRUE(Areas->AreaSideFiles(Area("FIDO.MSG"), "/x/base").empty());
}

TEST_F(CrashmailAreasTest, ReadsNodesAkasTemplatesAndTheSystem) {
  EXPECT_EQ(Areas->NodeCount(), 4u);
  struct tCase {
    const char* Addr;
    const char* Name;
    const char* Password;  // REMOTEAF's, else AREAFIXINFO's
    int Aka;
  };
  // 2:5020/2 has both passwords, "own" in AREAFIXINFO and "upsecret" in REMOTEAF, and the second
  // wins. 2:5020/3 has only the first kind, so "down3" is used. Aka is an index into the AKA lines
  // in file order; a node without PKTFROM gets 0.
  const tCase Cases[] = {
      {"2:5020/2", "Uplink Sysop", "upsecret", 0},
      {"2:5020/3", "", "down3", 0},
      {"2:5020/3.5", "", "", 0},
      {"2:5021/7", "", "", 1},  // PKTFROM names the point AKA
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Addr);
    const tNodeHandle N = Areas->FindNode(C.Addr);
    ASSERT_NE(N, kNoNode);
    EXPECT_EQ(Areas->NodeAddr(N), C.Addr);
    EXPECT_EQ(Areas->NodeName(N), C.Name);
    EXPECT_EQ(Areas->NodeAfixPassword(N), C.Password);
    EXPECT_EQ(Areas->NodeAka(N), C.Aka);
  }
  // A point of 0 and a domain do not count in the lookup, so the node written as 2:5020/3.0 is
  // found by either form.
  EXPECT_EQ(Areas->FindNode("2:5020/3.0@fidonet"), Areas->FindNode("2:5020/3"));
  EXPECT_EQ(Areas->FindNode("2:5020/4"), kNoNode);
  EXPECT_EQ(Areas->AkaAddr(0), "2:5020/1");
  EXPECT_EQ(Areas->AkaAddr(1), "2:5020/1.1");
  // An index past the last AKA gives empty text and no failure; the file has two, 0 and 1.
  EXPECT_EQ(Areas->AkaAddr(2), "");
  EXPECT_EQ(Areas->SysopName(), "Ivan Petrov");
  EXPECT_EQ(Areas->NetmailPath(), Dir / "msg/netmail");
  EXPECT_EQ(Areas->BusyFlagName(), Prefs + ".busy");
  EXPECT_EQ(Areas->MaxBasePath(), 79u);
  EXPECT_EQ(Areas->FormatName(), "crashmail.prefs");
  EXPECT_FALSE(Areas->HasPassiveAreas());
  EXPECT_EQ(Areas->Groups(), (std::vector<tShortString>{"A", "R"}));
  // DEFAULT_AR for A and R, DEFAULT for the rest; the folder before the %-code.
  struct tGroup {
    const char* Group;
    char Kind;
    std::string Path;
  };
  // DEFAULT_AR serves both of its letters. B has no template of its own and falls back to DEFAULT,
  // as does an area without a group. "/msg/other/%l" is cut before the %, which leaves
  // "/msg/other/".
  const tGroup Groups[] = {{"A", 'J', Dir / "msg/"}, {"R", 'J', Dir / "msg/"}, {"B", 'F', Dir / "msg/other/"},
                           {"", 'F', Dir / "msg/other/"}};
  for (const tGroup& G : Groups) {
    SCOPED_TRACE(G.Group);
    ASSERT_NE(Areas->GroupKind(G.Group), nullptr);
    EXPECT_EQ(Areas->GroupKind(G.Group)->Letter, G.Kind);
    EXPECT_EQ(Areas->GroupPath(G.Group), G.Path);
  }
}

// crashmail's own LOCK makes the file the model names as the busy flag.
TEST_F(CrashmailAreasTest, BusyFlagIsCrashmailsLock) {
  const std::string Crashmail = FindCrashmail();
  // Skipped openly here, unlike in the edit tests, because without the program nothing would be
  // left to check.
  if (Crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  tRunResult R = RunProgram(Crashmail, {"SETTINGS", Prefs, "LOCK"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(HostExists(Areas->BusyFlagName().str()));
  R = RunProgram(Crashmail, {"SETTINGS", Prefs, "UNLOCK"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_FALSE(HostExists(Areas->BusyFlagName().str()));
}

// Each edit changes only its lines, byte for byte, and crashmail reads the result.
TEST_F(CrashmailAreasTest, EditsRewriteOnlyTheirLines) {
  const std::string D = Dir.Path();
  struct tCase {
    const char* Name;
    // Handles are looked up inside the edit, on the model it is given, because the file is loaded
    // anew before each case.
    std::function<void(tAreaConfig&)> Edit;
    std::string Old, New;  // the bytes the edit replaces, and with what
  };
  const auto Node = [](tAreaConfig& C, const char* Addr) { return C.FindNode(Addr); };
  // Removing a node can change how the next one must be written. In "%2:5020/2 3 .5", without the
  // first node the 3 has nothing to take its zone and net from and becomes 2:5020/3, while .5
  // still follows it. Without the 3, a bare .5 would read as 2:5020/2.5, so it becomes 3.5. An
  // area that gets a base has backslashes turned into slashes, and its path is quoted when the
  // line had none before.
  const tCase Cases[] = {
      {"remove an area with CR LF lines", [](tAreaConfig& C) { C.RemoveArea(C.FindArea("RU.TEST")); },
       "AREA \"RU.TEST\" 2:5020/1 JAM \"" + D + "/msg/rutest\"\r\nEXPORT %2:5020/2 3 .5\r\nDESCRIPTION \"Test area\"\r\n"
       "GROUP R\r\n",
       ""},
      {"remove an area, keeping a comment among its lines", [](tAreaConfig& C) { C.RemoveArea(C.FindArea("ru.pass")); },
       "area   \"RU.PASS\"\t2:5020/1\nEXPORT %2:5020/2\nEXPORT\t2:5021/7\n; a comment among its lines\n"
       "DESCRIPTION \"Pass through\"\nGROUP A\n",
       "; a comment among its lines\n"},
      {"remove the last area, the file still without a final line end",
       [](tAreaConfig& C) { C.RemoveArea(C.FindArea("FIDO.LAST")); },
       "\nAREA \"FIDO.LAST\" 2:5020/1 JAM \"" + D + "/msg/last\"\nEXPORT 2:5020/3 .5", "\n"},
      {"pass-through area gets a base", [&](tAreaConfig& C) {
         C.ChangeBase(C.FindArea("RU.PASS"), *KindOfType('J'), D + "\\msg\\ru pass");
       },
       "area   \"RU.PASS\"\t2:5020/1\n", "area   \"RU.PASS\"\t2:5020/1 JAM \"" + D + "/msg/ru pass\"\n"},
      {"a bare path stays bare", [&](tAreaConfig& C) {
         C.ChangeBase(C.FindArea("FIDO.MSG"), *KindOfType('J'), D + "/msg/fidojam");
       },
       "AREA \"FIDO.MSG\" 2:5020/1 msg " + D + "/msg/fidomsg\n", "AREA \"FIDO.MSG\" 2:5020/1 JAM " + D + "/msg/fidojam\n"},
      {"set pass-through", [](tAreaConfig& C) { C.SetPassThrough(C.FindArea("RU.TEST")); },
       "AREA \"RU.TEST\" 2:5020/1 JAM \"" + D + "/msg/rutest\"\r\n", "AREA \"RU.TEST\" 2:5020/1\r\n"},
      {"unlink the first node: the next one is written in full",
       [&](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.TEST"), Node(C, "2:5020/2")); },
       "EXPORT %2:5020/2 3 .5\r\n", "EXPORT 2:5020/3 .5\r\n"},
      {"unlink a node a point is written against",
       [&](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.TEST"), Node(C, "2:5020/3")); },
       "EXPORT %2:5020/2 3 .5\r\n", "EXPORT %2:5020/2 3.5\r\n"},
      {"unlink a point", [&](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.TEST"), Node(C, "2:5020/3.5")); },
       "EXPORT %2:5020/2 3 .5\r\n", "EXPORT %2:5020/2 3\r\n"},
      {"unlink the only node of an EXPORT line: the line goes",
       [&](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.PASS"), Node(C, "2:5021/7")); }, "EXPORT\t2:5021/7\n", ""},
      {"unlink at the end of the file",
       [&](tAreaConfig& C) { C.RemoveLink(C.FindArea("FIDO.LAST"), Node(C, "2:5020/3.5")); },
       "EXPORT 2:5020/3 .5", "EXPORT 2:5020/3"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Loading again into the same model must drop the edit of the case before, or the staged bytes
    // would hold two edits.
    ASSERT_FALSE(Areas->Load(CurrentEnv(), Prefs)) << Areas->ErrorText().str();
    C.Edit(*Areas);
    const std::string Want = Replaced(Original, C.Old, C.New);
    EXPECT_EQ(Staged(), Want);
    ExpectCrashmailReads(Want);
    // The model says what the file now says.
    PutFile(Dir / "edited.prefs", Want);
    // A second model reads the expected bytes from disk, and the edited one must agree with it on
    // base path, pass-through state and links. This finds an edit that writes the right text but
    // leaves the model in memory behind.
    const std::unique_ptr<tAreaConfig> Again = NewCrashmailAreas();
    ASSERT_FALSE(Again->Load(CurrentEnv(), Dir / "edited.prefs")) << Again->ErrorText().str();
    for (const tAreaHandle A : Again->Areas()) {
      // An area is matched by its tag and not by its handle, since handles keep their meaning only
      // within the model that gave them.
      const tAreaHandle Same = Areas->FindArea(Again->AreaTag(A));
      ASSERT_NE(Same, kNoArea);
      EXPECT_EQ(Areas->AreaPath(Same), Again->AreaPath(A));
      EXPECT_EQ(Areas->IsPassThrough(Same), Again->IsPassThrough(A));
      // Here node handles of two models are compared directly. That works because no edit touches
      // the NODE lines, so both models read the same nodes in the same order.
      EXPECT_EQ(Areas->Links(Same), Again->Links(A));
    }
    // The loop walks the areas of the file just read, so an area that is gone from the file but
    // still in the edited model shows only in this count.
    EXPECT_EQ(Areas->AreaCount(), Again->AreaCount());
  }
}

TEST_F(CrashmailAreasTest, HandlesOutliveOtherAreasAndRefusedAreasStay) {
  // Both handles are taken before any edit. One area is then removed, and the other handle must
  // still name the same area although the removed one stood before it in the file.
  const tAreaHandle Test = Area("RU.TEST");
  const tAreaHandle Last = Area("FIDO.LAST");
  EXPECT_EQ(Staged(), "");  // nothing changed, nothing written
  Areas->RemoveArea(Test);
  EXPECT_EQ(Areas->FindArea("FIDO.LAST"), Last);
  EXPECT_EQ(Areas->AreaTag(Last), "FIDO.LAST");
  EXPECT_EQ(Areas->AreaCount(), 4u);
  // The removed area's handle names nothing; an edit through it changes nothing.
  EXPECT_EQ(Areas->AreaTag(Test), "");
  EXPECT_TRUE(Areas->Links(Test).empty());
  // The bytes after the one real edit. The calls that follow must all be without effect, so a
  // single comparison with this copy covers them together.
  const std::string AfterRemove = Staged();
  Areas->SetPassThrough(Test);
  Areas->ChangeBase(Test, *KindOfType('F'), "/x");
  Areas->RemoveLink(Test, Areas->FindNode("2:5020/3"));
  // A refused area is left as it is, and a packet is no area's base.
  Areas->RemoveArea(Area("LOCAL.NOTES"));
  Areas->ChangeBase(Last, *KindOfType('P'), "/x");
  EXPECT_EQ(Staged(), AfterRemove);
  // A path longer than crashmail keeps is cut to it.
  Areas->ChangeBase(Last, *KindOfType('F'), std::string(100, 'p'));
  // 79 is what MaxBasePath reports for this format. The 100 bytes asked for are cut to it without
  // an error, so a caller that needs the whole path must check the length itself.
  EXPECT_EQ(Areas->AreaPath(Last), std::string(79, 'p'));
}

TEST(CrashmailAreasLoadTest, DamagedAndHostileFilesAreRefused) {
  tScratchDir Dir;
  const std::string Head = "AKA 2:5020/1\nNODE 2:5020/2 \"\" \"\"\n";
  struct tCase {
    const char* Name;
    std::string Bytes;
    std::string Why;
  };
  // The endless line has no closing quote and no line end. The NUL case passes its length of 12,
  // because a plain literal would stop at the NUL.
  const tCase Cases[] = {
      {"endless line", Head + "DESCRIPTION \"" + std::string(5000, 'x'), "line 3 is longer than the 3999 bytes"},
      {"NUL byte", Head + std::string("SYSOP \"a\0b\"\n", 12), "line 3 holds a NUL byte"},
      {"EXPORT before any area", Head + "EXPORT 2:5020/2\nAREA \"A\" 2:5020/1\n", "line 3: EXPORT before any AREA"},
      {"AREA without AKA", Head + "AREA \"A\"\n", "line 3: AREA needs a tag and an AKA"},
      {"type without path", Head + "AREA \"A\" 2:5020/1 JAM\n", "line 3: base type [JAM] without a path"},
      {"bad node", Head + "NODE 5020/2 \"\" \"\"\n", "line 3: NODE [5020/2] is no node address"},
      {"bad AKA", "AKA two\n", "line 1: AKA [two] is no node address"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    PutFile(Dir / "c.prefs", C.Bytes);
    const std::unique_ptr<tAreaConfig> Areas = NewCrashmailAreas();
    EXPECT_TRUE(Areas->Load(CurrentEnv(), Dir / "c.prefs"));
    EXPECT_NE(Areas->ErrorText().str().find(C.Why), std::string::npos) << Areas->ErrorText().str();
    EXPECT_EQ(Areas->AreaCount(), 0u);
    EXPECT_EQ(Areas->NodeCount(), 0u);
  }
  // A file far larger than any is refused unread; a pipe or a folder is no file.
  PutFile(Dir / "huge.prefs", "");
  // Sets the size without writing the bytes, so the test can go one byte over the limit at little
  // cost.
  std::filesystem::resize_file(Dir / "huge.prefs", kPrefsFileMax + 1);
  // Opening a pipe for reading waits for a writer, and there is none here, so a load that did not
  // look at the file type first would hang the test.
  ASSERT_EQ(mkfifo((Dir / "pipe.prefs").c_str(), 0600), 0);
  std::filesystem::create_directories(Dir / "dir.prefs");
  // A folder gets the same text as a missing file; the pipe, which exists but is not a plain file,
  // gets its own.
  const std::pair<const char*, const char*> Files[] = {{"huge.prefs", "larger than"},
                                                       {"pipe.prefs", "not a plain file"},
                                                       {"dir.prefs", "no such file"},
                                                       {"none.prefs", "no such file"}};
  for (const auto& [Name, Why] : Files) {
    SCOPED_TRACE(Name);
    const std::unique_ptr<tAreaConfig> Areas = NewCrashmailAreas();
    EXPECT_TRUE(Areas->Load(CurrentEnv(), Dir / Name));
    EXPECT_NE(Areas->ErrorText().str().find(Why), std::string::npos) << Areas->ErrorText().str();
  }
}

// Lines an edit could not change without changing what crashmail reads:
// their areas are refused and left as they are.
TEST(CrashmailAreasLoadTest, RefusesAreasItCannotEditSafely) {
  tScratchDir Dir;
  const std::string Head = "AKA 2:5020/1\nNODE 2:5020/2 \"\" \"\"\n";
  struct tCase {
    const char* Name;
    std::string Bytes;
    std::string Why;  // "" for none
  };
  const tCase Cases[] = {
      {"words after the path", Head + "AREA \"X\" 2:5020/1 MSG \"/p\" extra\n", "line 3 has words after the base path"},
      {"AREA line near crashmail's limit",
       Head + "AREA \"X\" 2:5020/1 MSG \"/" + std::string(3900, 'p') + "\"\n", "line 3 is too long to take a new base"},
      {"EXPORT line near crashmail's limit",
       Head + "AREA \"X\" 2:5020/1\nEXPORT" + std::string(3980, ' ') + "2:5020/2\n", "line 4 is too long to take a node off"},
      {"a filter copies into the area", Head + "AREA \"X\" 2:5020/1\nFILTER TYPE=ECHOMAIL\ncopy x\n",
       "line 5 has a FILTER copying messages into [X]"},
      {"a plain area", Head + "AREA \"X\" 2:5020/1 MSG \"/p\"\nEXPORT 2:5020/2\n", ""},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    PutFile(Dir / "c.prefs", C.Bytes);
    const std::unique_ptr<tAreaConfig> Areas = NewCrashmailAreas();
    // These files must load: a refusal concerns one area and its edits, not the file.
    ASSERT_FALSE(Areas->Load(CurrentEnv(), Dir / "c.prefs")) << Areas->ErrorText().str();
    const tAreaHandle X = Areas->FindArea("X");
    const std::string Refusal = Areas->EditRefusal(X).str();
    if (C.Why.empty()) {
      EXPECT_EQ(Refusal, "");
      continue;
    }
    EXPECT_EQ(Refusal, "[" + Dir / "c.prefs" + "] " + C.Why + ": edit it by hand");
    // Each of these would change the area if the refusal were not heeded. Stage returns no file at
    // all when nothing changed, which shows that the three calls were ignored.
    Areas->RemoveLink(X, Areas->FindNode("2:5020/2"));
    Areas->SetPassThrough(X);
    Areas->RemoveArea(X);
    EXPECT_TRUE(Areas->Stage(Dir / "c.prefs").empty());
  }
}

TEST(CrashmailAddressTest, ShortFormsOfExportLines) {
  // Stands for the node before on an EXPORT line, 2:5020/3.7, from which a short form takes what
  // it lacks.
  const tCmAddr Prev{2, 5020, 3, 7};
  struct tCase {
    const char* Text;
    bool Valid;
    tCmAddr Want;
  };
  // Parts are taken from the left down to the first one written, and nothing to the right of it:
  // "8" keeps 2:5020 but gets point 0, not 7. ".5" keeps the node as well. A domain is dropped.
  // "1:2/.3" is refused because a net without a node cannot be completed.
  const tCase Cases[] = {
      {"1:2/3.4", true, {1, 2, 3, 4}}, {"1:2/3", true, {1, 2, 3, 0}},   {"5021/7", true, {2, 5021, 7, 0}},
      {"8", true, {2, 5020, 8, 0}},    {"8.1", true, {2, 5020, 8, 1}},  {".5", true, {2, 5020, 3, 5}},
      {"2:5020/1@fidonet", true, {2, 5020, 1, 0}}, {"2:5020", false, {}}, {"x", false, {}},
      {"", false, {}},                 {"1:2/.3", false, {}},           {"99999", false, {}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::optional<tCmAddr> A = ParseCmExportAddr(C.Text, Prev);
    ASSERT_EQ(A.has_value(), C.Valid);
    if (!A) continue;
    EXPECT_EQ(*A, C.Want);
    // The shortest form reads back as the same node.
    EXPECT_EQ(ParseCmExportAddr(CmExportAddrText(*A, Prev), Prev), A) << CmExportAddrText(*A, Prev).str();
  }
  // Same node as Prev but another point: with point 0 the node number has to be written, while a
  // point other than 0 can stand alone.
  EXPECT_EQ(CmExportAddrText({2, 5020, 3, 0}, Prev), "3");
  EXPECT_EQ(CmExportAddrText({2, 5020, 3, 5}, Prev), ".5");
  // This parser has no node before to lean on, so an address without a zone is refused. A NODE
  // line with 5020/2 fails the load for the same reason.
  EXPECT_FALSE(ParseCmAddr("5020/1").has_value());
}

TEST(CrashmailPrefsTextTest, WordsAsCrashmailReadsThem) {
  struct tCase {
    const char* Line;
    std::vector<std::string> Words;
  };
  // A quote opens a quoted word only at the word's start; inside ab"cd it is a plain character, so
  // the blank after it ends the word. Within quotes a backslash takes the next character as it is,
  // and an open quote runs to the end of the line. A semicolon starts a comment only as the first
  // character after any blanks.
  const tCase Cases[] = {
      {"DESCRIPTION \"a\\\"b c\"", {"DESCRIPTION", "a\"b c"}},
      {"  AREA\t\"X\"  2:1/1 ", {"AREA", "X", "2:1/1"}},
      {"DESCRIPTION ab\"cd ef\"", {"DESCRIPTION", "ab\"cd", "ef\""}},
      {"PATH \"C:\\\\fido\"", {"PATH", "C:\\fido"}},
      {"DESCRIPTION \"open", {"DESCRIPTION", "open"}},
      {"; AREA \"X\" 2:1/1", {}},
      {"  ; indented comment", {}},
      {"AREA \"P\" 2:1/1 ; not a comment", {"AREA", "P", "2:1/1", ";", "not", "a", "comment"}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    std::vector<std::string> Got;
    for (const tPrefsWord& W : PrefsWords(C.Line)) Got.push_back(W.Value);
    EXPECT_EQ(Got, C.Words);
  }
  // Writes a value as a word and reads it back. The empty value matters most: it must still count
  // as a second word, or the fields after it on a line would move up by one.
  for (const char* Value : {"plain", "with blank", "a\"q", "back\\slash", ""}) {
    SCOPED_TRACE(Value);
    const std::vector<tPrefsWord> W = PrefsWords("K " + PrefsWordText(Value, true));
    ASSERT_EQ(W.size(), 2u);
    EXPECT_EQ(W[1].Value, Value);
  }
}

}  // namespace

}  // namespace torv
