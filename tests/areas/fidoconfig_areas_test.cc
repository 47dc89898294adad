// The area model on husky's fidoconfig: what hpt reads (includes, variables,
// conditionals, EchoAreaDefaults, Link blocks), edits that rewrite only the
// lines they concern byte for byte, the lines it refuses to rewrite, hostile
// files, and husky's own parser on the edited files where it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "areas/fidoconfig_areas.h"
#include "platform/fs.h"
#include "support/fake_env.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Text with every "@D@" replaced by Dir.
std::string Fill(std::string Text, const std::string& Dir) {
  // Each search starts again at the beginning and the loop ends when no mark is left, so Dir
  // itself must not contain "@D@" or the replacement would never finish.
  for (std::size_t I; (I = Text.find("@D@")) != std::string::npos;) Text.replace(I, 3, Dir);
  return Text;
}

// Text with its one occurrence of Old replaced by New.
std::string Replaced(std::string Text, const std::string& Old, const std::string& New) {
  // Takes the first match, so Old has to be long enough to hit the intended line. If it is absent
  // the expectation fails and the text comes back unchanged.
  const std::size_t I = Text.find(Old);
  EXPECT_NE(I, std::string::npos) << Old;
  if (I != std::string::npos) Text.replace(I, Old.size(), New);
  return Text;
}

// Keeps the order in which the model lists the links, so comparisons against the result check
// order as well as content.
std::vector<std::string> LinkAddrs(const tAreaConfig& C, tAreaHandle A) {
  std::vector<std::string> Addrs;
  for (tNodeHandle N : C.Links(A)) Addrs.push_back(C.NodeAddr(N).str());
  return Addrs;
}

// A point with two uplinks' worth of setup: the main file (LF line ends) sets
// a variable, defines the links and includes the areas file (CR LF, tabs,
// comments, a continued line, no final line end).
constexpr char kMain[] =
    "# main fidoconfig of a test point\n"
    "Sysop  Ivan Durak\n"
    "Address 2:5020/9999.0@fidonet\n"
    "Address\t2:5020/9999.1\n"
    "LockFile @D@/hpt.lock\n"
    "MsgBaseDir @D@/msgb\n"
    "DupeHistoryDir @D@/dupes\n"
    "set AREADIR=@D@/msgb\n"
    "\n"
    "linkdefaults begin\n"
    "password  common\n"
    "linkdefaults end\n"
    "\n"
    "link Uplink Boss\n"
    "aka 2:5020/52\n"
    "ouraka 2:5020/9999.1\n"
    "areafixpwd SeCrEt\n"
    "\n"
    "Link Downlink\n"
    "AKA 2:5020/9999.7\n"
    "password downpw   # a comment after a value\n"
    "\n"
    "NetmailArea NETMAIL @D@/msgb/netmail -b msg\n"
    "BadArea BAD @D@/msgb/bad -b Squish\n"
    "EchoArea MAIN.AREA @D@/msgb/main.area -b Jam 2:5020/52\n"
    "include @D@/areas\n"
    "if [OS]==UNIX\n"
    "EchoArea COND.AREA @D@/msgb/cond -b Jam 2:5020/52\n"
    "endif\n"
    "EchoArea VAR.AREA [AREADIR]/var 2:5020/52\n";
constexpr char kAreas[] =
    "# echo areas\r\n"
    "EchoAreaDefaults -b Squish -g FIDO\r\n"
    "EchoArea\tRU.TEST\t@D@/msgb/ru.test\t-d \"Test area\" 2:5020/52 -def 2:5020/9999.7 -r # linked\r\n"
    "echoarea ru.pass passthrough -g RELAY 2:5020/52 -def\r\n"
    "\t# a comment between areas\r\n"
    "ECHOAREA RU.PAUSED @D@/msgb/ru.paused -b jam -paused 2:5020/52 -def 2:5020/77\r\n"
    "LocalArea LOCAL.ONE @D@/msgb/local.one \\\r\n"
    "    -b msg -d \"Local\"\r\n"
    "EchoArea RU.LAST @D@/msgb/ru.last 2:5020/52";

// Main and AreasText hold the two files exactly as written to disk, and tests derive the expected
// bytes from them. Config is the model loaded from those files; tests that need an unedited model
// create another one.
class FidoConfigAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Main = Fill(kMain, Dir.Path());
    AreasText = Fill(kAreas, Dir.Path());
    PutFile(Dir / "config", Main);
    PutFile(Dir / "areas", AreasText);
    // Both files must exist before this call, because the main one includes the other by its full
    // path.
    ASSERT_FALSE(Config->Load(CurrentEnv(), Dir / "config")) << Config->ErrorText().str();
  }
  // Reports a missing tag by name but still returns kNoArea, so the calling test goes on and the
  // failure shows which area was not found.
  tAreaHandle Area(std::string_view Tag) {
    const tAreaHandle A = Config->FindArea(Tag);
    EXPECT_NE(A, kNoArea) << Tag;
    return A;
  }
  // Rest brings its own leading slash: D("/msgb/var") is the path that Fill makes of
  // "@D@/msgb/var".
  std::string D(std::string_view Rest) const { return Dir.Path() + std::string(Rest); }

  tScratchDir Dir;
  std::string Main, AreasText;
  std::unique_ptr<tAreaConfig> Config = NewFidoConfigAreas();
};

