// tMsgDirBase: numbering, the 190-byte header both ways, reads of damaged and
// foreign files, writes and deletes.
#include "msgbase/msgdir_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/msgdir_format.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/share_holder.h"
#include "support/scratch_dir.h"
#include "util/dates.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// Stores V low byte first, so 5020 (0x139C) becomes the bytes 9C 13. S must already reach Ofs + 1,
// which MsgFile ensures by filling the header before it calls this.
void Put16(std::string& S, std::size_t Ofs, unsigned V) {
  S[Ofs] = static_cast<char>(V & 0xFF);
  S[Ofs + 1] = static_cast<char>(V >> 8);
}

// A stored message: header fields at their offsets, then the text.
std::string MsgFile(std::string_view From, std::string_view Text, unsigned OrigNode = 1, unsigned Attr = 0) {
  // The zero fill leaves fields that are not set below at zero and ends the names. The replace
  // calls overwrite as many bytes as they insert, so the later offsets do not shift.
  std::string S(kMsgHeaderSize, '\0');
  S.replace(kMsgFromOfs, From.size(), From);
  S.replace(kMsgToOfs, 5, "Sysop");
  S.replace(kMsgSubjectOfs, 4, "Subj");
  S.replace(kMsgDateOfs, 19, "01 Jan 86  02:34:56");
  Put16(S, kMsgOrigNodeOfs, OrigNode);
  Put16(S, kMsgDestNodeOfs, 2);
  Put16(S, kMsgOrigNetOfs, 5020);
  Put16(S, kMsgDestNetOfs, 5020);
  Put16(S, kMsgAttrOfs, Attr);
  return S + std::string(Text);
}

std::unique_ptr<tMsgDirBase> OpenDir(tEnv& Env, const tScratchDir& D, std::string_view Sub = "net") {
  auto B = std::make_unique<tMsgDirBase>(Env);
  EXPECT_FALSE(B->Open((D / Sub) + "\\*.msg", 2));
  return B;
}

class MsgDirBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { Env.SetLocalNow(Now); }
  tFakeEnv Env;
  const tLocalTime Now{2026, 12, 22, 14, 15, 16, 0};
  const tDateTime NowDt{2026, 12, 22, 14, 15, 16};
  tScratchDir D;
};

TEST_F(MsgDirBaseTest, CountIsTheHighestNumber) {
  for (const char* N : {"1.msg", "2.msg", "7.msg"}) PutFile(D / (std::string("net/") + N), MsgFile("A", "x\r"));
  PutFile(D / "net/notes.msg", "x");
  PutFile(D / "net/9.txt", "x");
  auto B = OpenDir(Env, D);
  EXPECT_EQ(B->Count, 7);
  EXPECT_TRUE(B->Exists(7));
  EXPECT_FALSE(B->Exists(3));
  tMessage M;
  M.FromName = "unchanged";
  EXPECT_TRUE(B->Read(M, 3));
  EXPECT_EQ(M.FromName, "unchanged");
  EXPECT_TRUE(HostExists(D / "net/lastread.klt"));
}

// The numbers a walk asks for are those of the names listed, in ascending
// order, and of the messages written since; message 0 is only "0.msg".
TEST_F(MsgDirBaseTest, NextNumberSkipsTheGapsOfTheListing) {
  for (const char* N : {"0.msg", "1.msg", "5.MSG", "9.old.msg", "2147483646.msg", "notes.msg", "-4.msg"})
    PutFile(D / (std::string("net/") + N), MsgFile("A", "x\r"));
  std::filesystem::create_directories(D / "net/12.msg");  // a folder: listed, but never a message
  auto B = OpenDir(Env, D);
  ASSERT_EQ(B->Count, 2147483646);
  std::vector<std::int64_t> Walk;
  for (std::int64_t N = B->NextNumber(0); N <= B->Count; N = B->NextNumber(N + 1)) Walk.push_back(N);
  EXPECT_EQ(Walk, (std::vector<std::int64_t>{0, 1, 5, 9, 12, 2147483646}));
  EXPECT_EQ(B->NextNumber(2147483647), std::int64_t{2147483647});
  EXPECT_TRUE(B->Exists(9));
  EXPECT_FALSE(B->Exists(12));

  std::filesystem::remove_all(D / "net");
  auto E = OpenDir(Env, D);
  EXPECT_EQ(E->NextNumber(0), 1);  // nothing listed: above Count 0
  tMessage M;
  M.FromName = "New";
  ASSERT_FALSE(E->Write(M, 4));
  ASSERT_FALSE(E->Write(M, 3));
  EXPECT_EQ(E->NextNumber(0), 3);
  EXPECT_EQ(E->NextNumber(4), 4);
  EXPECT_EQ(E->NextNumber(5), 5);
}

