// Applying a template file to an outgoing message: header directives, the
// message macros, @InsertFile, and what is data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "msgbase/message.h"
#include "platform/env.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"
#include "template/header_directives.h"
#include "template/template.h"
#include "util/dates.h"
#include "util/stream.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// Exercises tTemplate::Apply, which expands a template stream into a message body, along with
// Process and Expand, which work on a plain string. Most tests take one path: FillHeader gives the
// message a known header, Applied wraps the template text in a memory stream and returns the
// resulting body, and the test compares the body and the header fields. Directives change the
// message in place, so FillHeader has to run again before a case that depends on the header. Real
// files for @InsertFile come from a tScratchDir, and a tFakeEnv raises the stop request.
const std::vector<tAreaEntry> kOne = {{"RU.TEST", "Test area", 983783220}};

// A message as the notification job fills it before Apply.
void FillHeader(tMessage& M, std::string_view ToName = "John Smith") {
  // Reset comes first so that nothing from the previous case, such as attribute flags set by a
  // directive, reaches the next one.
  M.Reset();
  M.SetOrigAddr(CurrentEnv(), "2:5020/1");
  M.SetDestAddr("2:5020/20.3");
  M.SetFromName("Ivan Petrov");
  M.SetToName(ToName);
  M.SetSubject("info");
}

std::string Applied(tTemplate& T, tMessage& M, std::string_view Template,
                    const std::vector<tAreaEntry>& Areas = kOne) {
  tStream S;
  S.InitMemory(CurrentEnv(), Template);
  // Apply returns false on success and true on failure, so this helper suits only templates that
  // are expected to work.
  EXPECT_FALSE(T.Apply(Areas, &S, &M));
  return std::string(M.Body.View());
}

TEST(TemplateApply, HeaderDirectivesAndMessageMacros) {
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M);
  // A directive expands to nothing but the line break after it stays, hence the leading CR LF. The
  // last line gets a CR LF although the template has none.
  EXPECT_EQ(Applied(T, M, "@SetSubject{Areas killed}\r\nHello, @dfname!"), "\r\nHello, John!\r\n");
  EXPECT_EQ(M.GetSubject(), "Areas killed");

  // The macros keep the header as it was handed over; directives change the header only.
  FillHeader(M);
  EXPECT_EQ(Applied(T, M,
                    "@daddr|@dfname|@dlname|@dname|@oaddr|@ofname|@olname|@oname\r\n"
                    "@SetToName{Sysop}@SetToAddr{1:2/3}@SetFromName{Robot}@SetFromAddr{2:5020/1.7}@dname @daddr"),
            "2:5020/20.3|John|Smith|John Smith|2:5020/1|Ivan|Petrov|Ivan Petrov\r\nJohn Smith 2:5020/20.3\r\n");
  EXPECT_EQ(M.GetToName(), "Sysop");
  EXPECT_EQ(M.DestAddrText(), "1:2/3");
  EXPECT_EQ(M.GetFromName(), "Robot");
  EXPECT_EQ(M.OrigAddrText(), "2:5020/1.7");

  // A one-word name serves as both first and last name, and an empty name gives two empty strings.
  // Blanks and tabs separate words, and the middle word of three appears in neither macro.
  struct {
    const char* ToName;
    const char* Want;  // @dfname|@dlname
  } const Names[] = {{"Sysop", "Sysop|Sysop"}, {"", "|"}, {" Anna\tMaria  Ivanova ", "Anna|Ivanova"}};
  for (const auto& C : Names) {
    SCOPED_TRACE(C.ToName);
    FillHeader(M, C.ToName);
    EXPECT_EQ(Applied(T, M, "@dfname|@dlname"), std::string(C.Want) + "\r\n");
  }
}