TEST_F(FidoConfigAreasTest, ReadsWhatHptReads) {
  std::vector<std::string> Tags;
  // Areas come in reading order with an include expanded where it stands: those of the areas file
  // fall between MAIN.AREA, which precedes the include line, and COND.AREA, which follows it.
  for (tAreaHandle A : Config->Areas()) Tags.push_back(Config->AreaTag(A).str());
  // The netmail and bad areas are the tosser's own, not the jobs'.
  EXPECT_EQ(Tags, (std::vector<std::string>{"MAIN.AREA", "RU.TEST", "ru.pass", "RU.PAUSED", "LOCAL.ONE", "RU.LAST",
                                            "COND.AREA", "VAR.AREA"}));
  EXPECT_EQ(Config->AreaCount(), 8u);
  EXPECT_EQ(Config->FindArea("BAD"), kNoArea);
  EXPECT_EQ(Config->NetmailPath().str(), D("/msgb/netmail"));

  const tAreaHandle Test = Area("ru.test");
  EXPECT_EQ(Config->AreaKind(Test)->Letter, 'S');  // from EchoAreaDefaults
  EXPECT_EQ(Config->AreaPath(Test).str(), D("/msgb/ru.test"));
  EXPECT_EQ(Config->AreaDesc(Test).str(), "Test area");
  // The line of RU.TEST has no -g, so the group comes from EchoAreaDefaults, just as the kind
  // does.
  EXPECT_EQ(Config->AreaGroup(Test).str(), "FIDO");
  EXPECT_TRUE(Config->IsEchomail(Test));
  EXPECT_EQ(LinkAddrs(*Config, Test), (std::vector<std::string>{"2:5020/52", "2:5020/9999.7"}));

  const tAreaHandle Pass = Area("RU.PASS");
  EXPECT_TRUE(Config->IsPassThrough(Pass));
  EXPECT_EQ(Config->AreaKind(Pass), nullptr);
  // An area's own -g wins over the FIDO of the defaults.
  EXPECT_EQ(Config->AreaGroup(Pass).str(), "RELAY");
  EXPECT_EQ(Config->NoKindText(Pass).str(), "a pass-through area");

  const tAreaHandle Paused = Area("RU.PAUSED");
  EXPECT_EQ(Config->AreaKind(Paused)->Letter, 'J');
  EXPECT_TRUE(Config->IsPassive(Paused));
  EXPECT_FALSE(Config->IsPassive(Test));
  // The -def after the first address is an option of that link and must not end the list or count
  // as a link itself.
  EXPECT_EQ(LinkAddrs(*Config, Paused), (std::vector<std::string>{"2:5020/52", "2:5020/77"}));

  const tAreaHandle Local = Area("LOCAL.ONE");  // a continued line
  EXPECT_EQ(Config->AreaKind(Local)->Letter, 'F');
  EXPECT_EQ(Config->AreaDesc(Local).str(), "Local");
  // LocalArea lines are listed with the echo areas, and this flag is what tells them apart.
  EXPECT_FALSE(Config->IsEchomail(Local));
  EXPECT_EQ(Config->AreaPath(Area("VAR.AREA")).str(), D("/msgb/var"));

  // Nodes: the Link blocks, then an address only an area names.
  ASSERT_EQ(Config->NodeCount(), 3u);
  // A point of zero and a domain do not matter to the lookup: this finds the node whose block says
  // "aka 2:5020/52".
  const tNodeHandle Up = Config->FindNode("2:5020/52.0@fidonet");
  const tNodeHandle Down = Config->FindNode("2:5020/9999.7");
  const tNodeHandle Bare = Config->FindNode("2:5020/77");
  EXPECT_EQ(Up, 0);
  EXPECT_EQ(Config->NodeName(Up).str(), "Uplink Boss");
  // Both the link's own areafixpwd and, for the downlink, its plain password replace the "common"
  // of LinkDefaults. Case is kept, and the comment after "downpw" is not part of the value.
  EXPECT_EQ(Config->NodeAfixPassword(Up).str(), "SeCrEt");
  // The result is an index into the Address lines. OurAka 2:5020/9999.1 is the second of them,
  // hence 1.
  EXPECT_EQ(Config->NodeAka(Up), 1);
  EXPECT_EQ(Config->NodeName(Down).str(), "Downlink");
  EXPECT_EQ(Config->NodeAfixPassword(Down).str(), "downpw");
  EXPECT_EQ(Config->NodeAka(Down), 0);  // no OurAka: the first Address
  EXPECT_EQ(Config->NodeName(Bare).str(), "");
  // LinkDefaults reach Link blocks only: a node known just from an area line does not get the
  // password "common".
  EXPECT_EQ(Config->NodeAfixPassword(Bare).str(), "");
  EXPECT_EQ(Config->FindNode("2:5020/53"), kNoNode);

  // Addresses are given in their short form, so "2:5020/9999.0@fidonet" loses its zero point and
  // its domain. An index past the last Address gives an empty string, as the third line shows.
  EXPECT_EQ(Config->AkaAddr(0).str(), "2:5020/9999");
  EXPECT_EQ(Config->AkaAddr(1).str(), "2:5020/9999.1");
  EXPECT_EQ(Config->AkaAddr(2).str(), "");
  EXPECT_EQ(Config->SysopName().str(), "Ivan Durak");
  EXPECT_EQ(Config->BusyFlagName().str(), D("/hpt.lock"));
  EXPECT_EQ(Config->NetmailPath().str(), D("/msgb/netmail"));
  EXPECT_EQ(Config->FormatName().str(), "fidoconfig");
  EXPECT_EQ(Config->MaxBasePath(), 255u);
  std::vector<std::string> Groups;
  for (const tShortString& G : Config->Groups()) Groups.push_back(G.str());
  EXPECT_EQ(Groups, (std::vector<std::string>{"FIDO", "RELAY"}));
  // The only area in RELAY is pass-through, so no base in the group can supply an answer. The kind
  // agrees with the -b Squish of EchoAreaDefaults, and the folder with MsgBaseDir.
  EXPECT_EQ(Config->GroupKind("RELAY")->Letter, 'S');
  EXPECT_EQ(Config->GroupPath("RELAY").str(), D("/msgb/"));
}

