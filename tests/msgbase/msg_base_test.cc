// Base specs, access modes, OpenBase and the shared text parsing of tMsgBase.
#include "msgbase/msg_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgbase/msgdir_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

TEST(MsgBaseTest, NormaliseSpec) {
  const std::string Long(70, 'p');
  struct {
    std::string In, Out;
  } Cases[] = {
      {"", ""},
      {"F/fido/net", "F/fido/net\\*.msg"},
      {"#/fido/net/", "#/fido/net/*.msg"},
      {"/fido/net", "#/fido/net\\*.msg"},
      {"J/fido/area.jhr", "J/fido/area"},
      {"/fido/area.JDX", "!/fido/area"},
      {"/fido/area.sqd", "$/fido/area"},
      {"s/fido/area", "s/fido/area"},
      {"/out/0001.pkt", "P/out/0001.pkt"},
      {"readme.txt", "readme.txt"},
      {"P/out/" + Long, "P/out/" + Long.substr(0, 64)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(NormaliseSpec(C.In), C.Out);
  }
}

// Creating a Squish or JAM base makes new files only: a file of the base
// that another program made meanwhile (or a link planted there) is neither
// truncated nor written through; the create fails and removes only what it made.
TEST(MsgBaseTest, CreateNeverTakesOverAnExistingFile) {
  struct {
    char Kind;
    std::vector<std::string> Main;  // the extensions Create makes
  } const Kinds[] = {{'S', {".sqi", ".sqd"}}, {'J', {".jdx", ".jdt", ".jhr"}}};
  for (const auto& K : Kinds) {
    for (std::size_t Planted = 0; Planted < K.Main.size(); ++Planted) {
      for (bool Link : {false, true}) {
        SCOPED_TRACE(std::string(1, K.Kind) + K.Main[Planted] + (Link ? " link" : ""));
        tScratchDir D;
        PutFile(D / "victim", "precious");
        const std::string Base = D / "base";
        if (Link) {
          std::filesystem::create_symlink(D / "victim", Base + K.Main[Planted]);
        } else {
          PutFile(Base + K.Main[Planted], "theirs");
        }
        std::unique_ptr<tMsgBase> B = NewBaseOfKind(CurrentEnv(), K.Kind);
        ASSERT_TRUE(B);
        EXPECT_TRUE(B->Create(Base, kAccessReadWrite + kDenyAll));
        B.reset();
        EXPECT_EQ(GetFile(D / "victim"), "precious");
        if (!Link) {
          EXPECT_EQ(GetFile(Base + K.Main[Planted]), "theirs");
        }
        std::set<std::string> Names;
        for (const auto& E : std::filesystem::directory_iterator(D.Path())) Names.insert(E.path().filename());
        EXPECT_EQ(Names, (std::set<std::string>{"victim", "base" + K.Main[Planted]}));
      }
    }
  }
}

TEST(MsgBaseTest, NormaliseMode) {
  struct {
    int In, Out;
  } Cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 2}, {0x40, 0x40}, {0x41, 0x42}, {0x12, 0x12}, {0x15, 0x12}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(NormaliseMode(C.In), C.Out);
  }
}

TEST(MsgBaseTest, OpenBaseRefusesUnusableSpecs) {
  tScratchDir D;
  for (std::string Spec : {std::string(), std::string("F"), D / "readme.txt", "Z" + D / "area.dat"}) {
    SCOPED_TRACE(Spec);
    EXPECT_EQ(OpenBase(CurrentEnv(), Spec, 2), nullptr);
  }
}

TEST(MsgBaseTest, OpenBaseMakesAMissingMsgDirectory) {
  tScratchDir D;
  auto Base = OpenBase(CurrentEnv(), "F" + D / "new/netmail", 2);
  ASSERT_NE(Base, nullptr);
  EXPECT_NE(dynamic_cast<tMsgDirBase*>(Base.get()), nullptr);
  EXPECT_EQ(Base->Count, 0);
  EXPECT_EQ(Base->Closed, kBaseOpen);
  EXPECT_TRUE(HostExists(D / "new/netmail/lastread.klt"));
}