TEST(TemplateApply, SetAttributes) {
  // Names are separated by | and matched without regard to case. A blank counts as part of the
  // name, so "Pvt |Loc" sets only afLocal. Empty items and names without a flag, such as xyz, Dum
  // and Del, are skipped without an error.
  struct {
    const char* Arg;
    std::vector<std::size_t> Set;
  } const Cases[] = {
      {"pvt|K/S|xyz", {afPrivate, afKillSent}},
      {" Pvt", {}},
      {"Pvt |Loc", {afLocal}},
      {"||cra||DIR|cfm|", {afCrash, afDirect, afConfirmReceipt}},
      {"Rcv|Snt|Att|Trs|Orp|Hld|FRq|RRq|RRc|ARq|URq",
       {afReceived, afSent, afFileAttached, afInTransit, afOrphan, afHold, afFileRequest, afReturnReceiptRequest,
        afIsReturnReceipt, afAuditRequest, afFileUpdateRequest}},
      {"A/s|Zon|Hub|Imm|Xma|Kfs|Tfs|Lok",
       {afArchiveSent, afZoneGate, afHubRouting, afImmediate, afXmail, afKillFileSent, afTruncFileSent, afLocked}},
      {"Dum|Del", {}},
  };
  tTemplate T(CurrentEnv());
  tMessage M;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Arg);
    FillHeader(M);
    // Presetting Hold gives the cases that set nothing something to prove: the flag has to survive
    // them.
    M.AttrFlags[afHold] = C.Set.empty();  // entries are never cleared
    EXPECT_EQ(Applied(T, M, std::string("@SetAttributes{") + C.Arg + "}"), "\r\n");
    std::array<bool, afCount> Want{};
    for (std::size_t I : C.Set) Want[I] = true;
    if (C.Set.empty()) Want[afHold] = true;
    // Comparing the whole array also catches a flag that was set without being asked for.
    EXPECT_EQ(M.AttrFlags, Want);
  }
}

TEST(TemplateApply, CharacterMacros) {
  tTemplate T(CurrentEnv());
  tMessage M;
  // The literal is split because a hex escape takes in all hex digits that follow it, and the a of
  // "ame" is one.
  FillHeader(M, "\x8D" "ame");
  // The byte 0x8D in the template's own text comes out as a plain H, while the same byte inside
  // the name that @dname inserts is kept. Both "@:)" and "\x01:)" give a single 0x01, and "\x01@"
  // gives a literal @ that starts no macro.
  EXPECT_EQ(Applied(T, M, "@:)FLAGS DIR\r\n\x01:)x \x01@dname\r\n\x8D" "ello @dname"),
            "\x01" "FLAGS DIR\r\n\x01x @dname\r\nHello \x8D" "ame\r\n");
}

TEST(TemplateApply, DatesTheMessageAtEvenSeconds) {
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M);
  tDateTime Before;
  // The time is taken before Apply, so the year comparison holds even if the year changes in
  // between.
  GetNow(CurrentEnv(), Before);
  Applied(T, M, "x");
  EXPECT_EQ(M.DateWritten.Sec % 2, 0);
  EXPECT_GE(M.DateWritten.Year, Before.Year);
  EXPECT_EQ(M.DateText, FtsDateText(M.DateWritten));
}

TEST(TemplateApply, NothingToDoAndUnreadable) {
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M);
  tStream S;
  S.InitMemory(CurrentEnv(), "text");
  // A null stream, a null message and an empty template count as nothing to do, not as errors. The
  // year still being 0 below shows that the message was not even dated.
  EXPECT_FALSE(T.Apply(kOne, nullptr, &M));
  EXPECT_FALSE(T.Apply(kOne, &S, nullptr));
  tStream Empty;
  Empty.InitMemory(CurrentEnv(), "");
  EXPECT_FALSE(T.Apply(kOne, &Empty, &M));
  EXPECT_EQ(M.Body.Size(), 0u);
  EXPECT_EQ(M.DateWritten.Year, 0);

  tStream NotOpen;
  EXPECT_TRUE(T.Apply(kOne, &NotOpen, &M));
  EXPECT_EQ(M.Body.Size(), 0u);

  tStream Device;  // reports no size and never ends
  ASSERT_FALSE(Device.Init(CurrentEnv(), "/dev/zero", kStreamOpen + kAccessRead + kDenyNone, 4096));
  // The old text makes the size check meaningful: a failed read has to empty the body, not just
  // leave it alone.
  M.Body.Assign("old");
  EXPECT_TRUE(T.Apply(kOne, &Device, &M));
  EXPECT_EQ(M.Body.Size(), 0u);
}