// Each edit changes the bytes of its own line alone, in the file that holds it.
TEST_F(FidoConfigAreasTest, EditsRewriteOnlyTheirLines) {
  // An included file is staged under its resolved path, which can differ from the scratch path if
  // a folder on the way is a symbolic link. The main file keeps the path it was given.
  const std::string AreasPath = RealPath(CurrentEnv(), Dir / "areas");
  struct tCase {
    const char* Name;
    std::function<void(tAreaConfig&)> Edit;
    bool InMain;
    std::string Old, New;  // the bytes the edit replaces in that file
  };
  // A removed line takes its line end along; the last line has none, so the CR LF before it goes
  // instead and the file still ends without one. A new -b replaces the old one in place, or goes
  // right after the path if there was none. Joining a continued line drops only the backslash and
  // CR LF: one space before them and four of indentation leave five. Turning an area pass-through
  // drops its -b, and unlinking takes the options that follow the address.
  const std::vector<tCase> Cases = {
      {"remove an area", [](tAreaConfig& C) { C.RemoveArea(C.FindArea("ru.pass")); }, false,
       "echoarea ru.pass passthrough -g RELAY 2:5020/52 -def\r\n", ""},
      {"remove the last line, which has no line end",
       [](tAreaConfig& C) { C.RemoveArea(C.FindArea("RU.LAST")); }, false,
       "\r\nEchoArea RU.LAST @D@/msgb/ru.last 2:5020/52", ""},
      {"remove a continued line", [](tAreaConfig& C) { C.RemoveArea(C.FindArea("LOCAL.ONE")); }, false,
       "LocalArea LOCAL.ONE @D@/msgb/local.one \\\r\n    -b msg -d \"Local\"\r\n", ""},
      {"remove an area of the main file", [](tAreaConfig& C) { C.RemoveArea(C.FindArea("MAIN.AREA")); }, true,
       "EchoArea MAIN.AREA @D@/msgb/main.area -b Jam 2:5020/52\n", ""},
      {"give a pass-through area a base",
       [this](tAreaConfig& C) { C.ChangeBase(C.FindArea("ru.pass"), *KindOfType('J'), D("/msgb/ru.pass")); }, false,
       "echoarea ru.pass passthrough -g", "echoarea ru.pass @D@/msgb/ru.pass -b Jam -g"},
      {"change a base and its -b",
       [this](tAreaConfig& C) { C.ChangeBase(C.FindArea("RU.PAUSED"), *KindOfType('S'), D("/new/ru.paused")); },
       false, "RU.PAUSED @D@/msgb/ru.paused -b jam -paused", "RU.PAUSED @D@/new/ru.paused -b Squish -paused"},
      {"change a base that had no -b",
       [this](tAreaConfig& C) { C.ChangeBase(C.FindArea("RU.LAST"), *KindOfType('F'), D("/m/last")); }, false,
       "RU.LAST @D@/msgb/ru.last 2:5020/52", "RU.LAST @D@/m/last -b Msg 2:5020/52"},
      {"an edit joins a continued line",
       [this](tAreaConfig& C) { C.ChangeBase(C.FindArea("LOCAL.ONE"), *KindOfType('J'), D("/msgb/local.jam")); },
       false, "LocalArea LOCAL.ONE @D@/msgb/local.one \\\r\n    -b msg -d",
       "LocalArea LOCAL.ONE @D@/msgb/local.jam     -b Jam -d"},
      {"make an area pass-through", [](tAreaConfig& C) { C.SetPassThrough(C.FindArea("RU.PAUSED")); }, false,
       "RU.PAUSED @D@/msgb/ru.paused -b jam -paused", "RU.PAUSED passthrough -paused"},
      {"unlink a downlink with its option before a comment",
       [](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.TEST"), C.FindNode("2:5020/9999.7")); }, false,
       "-def 2:5020/9999.7 -r # linked", "-def # linked"},
      {"unlink the uplink and its -def",
       [](tAreaConfig& C) { C.RemoveLink(C.FindArea("RU.TEST"), C.FindNode("2:5020/52")); }, false,
       "\"Test area\" 2:5020/52 -def 2:5020/9999.7", "\"Test area\" 2:5020/9999.7"},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case starts from a fresh model. The staged bytes are only compared, not written, so the
    // files on disk stay as SetUp left them and the cases do not affect each other.
    std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
    ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config"));
    Case.Edit(*C);
    const std::vector<tStagedFile> Files = C->Stage(Dir / "config");
    ASSERT_EQ(Files.size(), 1u);
    const std::string& Before = Case.InMain ? Main : AreasText;
    EXPECT_EQ(Files[0].Path.str(), Case.InMain ? Dir / "config" : AreasPath);
    // Comparing whole files means that any byte changed outside the expected spot fails the case,
    // including a CR LF turned into LF.
    EXPECT_EQ(Files[0].Bytes, Replaced(Before, Fill(Case.Old, Dir.Path()), Fill(Case.New, Dir.Path())));
  }
}

TEST_F(FidoConfigAreasTest, AModelAfterEditsTellsWhatTheFilesNowSay) {
  // Both handles are taken before MAIN.AREA, which stands ahead of them in the list, is removed.
  // They have to keep naming the same areas afterwards.
  const tAreaHandle Pass = Area("ru.pass");
  const tAreaHandle Test = Area("RU.TEST");
  Config->RemoveArea(Area("MAIN.AREA"));
  Config->ChangeBase(Pass, *KindOfType('J'), D("/msgb/ru.pass"));
  Config->RemoveLink(Test, Config->FindNode("2:5020/9999.7"));
  Config->RemoveArea(Area("RU.LAST"));
  EXPECT_EQ(Config->FindArea("MAIN.AREA"), kNoArea);
  EXPECT_EQ(Config->FindArea("ru.pass"), Pass);  // handles outlive the removal of others
  EXPECT_EQ(Config->AreaKind(Pass)->Letter, 'J');
  EXPECT_FALSE(Config->IsPassThrough(Pass));
  EXPECT_EQ(LinkAddrs(*Config, Test), (std::vector<std::string>{"2:5020/52"}));

  // Main first; each changed file once with every edit in it; a reload of
  // the staged files reads the same.
  const std::vector<tStagedFile> Files = Config->Stage(Dir / "config");
  // MAIN.AREA was in the main file and the other three edits concern the areas file, so two files
  // are due, not four.
  ASSERT_EQ(Files.size(), 2u);
  EXPECT_EQ(Files[0].Path.str(), Dir / "config");
  for (const tStagedFile& F : Files) PutFile(F.Path.str(), F.Bytes);
  std::unique_ptr<tAreaConfig> Again = NewFidoConfigAreas();
  ASSERT_FALSE(Again->Load(CurrentEnv(), Dir / "config")) << Again->ErrorText().str();
  // Eight areas were read at first and two were removed.
  EXPECT_EQ(Again->AreaCount(), 6u);
  EXPECT_EQ(Again->AreaKind(Again->FindArea("ru.pass"))->Letter, 'J');
  EXPECT_EQ(Again->AreaPath(Again->FindArea("ru.pass")).str(), D("/msgb/ru.pass"));
  EXPECT_EQ(LinkAddrs(*Again, Again->FindArea("RU.TEST")), (std::vector<std::string>{"2:5020/52"}));
  // A freshly loaded model has no edits, so it stages nothing, even though it was read from files
  // an edit had produced.
  EXPECT_TRUE(Again->Stage(Dir / "config").empty());
}

// A line built from a variable, or inside a conditional, is not one whose
// bytes an edit could rewrite safely: the model says why and changes nothing.
TEST(FidoConfigNetmailTest, EchoAreaDefaultsDoNotApplyToTheNetmailArea) {
  tScratchDir Dir;
  PutFile(Dir / "config", "Address 2:5020/1\nEchoAreaDefaults -b Msg\nNetmailArea NETMAIL /m/n\n");
  std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
  ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config")) << C->ErrorText().str();
  // The path is reported only when the netmail area is a Msg base. Adding "-b msg" to the line
  // itself, as done next, makes the same folder appear.
  EXPECT_EQ(C->NetmailPath().str(), "") << "a netmail area without -b is Squish, whatever the echo areas' defaults";
  PutFile(Dir / "config", "Address 2:5020/1\nNetmailArea NETMAIL /m/n -b msg\n");
  // The same object is loaded a second time, so Load must replace what the first file left behind.
  ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config"));
  EXPECT_EQ(C->NetmailPath().str(), "/m/n");
}

TEST_F(FidoConfigAreasTest, RefusesLinesFromVariablesAndConditionals) {
  const std::string Config0 = Dir / "config";
  struct tCase {
    const char* Tag;
    std::string Refusal;
  };
  // The first message names the variable on the line although its value is set in the same file:
  // the line's bytes hold [AREADIR], not the path. The second gives both the area's line and the
  // line that opens the conditional, since the two may be in different files.
  const tCase Cases[] = {
      {"VAR.AREA", "[" + Config0 + "] line 30 uses [AREADIR]: edit it by hand"},
      {"COND.AREA", "[" + Config0 + "] line 28 lies inside the conditional at [" + Config0 +
                        "] line 27: edit it by hand"},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Tag);
    const tAreaHandle A = Area(Case.Tag);
    EXPECT_EQ(Config->EditRefusal(A).str(), Case.Refusal);
    // All four edits are tried without asking EditRefusal first. The model has to ignore them by
    // itself, and the checks below find the area and its link still there.
    Config->RemoveLink(A, Config->FindNode("2:5020/52"));
    Config->ChangeBase(A, *KindOfType('F'), D("/x"));
    Config->SetPassThrough(A);
    Config->RemoveArea(A);
    EXPECT_EQ(Config->FindArea(Case.Tag), A);
    EXPECT_EQ(LinkAddrs(*Config, A), (std::vector<std::string>{"2:5020/52"}));
  }
  EXPECT_EQ(Config->EditRefusal(Area("RU.TEST")).str(), "");
  // No edit was accepted, so there must be nothing to write.
  EXPECT_TRUE(Config->Stage(Dir / "config").empty());

  // A file read twice holds each of its areas twice: the bytes of one are
  // the bytes of the other.
  PutFile(Dir / "config", Main + "include " + Dir / "areas" + "\n");
  std::unique_ptr<tAreaConfig> Twice = NewFidoConfigAreas();
  ASSERT_FALSE(Twice->Load(CurrentEnv(), Dir / "config")) << Twice->ErrorText().str();
  // The line is counted within the included file, not across the whole configuration, and the file
  // is named by its resolved path.
  EXPECT_EQ(Twice->EditRefusal(Twice->FindArea("RU.TEST")).str(),
            "[" + RealPath(CurrentEnv(), Dir / "areas") + "] line 3 is in a file the configuration includes more than once: edit it by hand");
  // Only the file read twice is closed to edits. The main file was read once and its areas can
  // still be changed.
  EXPECT_EQ(Twice->EditRefusal(Twice->FindArea("MAIN.AREA")).str(), "");
}