// A base whose main files are there but cannot be opened is never made anew;
// a base on a new path is created.
TEST(MsgBaseTest, OpenBaseNeverCreatesOverExistingFiles) {
  struct {
    char Kind;
    const char* Main;  // the one main file put there, damaged
    const char* Base;
  } Cases[] = {{'J', "area.jhr", "area"}, {'S', "area.sqd", "area"}, {'P', "0001.pkt", "0001.pkt"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Kind);
    ASSERT_NE(NewBaseOfKind(CurrentEnv(), C.Kind), nullptr);
    tScratchDir D;
    const std::string Junk = "damaged";
    PutFile(D / C.Main, Junk);
    EXPECT_EQ(OpenBase(CurrentEnv(), std::string(1, C.Kind) + D / C.Base, 2), nullptr);
    EXPECT_EQ(GetFile(D / C.Main), Junk);

    tScratchDir Fresh;
    auto Base = OpenBase(CurrentEnv(), std::string(1, C.Kind) + Fresh / "sub/" + C.Base, 2);
    ASSERT_NE(Base, nullptr);
    EXPECT_EQ(Base->Count, 0);
    EXPECT_TRUE(BaseFilesExist(CurrentEnv(), C.Kind, Fresh / "sub/" + C.Base));
  }
}

// The names of every file and folder under Dir.
std::set<std::string> TreeNames(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) Names.insert(E.path().string());
  return Names;
}

// What a dry run opens: an existing base is read as it is, a missing one is
// reported missing, and neither gets a file or folder it did not have.
TEST(MsgBaseTest, OpenExistingBaseCreatesNothing) {
  struct {
    char Kind;
    const char* Base;     // the path after the type character, under the tree
    const char* Private;  // the file an ordinary open makes when it is missing
  } Cases[] = {{'F', "net/", "net/lastread.klt"}, {'J', "area", "area.jky"}, {'S', "area", "area.sql"},
               {'P', "0001.pkt", nullptr}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Kind);
    if (!NewBaseOfKind(CurrentEnv(), C.Kind)) continue;
    tScratchDir D;
    bool Missing = false;
    EXPECT_EQ(OpenExistingBase(CurrentEnv(), std::string(1, C.Kind) + D / "sub/" + C.Base, kAccessRead, &Missing), nullptr);
    EXPECT_TRUE(Missing);
    EXPECT_TRUE(TreeNames(D.Path()).empty());

    const std::string Spec = std::string(1, C.Kind) + D / C.Base;
    {
      auto Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite);
      ASSERT_NE(Base, nullptr);
      tMessage Msg;
      Msg.SetFromName("Someone");
      Msg.Body.Assign("Hello\r");
      ASSERT_FALSE(Base->Write(Msg, Base->Count + 1));
    }
    if (C.Private) std::filesystem::remove(D / C.Private);
    const std::set<std::string> Before = TreeNames(D.Path());
    auto Base = OpenExistingBase(CurrentEnv(), Spec, kAccessRead, &Missing);
    ASSERT_NE(Base, nullptr);
    EXPECT_FALSE(Missing);
    EXPECT_GE(Base->Count, 1);
    tMessage Msg;
    EXPECT_FALSE(Base->Read(Msg, Base->Count));
    EXPECT_EQ(Msg.FromName, "Someone");
    Base.reset();
    EXPECT_EQ(TreeNames(D.Path()), Before);
  }
  // A base whose files are there but damaged is not missing.
  tScratchDir D;
  PutFile(D / "area.jhr", "damaged");
  bool Missing = true;
  EXPECT_EQ(OpenExistingBase(CurrentEnv(), "J" + D / "area", kAccessRead, &Missing), nullptr);
  EXPECT_FALSE(Missing);
}

// A kind with no files of its own, to drive the shared ParseText.
class tProbeBase : public tMsgBase {
 public:
  using tMsgBase::tMsgBase;
  void ConvertHeader(tMessage&, bool) override {}
  bool Open(std::string_view, int) override { return true; }
  bool Create(std::string_view, int) override { return true; }
  bool Read(tMessage&, std::int32_t) override { return true; }
  bool Write(tMessage&, std::int32_t) override { return true; }
  bool Delete(std::int32_t) override { return true; }
  bool ReadWithReplies(tMessage&, std::int32_t) override { return true; }
};

TEST(MsgBaseTest, ParseTextStaysInsideItsRange) {
  tScratchDir D;
  tProbeBase B(CurrentEnv());
  tMessage M;
  EXPECT_TRUE(B.ParseText(M, 0, 1));  // no stream
  PutFile(D / "s", "xx\x01MSGID: 1:2/3 a\rtext\r--- t\r");
  ASSERT_FALSE(B.Stream.Open(CurrentEnv(), D / "s", 0));
  struct {
    std::int64_t Start, End;
  } Bad[] = {{5, 5}, {6, 5}, {-1, 3}, {0, 30}, {30, 31}};
  for (const auto& R : Bad) {
    SCOPED_TRACE(R.Start);
    EXPECT_TRUE(B.ParseText(M, R.Start, R.End));
  }
  ASSERT_FALSE(B.ParseText(M, 2, 29));
  EXPECT_EQ(M.MsgId, "1:2/3 a");
  EXPECT_EQ(M.Body.View(), "text\r");
  EXPECT_EQ(M.TearLine, " t");

  tMessage H;
  H.Body.Assign("kept");
  B.HeaderOnly = true;
  ASSERT_FALSE(B.ParseText(H, 2, 23));
  EXPECT_EQ(H.MsgId, "1:2/3 a");
  EXPECT_EQ(H.Body.View(), "kept");
  EXPECT_FALSE(H.HasTearLine);
}

}  // namespace

