// The tests a JAM and a Squish base share: a peer's byte-0 lock, other writers
// between this base's writes, and reads after this base's own changes. Each
// base's test file instantiates them with a kind that supplies:
//   tBase                the base class
//   kLockedFile          the extension of the file peers byte-lock
//   kAppendedFile        the extension of the file a write appends to first
//   kField, kPrefix      the header field the tests label messages by
//   Make(Label)          a test message labelled Label (the file's plain test
//                        message for an empty Label)
//   SetLabel(M, Label)
//   kRenumbers           whether a delete renumbers the later messages
//   ExpectUnchanged(B, Base)  what a refused write and delete left
//   AppendUnfinished(Base, Label)  appends a message as a writer stopped before
//                        it updated the base header would; false when the
//                        kind has no such case
//   ExpectSound(Base, Uncounted)  the kind's own consistency checks of the
//                        files; Uncounted messages were appended by a writer
//                        that stopped before it counted them
//   kFiles               the extensions of the files a change writes
//   Populate(B)          fills a new base with five messages and what makes
//                        its deletes take every path (free chain, reply chain)
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase_fixture.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"

namespace torv {

template <class tKind>
class SharedWriterTest : public ::testing::Test {
 protected:
  static constexpr int kMode = kAccessReadWrite | kDenyNone;

  static std::string Label(tMessage& M) { return (M.*tKind::kField).str(); }
};

TYPED_TEST_SUITE_P(SharedWriterTest);

TYPED_TEST_P(SharedWriterTest, WriteAndDeleteWaitForAPeersByteZeroLock) {
  using tKind = TypeParam;
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  typename tKind::tBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, this->kMode));
  B.LockWaitMs = 0;
  tMessage M = tKind::Make("");
  ASSERT_FALSE(B.Write(M, 1));
  ASSERT_NO_FATAL_FAILURE(ExpectPeerLockStopsChanges(B, Base + tKind::kLockedFile, M, [&] {
    tKind::ExpectUnchanged(B, Base);
    EXPECT_TRUE(B.Exists(1));
    EXPECT_EQ(B.Count, 1);
  }));
  EXPECT_FALSE(IsBaseByteLocked(CurrentEnv(), Base + tKind::kLockedFile));
  EXPECT_FALSE(B.Write(M, 2));
  EXPECT_EQ(B.Count, 2);
  tKind::ExpectSound(Base);
}

// A write finds the files as another writer left them: after a peer's write
// (which changes the base header), and, where the kind allows it, after a
// message appended by a writer that stopped before it updated the header.
TYPED_TEST_P(SharedWriterTest, WritesKeepWhatOtherWritersAdded) {
  using tKind = TypeParam;
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  typename tKind::tBase A(CurrentEnv());
  ASSERT_FALSE(A.Create(Base, this->kMode));
  tMessage M = tKind::Make("First");
  ASSERT_FALSE(A.Write(M, 1));
  ASSERT_NO_FATAL_FAILURE(WriteAsPeer<typename tKind::tBase>(Base, tKind::Make("Peer"), 2));
  tKind::SetLabel(M, "Third");
  ASSERT_FALSE(A.Write(M, 3));
  std::vector<std::string> Want = {"First", "Peer", "Third"};
  if (tKind::AppendUnfinished(Base, "Raw")) {
    Want.push_back("Raw");
    tKind::SetLabel(M, "Fifth");
    ASSERT_FALSE(A.Write(M, 5));
    Want.push_back("Fifth");
  }
  EXPECT_EQ(A.Count, static_cast<std::int32_t>(Want.size()));
  tKind::ExpectSound(Base, Want.size() > 3 ? 1 : 0);  // the unfinished one is not counted

  typename tKind::tBase R(CurrentEnv());
  ASSERT_FALSE(R.Open(Base, this->kMode));
  ASSERT_EQ(R.Count, static_cast<std::int32_t>(Want.size()));
  for (std::size_t I = 0; I < Want.size(); ++I) {
    SCOPED_TRACE(I + 1);
    tMessage Got;
    ASSERT_FALSE(R.Read(Got, static_cast<std::int32_t>(I + 1)));
    EXPECT_EQ(this->Label(Got), Want[I]);
  }
}