// A link the area takes from EchoAreaDefaults is not on its line: no edit
// of the line can take it away, so it stays, and the file with it.
TEST(FidoConfigLinksTest, LinksFromTheDefaultsStay) {
  tScratchDir Dir;
  const std::string Text = "EchoAreaDefaults -b Jam 2:5020/9\nEchoArea A /m/a 2:5020/1 -def\n";
  PutFile(Dir / "config", Text);
  std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
  ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config")) << C->ErrorText().str();
  const tAreaHandle A = C->FindArea("A");
  // Links from the defaults come ahead of those on the area's own line.
  EXPECT_EQ(LinkAddrs(*C, A), (std::vector<std::string>{"2:5020/9", "2:5020/1"}));
  C->RemoveLink(A, C->FindNode("2:5020/9"));
  EXPECT_EQ(LinkAddrs(*C, A), (std::vector<std::string>{"2:5020/9", "2:5020/1"}));
  // The refused removal must not mark the file as edited either, or a commit would write it for
  // nothing.
  EXPECT_TRUE(C->Stage(Dir / "config").empty());
  C->RemoveLink(A, C->FindNode("2:5020/1"));
  EXPECT_EQ(LinkAddrs(*C, A), (std::vector<std::string>{"2:5020/9"}));
  const std::vector<tStagedFile> Files = C->Stage(Dir / "config");
  ASSERT_EQ(Files.size(), 1u);
  // The area's own link goes together with its -def and the space before it, and the defaults line
  // keeps its bytes.
  EXPECT_EQ(Files[0].Bytes, "EchoAreaDefaults -b Jam 2:5020/9\nEchoArea A /m/a\n");
}