namespace {

// A key names one message whatever happens to the others: after message 1 is
// deleted, message 2 keeps its key at its new number (Squish renumbers) or its
// old one (the others do not), and no other message takes over a key.
TEST(MsgBaseTest, MessageKeySurvivesOtherMessagesBeingDeleted) {
  for (const char* Kind : {"F", "S", "J"}) {
    SCOPED_TRACE(Kind);
    tScratchDir D;
    const std::string Spec = Kind + D / (Kind[0] == 'F' ? "net" : "area");
    std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(B);
    for (const char* Id : {"1:2/3 0001", "1:2/3 0002", "1:2/3 0003"}) {
      tMessage M;
      M.SetOrigAddr(CurrentEnv(), "1:2/3");
      M.SetDestAddr("1:2/4");
      M.SetSubject(Id);
      M.MsgId = Id;
      M.Body.Write(std::string(Id) + "\r");
      ASSERT_FALSE(B->Write(M, B->Count + 1));
    }
    auto Numbers = [&] {
      std::vector<std::int32_t> N;
      for (std::int32_t I = 1; I <= B->Count; ++I) {
        if (B->Exists(I)) N.push_back(I);
      }
      return N;
    };
    const std::vector<std::int32_t> Before = Numbers();
    ASSERT_EQ(Before.size(), 3u);
    const tShortString Second = B->MessageKey(Before[1]);
    const tShortString Third = B->MessageKey(Before[2]);
    EXPECT_NE(Second, Third);
    ASSERT_FALSE(B->Delete(Before[0]));
    const std::vector<std::int32_t> After = Numbers();
    ASSERT_EQ(After.size(), 2u);
    EXPECT_EQ(B->MessageKey(After[0]), Second);
    EXPECT_EQ(B->MessageKey(After[1]), Third);
  }
}

// Every kind reads at most kMessageTextMax bytes of a message's text and says
// when it cut one; the next message reads whole.
TEST(MsgBaseTest, ReadCutsALongTextAndSaysSo) {
  std::string Long = "Area RU.FIRST is gone\r";
  while (Long.size() <= kMessageTextMax + 4096) Long += std::string(99, 'x') + "\r";
  Long += "Area RU.LAST is gone\r";
  for (const char* Kind : {"F", "S", "J", "P"}) {
    SCOPED_TRACE(Kind);
    tScratchDir D;
    const std::string Spec = Kind + D / (Kind[0] == 'F' ? "net" : Kind[0] == 'P' ? "in.pkt" : "area");
    std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(B);
    for (const std::string& Text : {Long, std::string("Area RU.SHORT is gone\r")}) {
      tMessage M;
      M.SetOrigAddr(CurrentEnv(), "1:2/3");
      M.SetDestAddr("1:2/4");
      M.Body.Write(Text);
      ASSERT_FALSE(B->Write(M, B->Count + 1));
    }
    std::vector<std::int32_t> Numbers;
    for (std::int32_t I = 1; I <= B->Count; ++I) {
      if (B->Exists(I)) Numbers.push_back(I);
    }
    ASSERT_EQ(Numbers.size(), 2u);
    tMessage M;
    ASSERT_FALSE(B->Read(M, Numbers[0]));
    EXPECT_TRUE(M.TextCut);
    EXPECT_LE(M.Body.Size(), kMessageTextMax);
    EXPECT_EQ(M.Body.View().substr(0, 22), "Area RU.FIRST is gone\r");
    EXPECT_EQ(M.Body.View().find("RU.LAST"), std::string_view::npos);
    M.Reset();
    EXPECT_FALSE(M.TextCut);
    ASSERT_FALSE(B->Read(M, Numbers[1]));
    EXPECT_FALSE(M.TextCut);
    EXPECT_EQ(M.Body.View(), "Area RU.SHORT is gone\r");
  }
}

}  // namespace

}  // namespace torv