TEST_F(MsgDirBaseTest, ReadsAHeaderOnlyMessage) {
  PutFile(D / "net/2.msg", MsgFile("Joe", "Hello\r", 1, kAttrPrivate | kAttrLocal));
  auto B = OpenDir(Env, D);
  tMessage M;
  ASSERT_FALSE(B->Read(M, 2));
  EXPECT_EQ(M.FromName, "Joe");
  EXPECT_EQ(M.ToName, "Sysop");
  EXPECT_EQ(M.Subject, "Subj");
  EXPECT_EQ(M.OrigAddrText(), "2:5020/1");
  EXPECT_EQ(M.DestAddrText(), "2:5020/2");
  EXPECT_EQ(M.Attr, kAttrPrivate | kAttrLocal);
  EXPECT_TRUE(M.AttrFlags[afLocal]);
  EXPECT_EQ(M.DateWritten, (tDateTime{1986, 1, 1, 2, 34, 56}));
  EXPECT_EQ(M.Body.View(), "Hello\r");
  EXPECT_EQ(M.State, kStateRead);
  EXPECT_FALSE(M.MsgId.empty());
}

TEST_F(MsgDirBaseTest, DamagedAndForeignFiles) {
  PutFile(D / "net/1.msg", MsgFile("A", "text\r"));
  PutFile(D / "net/2.msg", MsgFile("A", std::string("text\r\0\0\0", 8)));
  PutFile(D / "net/3.msg", MsgFile("A", "").substr(0, 100));  // shorter than its header
  PutFile(D / "net/4.MSG", MsgFile("Dos", "text\r"));            // written by DOS software
  auto B = OpenDir(Env, D);
  EXPECT_EQ(B->Count, 4);
  tMessage A, C;
  ASSERT_FALSE(B->Read(A, 1));
  ASSERT_FALSE(B->Read(C, 2));
  EXPECT_EQ(A.Body.View(), C.Body.View());
  EXPECT_TRUE(B->Read(C, 3));
  ASSERT_FALSE(B->Read(C, 4));
  EXPECT_EQ(C.FromName, "Dos");
}

TEST_F(MsgDirBaseTest, WriteOnAnEmptyDirectory) {
  auto B = OpenDir(Env, D);
  tMessage M;
  M.SetFromName(std::string(40, 'f'));
  M.SetOrigAddr(Env, "2:5020/1");
  M.SetDestAddr("2:5020/2");
  M.Body.Assign("x\r");
  // 1.msg is other programs' high-water mark: the first message is 2.msg.
  ASSERT_FALSE(B->Write(M, B->Count + 1));
  EXPECT_EQ(B->Count, 2);
  EXPECT_EQ(M.State, kStateWritten);
  ASSERT_FALSE(B->Write(M, B->Count + 1));
  EXPECT_EQ(B->Count, 3);
  std::string F = GetFile(D / "net/2.msg");
  ASSERT_GE(F.size(), kMsgHeaderSize);
  EXPECT_EQ(F.substr(0, 36), std::string(35, 'f') + '\0');
  // A zero date is written as the current time, into the message too.
  EXPECT_EQ(M.DateWritten, NowDt);
  EXPECT_EQ(F.substr(kMsgDateOfs, 20), FtsDateText(NowDt).str() + '\0');
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(D / "net")) Names.push_back(E.path().filename());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"2.msg", "3.msg", "lastread.klt"}));

  // A number written again does not raise Count; an existing 1.msg is replaced.
  ASSERT_FALSE(B->Write(M, 2));
  EXPECT_EQ(B->Count, 3);
  PutFile(D / "net/1.msg", MsgFile("A", "old\r"));
  auto Again = OpenDir(Env, D);
  M.Body.Assign("new\r");
  ASSERT_FALSE(Again->Write(M, 1));
  tMessage R;
  ASSERT_FALSE(Again->Read(R, 1));
  EXPECT_EQ(R.Body.View(), "new\r");
  EXPECT_EQ(Again->Count, 3);
}

