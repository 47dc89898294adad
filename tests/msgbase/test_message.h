// The message the JAM, Squish and packet base tests write, and the steps their
// tests share: a second writer's write, and reading one field of each message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "msgbase/message.h"
#include "msgbase/msg_base.h"
#include "platform/file.h"

// From 2:5020/1.3 (Sysop) to All, with a tear line, an origin and two body lines.
inline tMessage MakeTestMessage(std::string_view AreaTag, std::string_view DestAddr = "2:5020/2") {
  tMessage M;
  M.SetOrigAddr("2:5020/1.3");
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
  tBase Peer;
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