// Reading message after message, a read sees every change this base made
// before it.
TYPED_TEST_P(SharedWriterTest, ReadsSeeTheBasesOwnChanges) {
  using tKind = TypeParam;
  tScratchDir Dir;
  typename tKind::tBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Dir / "b", this->kMode));
  ASSERT_NO_FATAL_FAILURE(WriteThreeAndCountARead(
      B, [](int N) { return tKind::Make(std::string(tKind::kPrefix) + std::to_string(N)); }));
  tMessage R;
  ASSERT_FALSE(B.Delete(1));
  if (tKind::kRenumbers) {
    ASSERT_FALSE(B.Read(R, 1));
    EXPECT_EQ(this->Label(R), std::string(tKind::kPrefix) + "2");
  } else {
    EXPECT_TRUE(B.Read(R, 1));
  }
  const std::int32_t N = tKind::kRenumbers ? 2 : 3;
  tMessage M = tKind::Make("New " + std::to_string(N));
  ASSERT_FALSE(B.Write(M, N));
  ASSERT_FALSE(B.Read(R, N));
  EXPECT_EQ(this->Label(R), "New " + std::to_string(N));
}

// A failed write is undone by cutting the files back. When the cut fails too,
// bytes that are no record may end a file and a later write would go behind
// them: the base then takes no more writes.
TYPED_TEST_P(SharedWriterTest, AWriteWhoseUndoFailsStopsLaterWrites) {
  using tKind = TypeParam;
  for (const bool CutFails : {false, true}) {
    SCOPED_TRACE(CutFails ? "the cut fails" : "the cut works");
    tScratchDir Dir;
    const std::string Base = Dir / "b";
    tFakeEnv Env;  // before the files open, so that faults know their names
    typename tKind::tBase B(Env);
    ASSERT_FALSE(B.Create(Base, this->kMode));
    tMessage M = tKind::Make("");
    ASSERT_FALSE(B.Write(M, 1));
    Env.FailWrite(1, tKind::kAppendedFile);
    if (CutFails) Env.FailTruncate(1, tKind::kAppendedFile);
    EXPECT_TRUE(B.Write(M, 2));
    const std::string Appended = GetFile(Base + tKind::kAppendedFile);
    EXPECT_EQ(B.Write(M, 2), CutFails);
    if (CutFails) {
      EXPECT_EQ(GetFile(Base + tKind::kAppendedFile), Appended);  // nothing went behind the end
    }
    EXPECT_EQ(B.Count, CutFails ? 1 : 2);
    tKind::ExpectSound(Base);
  }
}