TEST(TemplateApply, StopRequestEndsItWithoutAText) {
  std::string Template = "@BeginArea\r\n@AreaName\r\n@EndArea\r\n";
  const std::vector<tAreaEntry> Areas(100, kOne[0]);
  tFakeEnv Env;
  tTemplate T(Env);
  tMessage M;
  FillHeader(M);
  // The request is already pending when Apply starts. Both Apply and Process must then give an
  // empty result instead of part of the 100 areas.
  Env.RequestStop(SIGTERM);
  tStream S;
  S.InitMemory(Env, Template);
  EXPECT_TRUE(T.Apply(Areas, &S, &M));
  EXPECT_TRUE(T.Stopped());
  EXPECT_EQ(M.Body.Size(), 0u);
  std::string Body = Template;
  T.Process(Areas, &Body);
  EXPECT_TRUE(T.Stopped());
  EXPECT_EQ(Body, "");
  // Passing 0 withdraws the request. The same tTemplate then works again, and its next run resets
  // Stopped.
  Env.RequestStop(0);
  FillHeader(M);
  EXPECT_EQ(Applied(T, M, Template, {kOne[0], kOne[0]}), "RU.TEST\r\nRU.TEST\r\n\r\n");
  EXPECT_FALSE(T.Stopped());
}

TEST(TemplateApply, TheStreamIsReusedAndDefinitionsPersist) {
  tTemplate T(CurrentEnv());
  tMessage M;
  tStream S;
  S.InitMemory(CurrentEnv(), "@AddMac{@Seen|@dname}@Seen/@dname");
  FillHeader(M, "First");
  ASSERT_FALSE(T.Apply(kOne, &S, &M));
  // The first run stores @Seen with @dname already expanded to First, but @Seen in that same text
  // stays as written.
  EXPECT_EQ(M.Body.View(), "@Seen/First\r\n");
  FillHeader(M, "Second");
  // S is not set up again, so Apply has to read it from the start by itself. Now @Seen is replaced
  // inside the @AddMac argument too, so the call no longer redefines @Seen, which still gives
  // First.
  ASSERT_FALSE(T.Apply(kOne, &S, &M));
  EXPECT_EQ(M.Body.View(), "First/Second\r\n");
}

TEST(TemplateApply, DirectivesWithoutAMessageLeaveTheirArgument) {
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M);
  Applied(T, M, "x");
  // The Apply before this must not leave its message attached: without one, a directive expands to
  // its argument, and M keeps its subject. Process ends the text with CR LF, while Expand below
  // adds nothing.
  std::string Body = "@SetSubject{s}@SetAttributes{Pvt}";
  T.Process(kOne, &Body);
  EXPECT_EQ(Body, "sPvt\r\n");
  std::string Text = "@InsertFile{a.txt}";
  T.MacroTable().Expand(Text);
  EXPECT_EQ(Text, "a.txt");
  EXPECT_EQ(M.GetSubject(), "info");
}

TEST(TemplateApply, InsertFile) {
  tScratchDir Dir;
  PutFile(Dir / "ends.txt", "one; not a comment\r\ntwo @dfname @SetSubject{from file}\r\n");
  PutFile(Dir / "open.txt", "three\nfour");
  PutFile(Dir / "outer.txt", "[@InsertFile{" + (Dir / "open.txt") + "}]\r\n");
  PutFile(Dir / "empty.txt", "");
  ASSERT_EQ(mkfifo((Dir / "pipe").c_str(), 0600), 0);
  // The text of a file is put out ahead of the line that holds the directive. For "a
  // @InsertFile{...} b" with open.txt, the file gives "three\r\nfour" without a final line break,
  // and the rest of the line, "a  b", follows directly, which makes "foura  b". A bare LF in the
  // file becomes CR LF.
  struct {
    std::string Template;
    std::string Want;
    // Directives inside an inserted file act on the message too, so the row with ends.txt expects
    // another subject.
    std::string Subject = "info";
  } const Cases[] = {
      {"@InsertFile{" + (Dir / "ends.txt") + "}\r\nend",
       "one; not a comment\r\ntwo John \r\n\r\nend\r\n", "from file"},
      {"a @InsertFile{" + (Dir / "open.txt") + "} b", "three\r\nfoura  b\r\n"},
      {"@InsertFile{" + (Dir / "outer.txt") + "}", "three\r\nfour[]\r\n\r\n"},
      {"@InsertFile{" + (Dir / "empty.txt") + "}", "\r\n"},
      {"@InsertFile{none.txt}", "[none.txt] is not found!\r\n\r\n"},
      {"@InsertFile{" + Dir.Path() + "}", "[" + Dir.Path() + "] is not found!\r\n\r\n"},
      // Not regular files: a pipe would wait for a writer, a device never ends.
      {"@InsertFile{" + (Dir / "pipe") + "}", "[" + (Dir / "pipe") + "] is not inserted!\r\n\r\n"},
      {"@InsertFile{/dev/zero}", "[/dev/zero] is not inserted!\r\n\r\n"},
      {"@InsertFile{/dev/null}", "[/dev/null] is not inserted!\r\n\r\n"},
  };
  tTemplate T(CurrentEnv());
  tMessage M;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Template);
    // Without a new header, the subject set by ends.txt would still be there in the following
    // cases.
    FillHeader(M);
    EXPECT_EQ(Applied(T, M, C.Template), C.Want);
    EXPECT_EQ(M.GetSubject(), C.Subject);
  }
}