// One area line (after an Address and what Before sets up) and what the model
// makes of it.
TEST(FidoConfigOptionsTest, OptionForms) {
  // Lines may hold several configuration lines; the area they describe is always A. The other
  // fields are what the model should answer for it.
  struct tCase {
    const char* Lines;
    char Kind;  // 0: none
    bool PassThrough, Paused;
    const char* Group;
    const char* Desc;
    std::vector<std::string> Links;
  };
  // Without -b anywhere the kind is Squish. On one line passthrough beats -b, but an area's own -b
  // overrides a passthrough from the defaults. An unknown base type such as hudson gives no kind
  // without making the area pass-through. The address after -a is that option's value, not a link.
  // Group defaults build on the EchoAreaDefaults in force when they are read: A keeps Msg, group E
  // and link 2:5020/9 although a later line says Jam. With CommentChar set to a semicolon, # is
  // ordinary text.
  const tCase Cases[] = {
      {"EchoArea A /m/a", 'S', false, false, "", "", {}},
      {"EchoArea A /m/a -b MSG", 'F', false, false, "", "", {}},
      {"echoarea A /m/a -B jam", 'J', false, false, "", "", {}},
      {"EchoArea A passthrough", 0, true, false, "", "", {}},
      {"EchoArea A PassThrough -b Jam", 0, true, false, "", "", {}},
      {"EchoArea A /m/a -pass -b Jam", 0, true, false, "", "", {}},
      {"EchoArea A /m/a -b Squish -paused", 'S', false, true, "", "", {}},
      {"EchoArea A /m/a 2:5020/1 -def -g G1 -d \"Two  words\"", 'S', false, false, "G1", "Two  words", {"2:5020/1"}},
      {"EchoArea \"A\" /m/a 2:5020/1.0 -r -w -mn 2:5020/2.3@fidonet 5020/3", 'S', false, false, "", "",
       {"2:5020/1", "2:5020/2.3", "2:5020/3"}},
      {"EchoArea A /m/a -$m 100 -p 14 -dupeCheck move -dupeHistory 11 -lr 1 -lw 2 -sbadd(5020/1) -a 2:5020/1.1 "
       "-scan manual -tooOld 90 -tooNew 30 -dosfile -nokillsb -r -w",
       'S', false, false, "", "", {}},
      {"EchoAreaDefaults passthrough -g DEF 2:5020/9\nEchoArea A", 0, true, false, "DEF", "", {"2:5020/9"}},
      {"EchoAreaDefaults -b Jam -g DEF\nEchoArea A /m/a -g OWN 2:5020/1", 'J', false, false, "OWN", "",
       {"2:5020/1"}},
      {"EchoAreaDefaults -b Jam\nEchoAreaDefaults off\nEchoArea A /m/a", 'S', false, false, "", "", {}},
      {"EchoAreaDefaults passthrough\nEchoArea A /m/a", 0, true, false, "", "", {}},
      {"EchoAreaDefaults passthrough\nEchoArea A /m/a -b jam", 'J', false, false, "", "", {}},
      {"EchoArea A /m/a -b hudson", 0, false, false, "", "", {}},
      {"AreaGroup G x.* a*\nAreaGroupDefaults G -b Jam -g GG 2:5020/5\nEchoArea A /m/a", 'J', false, false, "GG", "",
       {"2:5020/5"}},
      {"EchoAreaDefaults passthrough\nAreaGroup G b*\nAreaGroupDefaults G -b Jam\nEchoArea A", 0, true, false, "", "",
       {}},
      {"EchoAreaDefaults -g E 2:5020/9\nAreaGroup G A\nAreaGroupDefaults G -b Msg\nEchoAreaDefaults -b Jam\n"
       "EchoArea A /m/a",
       'F', false, false, "E", "", {"2:5020/9"}},
      {"CommentChar ;\nEchoArea A /m/a -d x#y ; 2:5020/1", 'S', false, false, "", "x#y", {}},
      {"EchoArea A /m/a -d \"a#b\" # 2:5020/1", 'S', false, false, "", "a#b", {}},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Lines);
    tScratchDir Dir;
    // The Address also completes short links: "5020/3" in one of the cases has no zone and becomes
    // 2:5020/3.
    PutFile(Dir / "config", std::string("Address 2:5020/1000\n") + Case.Lines + "\n");
    std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
    ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config")) << C->ErrorText().str();
    const tAreaHandle A = C->FindArea("a");
    ASSERT_NE(A, kNoArea);
    // AreaKind is null for an area without a usable base, which the table writes as 0.
    EXPECT_EQ(C->AreaKind(A) ? C->AreaKind(A)->Letter : 0, Case.Kind);
    EXPECT_EQ(C->IsPassThrough(A), Case.PassThrough);
    EXPECT_EQ(C->IsPassive(A), Case.Paused);
    EXPECT_EQ(C->AreaGroup(A).str(), Case.Group);
    EXPECT_EQ(C->AreaDesc(A).str(), Case.Desc);
    EXPECT_EQ(LinkAddrs(*C, A), Case.Links);
  }
}