// Each write or cut of a delete or a write failing once in turn: the change is
// reported, the files read exactly as before it, the base stays usable, and the
// same change then succeeds. Where putting the base back fails too, the base
// takes no more changes.
TYPED_TEST_P(SharedWriterTest, AChangeThatFailsPartWayIsTakenBackWhole) {
  using tKind = TypeParam;
  using tBase = typename tKind::tBase;
  namespace fs = std::filesystem;
  tScratchDir Dir;
  const std::string Made = Dir / "made";
  {
    tBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Made, this->kMode));
    ASSERT_NO_FATAL_FAILURE(tKind::Populate(B));
  }
  std::map<std::string, std::string> Before;
  for (const char* Ext : tKind::kFiles) Before[Ext] = GetFile(Made + Ext);
  const std::string Base = Dir / "b";
  auto Fresh = [&] {
    for (const char* Ext : {".sqd", ".sqi", ".sql", ".jhr", ".jdt", ".jdx", ".jky", ".jlr"}) {
      if (fs::exists(Made + Ext)) fs::copy_file(Made + Ext, Base + Ext, fs::copy_options::overwrite_existing);
    }
  };
  auto Files = [&] {
    std::map<std::string, std::string> Now;
    for (const char* Ext : tKind::kFiles) Now[Ext] = GetFile(Base + Ext);
    return Now;
  };
  struct tChange {
    const char* Name;
    std::function<bool(tBase&)> Make;
  };
  const std::vector<tChange> Changes = {
      {"delete 1", [](tBase& B) { return B.Delete(1); }},
      {"delete 3", [](tBase& B) { return B.Delete(3); }},
      {"delete 4", [](tBase& B) { return B.Delete(4); }},
      {"write a new message", [](tBase& B) {
         tMessage M = tKind::Make("New");
         return B.Write(M, B.Count + 1);
       }},
      {"write over 2", [](tBase& B) {
         tMessage M = tKind::Make("Over");
         return B.Write(M, 2);
       }},
  };
  enum tFault { fWrite, fCut, fWriteAndUndo };
  for (const tChange& C : Changes) {
    for (const tFault Fault : {fWrite, fCut, fWriteAndUndo}) {
      int Fired = 0;
      for (int N = 1;; ++N) {
        SCOPED_TRACE(std::string(C.Name) + (Fault == fWrite ? ", write #" : Fault == fCut ? ", cut #" : ", write and undo #") +
                     std::to_string(N));
        Fresh();
        tFakeEnv Env;  // before the files open, so that faults know their names
        tBase B(Env);
        ASSERT_FALSE(B.Open(Base, this->kMode));
        B.LockWaitMs = 0;
        const std::int32_t Count = B.Count;
        if (Fault == fWrite) Env.FailWrite(N, Base);
        if (Fault == fCut) Env.FailTruncate(N, Base);
        if (Fault == fWriteAndUndo) Env.FailWrites(N, 2, Base);
        const bool Failed = C.Make(B);
        if (Env.FiredOn().empty()) {
          EXPECT_FALSE(Failed);
          tKind::ExpectSound(Base);
          break;
        }
        ++Fired;
        EXPECT_TRUE(Failed);
        EXPECT_FALSE(B.FailReason.empty());
        if (B.Closed != kBaseOpen) {
          // Only where the undo's own write failed.
          EXPECT_EQ(Fault, fWriteAndUndo);
          tMessage M = tKind::Make("");
          EXPECT_TRUE(B.Write(M, B.Count + 1));
          EXPECT_TRUE(B.Delete(1));
          EXPECT_NE(B.FailReason.view().find("no more changes"), std::string_view::npos) << B.FailReason.str();
          continue;
        }
        EXPECT_TRUE(Files() == Before) << "the files changed";
        EXPECT_EQ(B.Count, Count);
        tKind::ExpectSound(Base);
        Env.FailWrite(0);  // a second write fault the undo did not meet
        EXPECT_FALSE(C.Make(B));  // the fault fired: the change goes through now
        tKind::ExpectSound(Base);
        if (this->HasFailure()) return;
      }
      if (Fault == fWrite) {
        EXPECT_GT(Fired, 0) << C.Name;
      }
    }
  }
  // Some write failing with its undo leaves the base refusing changes.
  Fresh();
  {
    tFakeEnv Env;
    tBase B(Env);
    ASSERT_FALSE(B.Open(Base, this->kMode));
    const int Start = Env.Calls().Writes;
    ASSERT_FALSE(B.Delete(3));
    const int Writes = Env.Calls().Writes - Start;
    Fresh();
    tBase Again(Env);
    ASSERT_FALSE(Again.Open(Base, this->kMode));
    Env.FailWrites(Writes, 2, Base);  // the last write of the delete, and the first of its undo
    EXPECT_TRUE(Again.Delete(3));
    EXPECT_EQ(Again.Closed, kBaseFailed);
  }
}

REGISTER_TYPED_TEST_SUITE_P(SharedWriterTest, WriteAndDeleteWaitForAPeersByteZeroLock,
                            WritesKeepWhatOtherWritersAdded, ReadsSeeTheBasesOwnChanges,
                            AWriteWhoseUndoFailsStopsLaterWrites, AChangeThatFailsPartWayIsTakenBackWhole);

}  // namespace torv