// The names of the folder net/, sorted.
std::vector<std::string> NetNames(const tScratchDir& D) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(D / "net")) Names.push_back(E.path().filename());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Another program (a tosser) writes 5.msg, 6.msg and 7.msg just before the new
// message takes the name 5.msg: theirs stay byte for byte, the new one is 8,
// on every way a file system lets a new name be taken.
TEST_F(MsgDirBaseTest, ANewMessageNeverReplacesAnotherProgramsFile) {
  enum tWay { wNoReplaceRename, wLink, wExclusiveCreate };
  for (tWay Way : {wNoReplaceRename, wLink, wExclusiveCreate}) {
    SCOPED_TRACE(Way);
    std::filesystem::remove_all(D / "net");
    PutFile(D / "net/4.msg", MsgFile("Old", "old\r"));
    tFakeEnv Fake;
    if (Way != wNoReplaceRename) Fake.DisableNoReplace();
    if (Way == wExclusiveCreate) Fake.DisableLinks();
    const std::string Theirs = MsgFile("Crashmail", "tossed\r");
    Fake.BeforeNewName([&](const std::string& Path) {
      if (Path.size() < 6 || Path.substr(Path.size() - 6) != "/5.msg" || HostExists(D / "net/5.msg")) return;
      for (const char* N : {"5", "6", "7"}) PutFile(D / (std::string("net/") + N + ".msg"), Theirs);
    });
    auto B = OpenDir(Fake, D);
    ASSERT_EQ(B->Count, 4);
    tMessage M;
    M.SetFromName("Torv");
    M.Body.Assign("notice\r");
    std::int32_t Number = 0;
    ASSERT_FALSE(B->WriteNew(M, &Number));
    EXPECT_EQ(Number, 8);
    EXPECT_EQ(B->Count, 8);
    EXPECT_EQ(B->TakenMeanwhile, 3);
    for (const char* N : {"5", "6", "7"}) EXPECT_EQ(GetFile(D / (std::string("net/") + N + ".msg")), Theirs) << N;
    tMessage R;
    ASSERT_FALSE(B->Read(R, 8));
    EXPECT_EQ(R.FromName, "Torv");
    EXPECT_EQ(NetNames(D),
              (std::vector<std::string>{"4.msg", "5.msg", "6.msg", "7.msg", "8.msg", "lastread.klt"}));

    // A message asked for by number that is there is replaced.
    M.Body.Assign("again\r");
    ASSERT_FALSE(B->Write(M, 4));
    ASSERT_FALSE(B->Read(R, 4));
    EXPECT_EQ(R.Body.View(), "again\r");
    EXPECT_EQ(B->Count, 8);
  }
}

// A tosser that numbers on from its own listing writes 5.msg and 6.msg after
// the base was opened and before the new message is written (the message's
// number, Count + 1, is then there already): theirs stay, the new one is 7.
TEST_F(MsgDirBaseTest, ANumberTakenSinceTheOpenIsNotReplaced) {
  PutFile(D / "net/4.msg", MsgFile("Old", "old\r"));
  auto B = OpenDir(Env, D);
  ASSERT_EQ(B->Count, 4);
  const std::string Theirs = MsgFile("Crashmail", "tossed\r");
  for (const char* N : {"5", "6"}) PutFile(D / (std::string("net/") + N + ".msg"), Theirs);
  tMessage M;
  M.SetFromName("Torv");
  M.Body.Assign("notice\r");
  std::int32_t Number = 0;
  ASSERT_FALSE(B->WriteNew(M, &Number));
  EXPECT_EQ(Number, 7);
  EXPECT_EQ(B->TakenMeanwhile, 2);
  for (const char* N : {"5", "6"}) EXPECT_EQ(GetFile(D / (std::string("net/") + N + ".msg")), Theirs) << N;
  tMessage R;
  ASSERT_FALSE(B->Read(R, 7));
  EXPECT_EQ(R.FromName, "Torv");
}