// Variables come from Set, then from the environment; ifdef asks whether one
// is set at all.
TEST(FidoConfigVariablesTest, SetAndEnvironment) {
  // Declared before the model is loaded, because the load asks CurrentEnv() for variables the file
  // does not set.
  tInstalledFakeEnv Env;
  Env.SetEnvironmentVariable("FIDO_ROOT", "/srv/fido");
  tScratchDir Dir;
  // FIDO_ROOT is set, so the first branch gives BASES the value /srv/fido/msgb; the elseif would
  // hold too, but only one branch of a chain is taken. In the last block [module] matches h?t and
  // "not" turns that into false. The elif then compares an unset variable, which reads as empty,
  // with an empty right side, and so holds.
  PutFile(Dir / "config",
          "ifdef FIDO_ROOT\n"
          "  set BASES=[FIDO_ROOT]/msgb\n"
          "elseif [OS]==UNIX\n"
          "  set BASES=/wrong\n"
          "endif\n"
          "ifndef NOT_SET\n"
          "EchoArea E [BASES]/e\n"
          "else\n"
          "EchoArea NEVER /n/n\n"
          "endif\n"
          "if not [module] =~ h?t\n"
          "EchoArea NEVER2 /n/n\n"
          "elif [nothing]==\n"
          "EchoArea EMPTY /m/empty\n"
          "endif\n");
  std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
  ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config")) << C->ErrorText().str();
  EXPECT_EQ(C->AreaCount(), 2u);
  EXPECT_EQ(C->AreaPath(C->FindArea("E")).str(), "/srv/fido/msgb/e");
  EXPECT_EQ(C->FindArea("NEVER"), kNoArea);
  EXPECT_EQ(C->FindArea("NEVER2"), kNoArea);
  EXPECT_NE(C->FindArea("EMPTY"), kNoArea);
  // The refusal names the variable written on the line, not FIDO_ROOT, from which its value was
  // built.
  EXPECT_EQ(C->EditRefusal(C->FindArea("E")).str(), "[" + Dir / "config" + "] line 7 uses [BASES]: edit it by hand");
}

