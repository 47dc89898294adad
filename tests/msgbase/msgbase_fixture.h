// The message the JAM, Squish and packet base tests write, and the steps their
// tests share: a second writer's write, a peer's byte-0 lock, reading back.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "msgbase/base_lock.h"
#include "msgbase/message.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/share_holder.h"

namespace torv {

// From 2:5020/1.3 (Sysop) to All, with a tear line, an origin and two body lines.
inline tMessage MakeTestMessage(std::string_view AreaTag, std::string_view DestAddr = "2:5020/2") {
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/1.3");
  M.SetDestAddr(DestAddr);
  M.SetFromName("Sysop");
  M.SetToName("All");
  M.SetSubject("Hello");
  M.SetDate(tDateTime{2024, 3, 5, 10, 20, 30});
  M.DateArrived = tDateTime{2024, 3, 6, 1, 2, 4};
  M.AreaTag = AreaTag;
  M.TearLine = " torv";
  M.HasTearLine = true;
  M.Origin = "Node ";
  M.HasOrigin = true;
  M.Body.Write("Line one\rLine two\r");
  return M;
}

// Opens the base at Name as a second writer and writes Msg as number N
// (call it under ASSERT_NO_FATAL_FAILURE).
template <class tBase>
void WriteAsPeer(const std::string& Name, tMessage Msg, std::int32_t N) {
  tBase Peer(CurrentEnv());
  ASSERT_FALSE(Peer.Open(Name, kAccessReadWrite | kDenyNone));
  ASSERT_FALSE(Peer.Write(Msg, N));
}

// Reads messages 1 to Want.size() from B and checks Field of each.
inline void ExpectEachMessage(tMsgBase& B, tShortString tMessage::*Field,
                              std::initializer_list<const char*> Want) {
  std::int32_t N = 0;
  for (const char* W : Want) {
    ++N;
    SCOPED_TRACE(N);
    tMessage Got;
    ASSERT_FALSE(B.Read(Got, N));
    EXPECT_EQ(Got.*Field, W);
  }
}

// While a second process holds the byte-0 lock on LockFile: the lock is seen,
// a write of M as number 2 and a delete of message 1 fail, and WhileHeld checks
// the rest (call it under ASSERT_NO_FATAL_FAILURE).
inline void ExpectPeerLockStopsChanges(tMsgBase& B, const std::string& LockFile, tMessage& M,
                                       const std::function<void()>& WhileHeld) {
  tShareHolder Peer(LockFile, 0, tShareHolder::hwByteLock);
  ASSERT_TRUE(Peer.Holding());
  EXPECT_TRUE(IsBaseByteLocked(CurrentEnv(), LockFile));
  EXPECT_TRUE(B.Write(M, 2));
  EXPECT_TRUE(B.Delete(1));
  WhileHeld();
}

// Writes messages 1 to 3 (Make(N) builds each), reads them in turn, counts a
// read of message 2 and checks that reading it again sees the count.
inline void WriteThreeAndCountARead(tMsgBase& B, const std::function<tMessage(int)>& Make) {
  for (int N = 1; N <= 3; ++N) {
    tMessage M = Make(N);
    ASSERT_FALSE(B.Write(M, N));
  }
  tMessage R;
  for (int N = 1; N <= 3; ++N) ASSERT_FALSE(B.Read(R, N));
  B.IncTimesRead(2);
  ASSERT_FALSE(B.Read(R, 2));
  EXPECT_EQ(R.TimesRead, 1);
}

}  // namespace torv