// A relative name that is not found as written is taken from the template's
// folder, where the files a template inserts are kept beside it; data may
// complete such a name there as well, and still not lead out of the folder.
TEST(TemplateApply, InsertFileFromTheTemplatesFolder) {
  tScratchDir Dir;
  const std::string Folder = Dir / "tpl/";
  PutFile(Folder + "beside-the-template.txt", "rules beside\r\n");
  PutFile(Folder + "RU.TEST.txt", "rules for RU.TEST\r\n");
  // This file sits one level above the template's folder, exactly where "../secret.txt" leads. It
  // has to exist, or a lookup that left the folder would go unnoticed.
  PutFile(Dir / "secret.txt", "key material");
  struct {
    std::string Template;
    std::vector<tAreaEntry> Areas;
    // When empty, there is no folder to fall back on, and the name is tried only as written.
    std::string Folder;  // handed to SetFolder
    std::string Want;
  } const Cases[] = {
      {"@InsertFile{beside-the-template.txt}", kOne, Folder, "rules beside\r\n\r\n"},
      {"@BeginArea\r\n@InsertFile{@AreaName.txt}\r\n@EndArea", kOne, Folder, "rules for RU.TEST\r\n\r\n\r\n"},
      {"@BeginArea\r\n@InsertFile{@AreaName.txt}\r\n@EndArea", {{"../secret", "", 0}}, Folder,
       "[../secret.txt] is not inserted!\r\n\r\n\r\n"},
      // A name with a folder of its own is only taken as written.
      {"@InsertFile{/beside-the-template.txt}", kOne, Folder, "[/beside-the-template.txt] is not found!\r\n\r\n"},
      {"@InsertFile{beside-the-template.txt}", kOne, "", "[beside-the-template.txt] is not found!\r\n\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Template + " in [" + C.Folder + "]");
    tTemplate T(CurrentEnv());
    T.SetFolder(C.Folder);
    tMessage M;
    FillHeader(M);
    EXPECT_EQ(Applied(T, M, C.Template, C.Areas), C.Want);
  }
}

TEST(TemplateApply, InsertFileEnds) {
  tScratchDir Dir;
  // A file that inserts itself once per level: kMaxInsertDepth levels, then
  // a line that says why it stopped, then the empty line each level's call leaves.
  const std::string Chain = Dir / "chain.txt";
  PutFile(Chain, "x\r\n@InsertFile{" + Chain + "}\r\n");
  std::string Want;
  for (int I = 0; I < kMaxInsertDepth; ++I) Want += "x\r\n";
  Want += "[" + Chain + "] is nested too deep!\r\n";
  // One more than the depth, because the directive in the template leaves an empty line as well as
  // the one in each inserted copy. With a depth of 2 there would be two x lines, the message and
  // three empty lines.
  for (int I = 0; I <= kMaxInsertDepth; ++I) Want += "\r\n";
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M);
  EXPECT_EQ(Applied(T, M, "@InsertFile{" + Chain + "}"), Want);

  const std::string Self = Dir / "self.txt";
  // Two calls per copy double the number of copies at each level, so the depth limit alone would
  // let the output grow to about two to the power of the depth.
  PutFile(Self, "x\r\n@InsertFile{" + Self + "}\r\n@InsertFile{" + Self + "}\r\n");
  const std::string Body = Applied(T, M, "@InsertFile{" + Self + "}");
  EXPECT_NE(Body.find("[" + Self + "] is nested too deep!\r\n"), std::string::npos);
  // The bound leaves room for one more file beyond the output limit.
  EXPECT_LT(Body.size(), kMaxInsertOutput + kMaxInsertFileSize);

  // One byte over the limit is enough for the file to be refused as a whole, not cut short.
  PutFile(Dir / "big.txt", std::string(kMaxInsertFileSize + 1, 'x'));
  EXPECT_EQ(Applied(T, M, "@InsertFile{" + (Dir / "big.txt") + "}"),
            "[" + (Dir / "big.txt") + "] is not inserted!\r\n\r\n");
}