// hpt names an area's dupe file after its tag, or after the base's file name
// for an area with DOS names: only the latter moves with the base.
TEST(FidoConfigSideFilesTest, DupeFilesThatFollowTheBase) {
  struct tCase {
    const char* Setup;
    const char* Area;
    std::vector<std::string> Files;
  };
  // DupeBaseType picks the extension: dpd without one, dpt for TextDupes, dph for HashDupes. Names
  // are in lower case unless AreasFileNameCase says Upper, which affects the extension too. The
  // list is empty when all areas share one dupe base, when the area has no -dosfile of its own or
  // from the defaults, or when no DupeHistoryDir is set.
  const tCase Cases[] = {
      {"DupeHistoryDir /var/dupes/", "EchoArea A /m/a -dosfile", {"/var/dupes/new.dpd"}},
      {"DupeHistoryDir /var/dupes\nDupeBaseType TextDupes", "EchoArea A /m/a -dosfile", {"/var/dupes/new.dpt"}},
      {"DupeHistoryDir /var/dupes\ndupebasetype hashdupes\nAreasFileNameCase Upper", "EchoArea A /m/a -dosfile",
       {"/var/dupes/NEW.DPH"}},
      {"DupeHistoryDir /var/dupes\nEchoAreaDefaults -dosfile", "EchoArea A /m/a", {"/var/dupes/new.dpd"}},
      {"DupeHistoryDir /var/dupes\nDupeBaseType CommonDupeBase", "EchoArea A /m/a -dosfile", {}},
      {"DupeHistoryDir /var/dupes", "EchoArea A /m/a", {}},
      {"", "EchoArea A /m/a -dosfile", {}},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Setup) + " / " + Case.Area);
    tScratchDir Dir;
    // An empty Setup leaves a blank first line, which the reader skips.
    PutFile(Dir / "config", std::string(Case.Setup) + "\n" + Case.Area + "\n");
    std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
    ASSERT_FALSE(C->Load(CurrentEnv(), Dir / "config")) << C->ErrorText().str();
    std::vector<std::string> Files;
    // The second argument is the path of the new base. Only its file name counts: /m/x/New with
    // DupeHistoryDir /var/dupes gives /var/dupes/new.dpd.
    for (const tShortString& F : C->AreaSideFiles(C->FindArea("A"), "/m/x/New")) Files.push_back(F.str());
    EXPECT_EQ(Files, Case.Files);
  }
}

// Damaged or hostile configurations: a clear reason, never a crash, a hang
// or unbounded memory.
TEST(FidoConfigHostileTest, RefusedWithAReason) {
  struct tCase {
    const char* Name;
    std::function<void(const tScratchDir&)> Make;  // makes Dir/config and what it needs
    std::string Reason;                            // a part of the error text
  };
  // Turns a text into a maker for the table. The inner lambda holds its own copy of Body because
  // it runs long after Text has returned, and "@D@" is filled in only then, when the case's folder
  // exists.
  auto Text = [](std::string Body) {
    return [Body](const tScratchDir& D) { PutFile(D / "config", Fill(Body, D.Path())); };
  };
  std::string DeepIfs;
  // One if more than the 64 allowed. No endif is needed, as the depth is refused before the
  // missing ends could be.
  for (int I = 0; I < 65; ++I) DeepIfs += "if [OS]==UNIX\n";
  std::string Doubling = "set A=0123456789abcdef\n";
  // Each line doubles the 16 characters: after 12 of them the value is exactly 64 KiB, and the
  // 13th exceeds the limit. Unchecked, 20 doublings would reach 16 MiB.
  for (int I = 0; I < 20; ++I) Doubling += "set A=[A][A]\n";
  std::string Growing = "set A=";
  // At 60000 characters the variable stays under its own 64 KiB limit. Twenty uses on one line
  // make 1200000, which is above 1 MiB, so the limit on the line is the one that is hit.
  Growing += std::string(60000, 'x') + "\nEchoArea X /m/x -d ";
  for (int I = 0; I < 20; ++I) Growing += "[A]";
  // Most sizes lie just past a limit, so raising a limit in the reader means raising the size here
  // as well. Reason is only a fragment of the message, since the full text may contain the scratch
  // path. The pipe case has no writer: a plain open for reading would wait forever, so the file
  // type must be checked before that.
  const tCase Cases[] = {
      {"an include loop",
       [](const tScratchDir& D) {
         PutFile(D / "config", "include " + D / "areas" + "\n");
         PutFile(D / "areas", "include " + D / "config" + "\n");
       },
       "includes itself"},
      {"a file including itself", Text("include @D@/config\n"), "includes itself"},
      {"includes nested too deep",
       [](const tScratchDir& D) {
         PutFile(D / "config", "include " + D / "f1" + "\n");
         // Makes a chain from config through f1 to f20, in which no file repeats. Only the depth
         // limit can stop it, not the check for loops.
         for (int I = 1; I < 20; ++I) PutFile(D / ("f" + std::to_string(I)), "include " + D / ("f" + std::to_string(I + 1)) + "\n");
         PutFile(D / "f20", "EchoArea A /m/a\n");
       },
       "includes nest deeper than 16 files"},
      {"one file included too often",
       [](const tScratchDir& D) {
         std::string Body;
         // The same empty file is included 1001 times, one after another. The limit counts
         // readings, not different files, and neither depth nor loops play a part.
         for (int I = 0; I < 1001; ++I) Body += "include " + D / "empty" + "\n";
         PutFile(D / "config", Body);
         PutFile(D / "empty", "");
       },
       "includes more than 1000 files"},
      {"a huge file",
       [](const tScratchDir& D) {
         PutFile(D / "config", "");
         // Sets the size to one byte over 16 MiB without writing that much data from the test.
         std::filesystem::resize_file(D / "config", (16u << 20) + 1);
       },
       "larger than 16 MiB"},
      {"ifs nested too deep", Text(DeepIfs), "ifs nest deeper than 64"},
      {"a variable that doubles", Text(Doubling), "longer than 64 KiB"},
      {"a line that grows with its variables", Text(Growing), "grows beyond 1 MiB"},
      {"an endif without if", Text("EchoArea A /m/a\nendif\n"), "line 2: endif without if"},
      {"an else after else", Text("if [OS]==UNIX\nelse\nelse\nendif\n"), "line 3: else without if"},
      {"an if without endif", Text("ifdef OS\nEchoArea A /m/a\n"), "line 1: if without endif"},
      {"an if without operator", Text("if [OS]\nendif\n"), "has no ==, !=, =~ or !~"},
      {"a condition that runs a command", Text("if `id -u`==0\nendif\n"), "runs a command"},
      {"a missing include", Text("include @D@/nowhere\n"), "nowhere] cannot be found (included at ["},
      {"an include of a folder",
       [](const tScratchDir& D) {
         PutFile(D / "config", "include " + D.Path() + "\n");
       },
       "is not a plain file"},
      {"a pipe for the main file",
       [](const tScratchDir& D) { ASSERT_EQ(mkfifo((D / "config").c_str(), 0600), 0); }, "is not a plain file"},
      {"an area word hpt does not read", Text("EchoArea A /m/a bogus\n"), "[bogus] is neither an option nor a link"},
      {"an area without a file", Text("EchoArea A\n"), "line 1: the area names no file"},
      {"defaults of a group never defined", Text("AreaGroupDefaults G -b Jam\n"), "names no group"},
      {"more areas than any system carries",
       [](const tScratchDir& D) {
         std::string Body;
         for (int I = 0; I <= 100000; ++I) Body += "EchoArea A" + std::to_string(I) + " /m/a\n";
         PutFile(D / "config", Body);
       },
       "line 100001: the configuration holds more than 100000 areas"},
      {"an if with a side too long to compare", Text("if " + std::string(5000, 'x') + "=~x*\nendif\n"),
       "or a side longer than 4 KiB"},
      {"more link masks than the bound",
       [](const tScratchDir& D) {
         std::string Body = "link L\naka 2:5020/1\n";
         for (int I = 0; I <= 1000; ++I) Body += "EchoArea A" + std::to_string(I) + " /m/a 2:5020/*\n";
         PutFile(D / "config", Body);
       },
       "links by more than 1000 masks"},
      {"patterns that would take too long to match",
       [](const tScratchDir& D) {
         std::string Body = "AreaGroup G";
         // Three patterns of 300001 characters stay below the 1 MiB limit for a line, so the error
         // comes from the cost of matching and not from the length.
         for (int I = 0; I < 3; ++I) Body += " " + std::string(300000, 'x') + "*";
         Body += "\nAreaGroupDefaults G -b Jam\n";
         // These names begin with "a" and the patterns with "x", so no early match spares the rest
         // of the patterns for any of the ten areas.
         for (int I = 0; I < 10; ++I) Body += "EchoArea " + std::string(250, 'a') + std::to_string(I) + " /m/a\n";
         PutFile(D / "config", Body);
       },
       "take too long to match"},
      {"an option without its value", Text("EchoArea A /m/a -b\n"), "option -b has no value"},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    tScratchDir Dir;
    Case.Make(Dir);
    std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
    // Not fatal, so that a load which wrongly succeeds is reported together with whatever error
    // text there is.
    EXPECT_TRUE(C->Load(CurrentEnv(), Dir / "config"));
    EXPECT_NE(C->ErrorText().str().find(Case.Reason), std::string::npos) << C->ErrorText().str();
  }
}