// Links planted where the temporary file goes, at the name earlier releases
// used and at the first name this one tries, are never written through.
TEST_F(MsgDirBaseTest, ATemporaryFileIsNeverWrittenThroughALink) {
  PutFile(D / "victim", "precious");
  std::filesystem::create_directories(D / "net");
  std::filesystem::create_symlink(D / "victim", D / "net/2.msg.tmp");
  std::string Planted;
  Env.BeforeNewName([&](const std::string& Path) {
    if (Planted.empty() && Path.find(".tmp") != std::string::npos) {
      Planted = Path;
      std::filesystem::create_symlink(D / "victim", Path);
    }
  });
  auto B = OpenDir(Env, D);
  tMessage M;
  M.Body.Assign("notice\r");
  std::int32_t Number = 0;
  ASSERT_FALSE(B->WriteNew(M, &Number));
  EXPECT_EQ(Number, 2);
  EXPECT_EQ(GetFile(D / "victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(D / "net/2.msg"));
  EXPECT_TRUE(std::filesystem::is_symlink(D / "net/2.msg.tmp"));
  ASSERT_FALSE(Planted.empty());
  EXPECT_TRUE(std::filesystem::is_symlink(Planted));  // left as it was
}

// At the top of the number range no new message can follow: nothing is
// written, and a walk past taken numbers stops there too.
TEST_F(MsgDirBaseTest, NoNewMessageAfterTheHighestNumber) {
  tMessage M;
  M.Body.Assign("notice\r");
  std::int32_t Number = -1;
  PutFile(D / "net/2147483647.msg", MsgFile("A", "x\r"));
  {
    auto B = OpenDir(Env, D);
    ASSERT_EQ(B->Count, 2147483647);
    EXPECT_TRUE(B->WriteNew(M, &Number));
    EXPECT_EQ(Number, 0);
  }
  std::filesystem::remove(D / "net/2147483647.msg");
  PutFile(D / "net/2147483645.msg", MsgFile("A", "x\r"));
  Env.BeforeNewName([&](const std::string& Path) {
    if (Path.find("/2147483646.msg") == std::string::npos || HostExists(D / "net/2147483646.msg")) return;
    PutFile(D / "net/2147483646.msg", "theirs");
    PutFile(D / "net/2147483647.msg", "theirs too");
  });
  auto B = OpenDir(Env, D);
  EXPECT_TRUE(B->WriteNew(M, &Number));
  EXPECT_EQ(GetFile(D / "net/2147483646.msg"), "theirs");
  EXPECT_EQ(GetFile(D / "net/2147483647.msg"), "theirs too");
  EXPECT_EQ(NetNames(D), (std::vector<std::string>{"2147483645.msg", "2147483646.msg", "2147483647.msg",
                                                   "lastread.klt"}));
}

// New files get the permission bits asked for, less the umask, and the group.
TEST_F(MsgDirBaseTest, NewFilesTakeTheModeAndGroupAskedFor) {
  struct {
    unsigned Mode, Umask, Expected;
  } const Cases[] = {{0640, 022, 0640}, {0666, 022, 0644}, {0660, 027, 0640}, {0600, 0, 0600}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    std::filesystem::remove_all(D / "net");
    auto B = OpenDir(Env, D);
    B->NewFileMode = C.Mode;
    if (geteuid() == 0) B->NewFileGroup = 4242;
    tMessage M;
    M.Body.Assign("notice\r");
    std::int32_t Number = 0;
    const mode_t Was = umask(C.Umask);
    const bool Failed = B->WriteNew(M, &Number);
    umask(Was);
    ASSERT_FALSE(Failed);
    struct stat St;
    ASSERT_EQ(stat((D / "net/2.msg").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, C.Expected);
    if (geteuid() == 0) {
      EXPECT_EQ(St.st_gid, 4242u);
    }
  }
}

TEST_F(MsgDirBaseTest, WriteReadRoundTripOfEveryField) {
  tMessage Out;
  Out.Reset();
  Out.SetOrigAddr(Env, "2:5020/1.3");
  Out.SetDestAddr("1:2/4.5");
  Out.SetFromName("Joe Sender");
  Out.SetToName("Ann Receiver");
  Out.SetDate({2025, 3, 4, 5, 6, 7});
  Out.SetSubject("A subject");
  Out.AttrFlags[afPrivate] = Out.AttrFlags[afLocal] = Out.AttrFlags[afKillSent] = true;
  Out.AttrFlags[afDirect] = Out.AttrFlags[afImmediate] = true;
  Out.TearLine = " torv 0.7";
  Out.HasTearLine = true;
  Out.Origin = "Home ";
  Out.HasOrigin = true;
  Out.ReplyId = "1:2/4.5 87654321";
  Out.Pid = "torv";
  Out.Kludges.Add("\x01" "CHRS: CP866 2");
  Out.Body.Assign("Line one\r\nLine two\r\n");
  Out.ViaLines.Add("\x01Via 2:5020/1 @20250304 torv");
  Out.TimesRead = 7;
  Out.Replies[0] = 12;
  Out.Cost = 5;
  auto B = OpenDir(Env, D);
  ASSERT_FALSE(B->Write(Out, 3));

  std::string F = GetFile(D / "net/3.msg");
  ASSERT_GE(F.size(), kMsgHeaderSize);
  EXPECT_EQ(F.substr(kMsgCostOfs, 2), std::string(2, '\0'));
  EXPECT_EQ(F.substr(kMsgDateWrittenOfs, 10), std::string(10, '\0'));  // packed stamps and reply-to

  tMessage In;
  ASSERT_FALSE(B->Read(In, 3));
  EXPECT_EQ(In.FromName, Out.FromName);
  EXPECT_EQ(In.ToName, Out.ToName);
  EXPECT_EQ(In.Subject, Out.Subject);
  EXPECT_EQ(In.DateWritten, Out.DateWritten);
  EXPECT_EQ(In.DateText, Out.DateText);
  EXPECT_EQ(In.OrigAddrText(), "2:5020/1.3");
  EXPECT_EQ(In.DestAddrText(), "1:2/4.5");
  EXPECT_EQ(In.Attr, kAttrPrivate | kAttrLocal | kAttrKillSent);
  EXPECT_EQ(In.Flags, "DIR IMM");
  EXPECT_TRUE(In.AttrFlags[afImmediate]);
  EXPECT_EQ(In.MsgId, Out.MsgId);
  EXPECT_EQ(In.Intl, Out.Intl);
  EXPECT_EQ(In.ReplyId, Out.ReplyId);
  EXPECT_EQ(In.Pid, Out.Pid);
  EXPECT_EQ(In.TearLine, Out.TearLine);
  EXPECT_EQ(In.Origin, Out.Origin);
  ASSERT_EQ(In.Kludges.Count(), 1u);
  EXPECT_EQ(In.Kludges[0], Out.Kludges[0]);
  ASSERT_EQ(In.ViaLines.Count(), 1u);
  EXPECT_EQ(In.ViaLines[0], Out.ViaLines[0]);
  // Before a tear line only the first character of the last line break stays.
  EXPECT_EQ(In.Body.View(), "Line one\r\nLine two\r");
  EXPECT_EQ(In.TimesRead, 7);
  EXPECT_EQ(In.Replies[0], 12u);
  EXPECT_EQ(In.Cost, 0);
}

// A base opened for reading opens a message file when asked whether it is
// there and reads it through that open: what it answers, reads, keys and
// deletes is what a base that looks first and then opens gets, for messages
// there, missing, replaced by a folder, and held by another program.
TEST_F(MsgDirBaseTest, AReadingBaseAsksAndReadsThroughOneOpen) {
  PutFile(D / "net/1.msg", MsgFile("One", "text one\r"));
  PutFile(D / "net/2.msg", MsgFile("Two", "text two\r"));
  PutFile(D / "net/4.MSG", MsgFile("Dos", "text four\r"));
  std::filesystem::create_directories(D / "net/3.msg");
  PutFile(D / "net/6.msg", MsgFile("Held", "text six\r"));
  tShareHolder Holder(D / "net/6.msg", kAccessReadWrite | kDenyAll);
  ASSERT_TRUE(Holder.Holding());
  auto Looking = OpenDir(Env, D);  // read/write: looks, then opens
  tMsgDirBase Reading(Env);
  ASSERT_FALSE(Reading.Open((D / "net") + "\\*.msg", kAccessRead));
  for (std::int32_t N = 1; N <= 7; ++N) {
    SCOPED_TRACE(N);
    const bool There = Looking->Exists(N);
    EXPECT_EQ(Reading.Exists(N), There);
    EXPECT_EQ(Reading.Exists(N), There);  // asked again
    EXPECT_EQ(Reading.MessageKey(N), Looking->MessageKey(N));
    tMessage A, B;
    A.FromName = B.FromName = "untouched";
    const bool ReadFailed = Looking->Read(A, N);
    EXPECT_EQ(Reading.Read(B, N), ReadFailed);
    EXPECT_EQ(B.FromName, A.FromName);
    EXPECT_EQ(B.Body.View(), A.Body.View());
    EXPECT_EQ(Reading.Exists(N), There);  // after the read
  }
  EXPECT_TRUE(Reading.Exists(1));
  tMessage M;
  ASSERT_FALSE(Reading.Read(M, 2));  // another number than the one asked for
  EXPECT_EQ(M.FromName, "Two");
  // A file asked for is not kept open where it would hold up its delete.
  ASSERT_TRUE(Reading.Exists(1));
  EXPECT_FALSE(Reading.Delete(1));
  EXPECT_FALSE(HostExists(D / "net/1.msg"));
  EXPECT_FALSE(Reading.Exists(1));
}

// ReadNames reads a file once: the names are Read's, the Read of that number
// right after decodes the same bytes, and any other call in between makes
// the next Read look at the file again.
TEST_F(MsgDirBaseTest, NamesFirstThenTheRestFromTheSameRead) {
  PutFile(D / "net/1.msg", MsgFile("One", "\x01MSGID: 2:5020/1 1\rtext one\r"));
  PutFile(D / "net/2.msg", MsgFile("Two", "text two\r"));
  PutFile(D / "net/3.msg", MsgFile("A", "").substr(0, 100));  // shorter than its header
  for (int Mode : {kAccessRead, kAccessReadWrite}) {
    SCOPED_TRACE(Mode);
    tMsgDirBase B(Env);
    ASSERT_FALSE(B.Open((D / "net") + "\\*.msg", Mode));
    tMessage Whole, Names, Rest;
    ASSERT_FALSE(B.Read(Whole, 1));
    bool WholeRead = true;
    ASSERT_TRUE(B.Exists(1));
    ASSERT_FALSE(B.ReadNames(Names, 1, &WholeRead));
    EXPECT_FALSE(WholeRead);
    EXPECT_EQ(Names.FromName, "One");
    EXPECT_EQ(Names.ToName, Whole.ToName);
    EXPECT_EQ(Names.Subject, Whole.Subject);
    EXPECT_FALSE(Names.TextCut);
    EXPECT_TRUE(Names.Body.View().empty());
    // The file changes meanwhile: the Read right after takes the bytes read.
    PutFile(D / "net/1.msg", MsgFile("Changed", "text\r"));
    ASSERT_FALSE(B.Read(Rest, 1));
    EXPECT_EQ(Rest.FromName, "One");
    EXPECT_EQ(Rest.Body.View(), Whole.Body.View());
    EXPECT_EQ(Rest.MsgId, Whole.MsgId);
    EXPECT_EQ(Rest.OrigAddrText(), Whole.OrigAddrText());
    ASSERT_FALSE(B.Read(Rest, 1));  // a second Read looks again
    EXPECT_EQ(Rest.FromName, "Changed");
    PutFile(D / "net/1.msg", MsgFile("One", "\x01MSGID: 2:5020/1 1\rtext one\r"));
    // Another call between ReadNames and Read: the file is read again.
    ASSERT_FALSE(B.ReadNames(Names, 2, &WholeRead));
    PutFile(D / "net/2.msg", MsgFile("Later", "text\r"));
    EXPECT_TRUE(B.Exists(1));
    ASSERT_FALSE(B.Read(Rest, 2));
    EXPECT_EQ(Rest.FromName, "Later");
    PutFile(D / "net/2.msg", MsgFile("Two", "text two\r"));
    // Failures are Read's.
    Names.FromName = "untouched";
    EXPECT_TRUE(B.ReadNames(Names, 5, &WholeRead));
    EXPECT_EQ(Names.FromName, "untouched");
    EXPECT_TRUE(B.ReadNames(Names, 3, &WholeRead));
    EXPECT_TRUE(Names.FromName.empty());
    EXPECT_TRUE(B.Read(Rest, 3));
  }
}

TEST_F(MsgDirBaseTest, FailedWritesAndDeletesAreReported) {
  auto B = OpenDir(Env, D);
  tMessage M;
  M.Body.Assign("x\r");
  std::int32_t Before = B->Count;
  for (const tFileFault& F : kFileFaults) {
    SCOPED_TRACE(F.Name);
    (Env.*F.Fail)(1, "net/", EIO);
    EXPECT_TRUE(B->Write(M, 5));
    EXPECT_EQ(B->Count, Before);
    // Neither the message nor its temporary file stays.
    for (const auto& E : std::filesystem::directory_iterator(D / "net")) {
      EXPECT_EQ(E.path().filename(), "lastread.klt");
    }
  }

  ASSERT_FALSE(B->Write(M, 6));
  EXPECT_TRUE(B->Delete(7));  // no such message
  {
    tShareHolder Holder(D / "net/6.msg", kAccessRead | kDenyNone);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_TRUE(B->Delete(6));
    EXPECT_TRUE(HostExists(D / "net/6.msg"));
  }
  EXPECT_FALSE(B->Delete(6));
  EXPECT_FALSE(B->Exists(6));
}

}  // namespace

}  // namespace torv