// Names, addresses and area tags come from the network: they are inserted as
// text and never start a directive, and a file name holding them is refused.
TEST(TemplateApply, NetworkValuesAreData) {
  tScratchDir Dir;
  PutFile(Dir / "secret.txt", "key material");
  PutFile(Dir / "RU.TEST.txt", "rules");
  const std::string Evil = "@InsertFile{" + (Dir / "secret.txt") + "}";
  tTemplate T(CurrentEnv());
  tMessage M;
  FillHeader(M, Evil);
  // The same text arrives as a name and as an area tag, and also passes through @UpStr, whose
  // result has to stay data as well.
  const std::string Body = Applied(T, M, "@dname @UpStr{@dname}\r\n@BeginArea\r\n@AreaName @AreaDesc\r\n@EndArea",
                                   {{Evil, "@SetSubject{pwned}@SetAttributes{Cra}", 0}});
  EXPECT_EQ(Body.find("key material"), std::string::npos) << Body;
  EXPECT_EQ(M.GetSubject(), "info");
  EXPECT_FALSE(M.AttrFlags[afCrash]);

  // A value from the network may complete a file name in the folder the
  // template names, but never lead out of it.
  const std::string Rules = Dir / "rules";
  PutFile(Rules + "/RU.TEST", "rules for RU.TEST\r\n");
  // The name begins with two dots but is not the parent folder, so a check for leading dots alone
  // would wrongly refuse it.
  PutFile(Rules + "/..txt", "dots");
  // What counts is the finished path component, not the tag by itself. The tag "." is accepted
  // where it completes "..txt" but refused where "/.@AreaName" turns it into "..". The tag "..."
  // is an ordinary name that merely does not exist, whereas tags bringing in a slash, a backslash
  // or a drive colon are refused.
  struct {
    const char* Tag;
    const char* Name;  // the folder, then this
    // An * stands for the full file name, which the loop fills in.
    const char* Result;
  } const Tags[] = {
      {"RU.TEST", "/@AreaName", "rules for RU.TEST\r\n"},
      {".", "/@AreaName.txt", "dots"},  // the component is "..txt"
      {"...", "/@AreaName", "[*] is not found!\r\n"},
      {"../secret.txt", "/@AreaName", "[*] is not inserted!\r\n"},
      {"..\\secret.txt", "/@AreaName", "[*] is not inserted!\r\n"},
      {"C:secret.txt", "/@AreaName", "[*] is not inserted!\r\n"},
      {"..", "/@AreaName/secret.txt", "[*] is not inserted!\r\n"},
      {".", "/@AreaName/../secret.txt", "[*] is not inserted!\r\n"},
      {".", "/.@AreaName/secret.txt", "[*] is not inserted!\r\n"},
  };
  for (const auto& C : Tags) {
    SCOPED_TRACE(C.Tag + std::string(" in ") + C.Name);
    std::string Name = Rules + C.Name;
    // The 9 is the length of "@AreaName". For the tag ".." and "/@AreaName/secret.txt" the name
    // ends in "rules/../secret.txt".
    Name.replace(Name.find("@AreaName"), 9, C.Tag);
    std::string Want = C.Result;
    if (Want.find('*') != std::string::npos) Want.replace(Want.find('*'), 1, Name);
    FillHeader(M);
    EXPECT_EQ(Applied(T, M, "@BeginArea\r\n@InsertFile{" + Rules + C.Name + "}\r\n@EndArea", {{C.Tag, "", 0}}),
              Want + "\r\n\r\n");
  }
}

}  // namespace

}  // namespace torv