// husky's own parser on every file the edits wrote, where it is installed
// (tparser of husky's fidoconf, built from its public sources; hpt has no
// Debian package).
TEST_F(FidoConfigAreasTest, HuskysParserReadsTheEditedFiles) {
  std::string Tparser;
  // An empty TORV_TPARSER counts as unset, and the search through PATH follows. A given path is
  // used without checking it first.
  if (const char* Given = std::getenv("TORV_TPARSER"); Given != nullptr && *Given != '\0') Tparser = Given;
  const char* Path = std::getenv("PATH");
  const std::string Dirs = Path != nullptr ? Path : "";
  for (std::size_t I = 0; Tparser.empty() && I <= Dirs.size();) {
    std::size_t E = Dirs.find(':', I);
    if (E == std::string::npos) E = Dirs.size();
    const std::string Candidate = Dirs.substr(I, E - I) + "/tparser";
    // An empty part is skipped; otherwise the candidate would be "/tparser" in the root folder.
    if (E > I && access(Candidate.c_str(), X_OK) == 0) Tparser = Candidate;
    I = E + 1;
  }
  // The skip stands before the edits, so without the parser the test is shown as skipped and not
  // as passed.
  if (Tparser.empty()) GTEST_SKIP() << "husky's tparser is not installed (set TORV_TPARSER to one built from fidoconf)";

  // The edits cover both files and each way of rewriting a line: removal in the middle and at the
  // end, a new base, a joined continuation, pass-through and an unlinked node.
  Config->RemoveArea(Area("MAIN.AREA"));
  Config->ChangeBase(Area("ru.pass"), *KindOfType('J'), D("/msgb/ru.pass"));
  Config->ChangeBase(Area("LOCAL.ONE"), *KindOfType('S'), D("/msgb/local.sq"));
  Config->SetPassThrough(Area("RU.PAUSED"));
  Config->RemoveLink(Area("RU.TEST"), Config->FindNode("2:5020/9999.7"));
  Config->RemoveArea(Area("RU.LAST"));
  // Overwrites the files the model was loaded from. The parser is given only the main file and
  // reaches the edited areas file through its include line.
  for (const tStagedFile& F : Config->Stage(Dir / "config")) PutFile(F.Path.str(), F.Bytes);
  const tRunResult R = RunProgram(Tparser, {Dir / "config"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
}

}  // namespace

}  // namespace torv
