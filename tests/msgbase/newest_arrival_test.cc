// The newest arrival of a base: each kind's arrival date, the date written
// where the base keeps none, future dates, the last messages by number, and
// bases that are empty, missing or damaged.
#include "msgbase/newest_arrival.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/squish_format.h"
#include "msgbase/jam_format.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/scratch_dir.h"
#include "util/dates.h"
#include "util/le_codec.h"

namespace torv {

namespace {

// Each date in these tests is built here at 12:00:00, so a result can be compared with an expected
// day to the exact second.
std::int64_t At(int Y, int Mo, int D) { return DateTimeToUnix(tDateTime{Y, Mo, D, 12, 0, 0}); }

// Handed to NewestArrival as the current time, so results do not depend on the day the tests run.
// At(2030, 1, 1) is the one message date used here that lies after it.
const std::int64_t kNow = At(2027, 1, 4);

// Both are seconds as At gives them. WriteBase turns Written into the message's date and Arrived
// into DateArrived.
struct tMsgDates {
  std::int64_t Written;
  std::int64_t Arrived;
};

// Appends Messages to the base Spec names, whose first letter selects the kind: J, S or F here.
// The base is closed when the function returns, so a caller may change its files afterwards.
void WriteBase(const std::string& Spec, const std::vector<tMsgDates>& Messages) {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Base) << Spec;
  for (const tMsgDates& D : Messages) {
    tMessage M;
    M.SetFromName("Sysop");
    M.SetToName("All");
    M.SetSubject("Hello");
    // The cast needs seconds that fit 32 signed bits, which holds for dates up to January 2038.
    M.SetDate(UnixToDateTime(static_cast<std::int32_t>(D.Written)));
    M.DateArrived = UnixToDateTime(static_cast<std::int32_t>(D.Arrived));
    M.Body.Write("Line\r");
    // Count is read afresh for each message, so each one goes behind the last. In a new *.msg
    // folder the first number is 2, which is why the table below works on 2.msg and 3.msg.
    ASSERT_FALSE(Base->Write(M, Base->Count + 1)) << Spec;
  }
}

// Zeroes Width bytes at Offset of File.
void ZeroBytes(const std::string& File, std::size_t Offset, std::size_t Width) {
  std::string Bytes = ReadFileBytes(File);
  // Without this check, replace would throw for an offset past the end, or lengthen a file that
  // ends inside the field.
  ASSERT_GE(Bytes.size(), Offset + Width) << File;
  Bytes.replace(Offset, Width, std::string(Width, '\0'));
  PutFile(File, Bytes);
}

// Reads a little-endian 32-bit value. A file too short for it gives 0, which a caller cannot tell
// from a stored 0.
std::uint32_t Get32(const std::string& File, std::size_t Offset) {
  const std::string Bytes = ReadFileBytes(File);
  return Offset + 4 <= Bytes.size() ? LeGet32(reinterpret_cast<const std::uint8_t*>(Bytes.data() + Offset)) : 0;
}

void SetModified(const std::string& File, std::int64_t LocalSeconds) {
  // File stamps count in UTC; the tool's seconds on the local clock.
  const std::int64_t Offset = std::int64_t{NowUnix(CurrentEnv())} - WallClockNs(CurrentEnv()) / 1000000000;
  tFileTimes T;
  // With a local clock two hours ahead of UTC, Offset is 7200 and noon local is stored as 10:00
  // UTC.
  T.AccessSec = T.ModifySec = LocalSeconds - Offset;
  ASSERT_FALSE(SetFileTimes(CurrentEnv(), File, T)) << File;
}

TEST(NewestArrivalTest, EachKindGivesItsArrivalDate) {
  tScratchDir Dir;
  const std::string Jam = Dir / "jam", Sq = Dir / "sq", Msg = Dir / "msg/";
  struct tCase {
    const char* Name;
    std::string Spec;
    std::vector<tMsgDates> Messages;
    // Runs after the base has been written and closed. An empty function leaves the files as
    // written.
    std::function<void()> Change;
    tNewestState State;
    std::int64_t When;
  } const Cases[] = {
      {"JAM: the latest date processed of the last messages",
       "J" + Jam + "1",
       {{At(2026, 1, 1), At(2026, 6, 1)}, {At(2026, 1, 2), At(2026, 5, 1)}},
       nullptr,
       tNewestState::nsFound,
       At(2026, 6, 1)},
      {"JAM: no date processed, so the date written",
       "J" + Jam + "2",
       {{At(2026, 2, 3), At(2026, 6, 1)}},
       [&] { ZeroBytes(Jam + "2.jhr", Get32(Jam + "2.jdx", kJamIxHdrOffset) + kJamMhDateProcessed, 4); },
       tNewestState::nsFound,
       At(2026, 2, 3)},
      {"JAM: a date in the future counts as now",
       "J" + Jam + "3",
       {{At(2026, 1, 1), At(2030, 1, 1)}},
       nullptr,
       tNewestState::nsFound,
       kNow},
      {"Squish: the date arrived",
       "S" + Sq + "1",
       {{At(2026, 1, 1), At(2026, 7, 9)}},
       nullptr,
       tNewestState::nsFound,
       At(2026, 7, 9)},
      {"Squish: no date arrived, so the date written",
       "S" + Sq + "2",
       {{At(2026, 3, 4), At(2026, 7, 9)}},
       [&] { ZeroBytes(Sq + "2.sqd", Get32(Sq + "2.sqi", 0) + kSqFrameHeaderSize + kSqMhDateArrived, 4); },
       tNewestState::nsFound,
       At(2026, 3, 4)},
      {"*.msg: the newest file's modification time, not its header",
       "F" + Msg,
       {{At(2026, 1, 1), At(2026, 1, 1)}, {At(2026, 1, 1), At(2026, 1, 1)}},
       [&] {
         // The lower number gets the later time, so the expected 5 April is right only if the
         // times are compared, not if the last file is taken.
         SetModified(Msg + "2.msg", At(2026, 4, 5));
         SetModified(Msg + "3.msg", At(2026, 3, 5));
       },
       tNewestState::nsFound,
       At(2026, 4, 5)},
      {"an empty JAM base", "J" + Jam + "4", {}, nullptr, tNewestState::nsEmpty, 0},
      {"no base at all", "J" + Dir / "none", {}, nullptr, tNewestState::nsEmpty, 0},
      {"a JAM base whose header file is no JAM file",
       "J" + Jam + "5",
       {{At(2026, 1, 1), At(2026, 6, 1)}},
       [&] { PutFile(Jam + "5.jhr", std::string(2000, 'x')); },
       tNewestState::nsUnreadable,
       0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The case without a base must skip WriteBase, which opens the base for writing even when the
    // message list is empty.
    if (C.Spec.find("none") == std::string::npos) {
      // An ASSERT inside a helper returns from that helper only; this wrapper makes the test stop
      // as well.
      ASSERT_NO_FATAL_FAILURE(WriteBase(C.Spec, C.Messages));
    }
    if (C.Change) {
      ASSERT_NO_FATAL_FAILURE(C.Change());
    }
    const tNewestArrival N = NewestArrival(CurrentEnv(), C.Spec, kNow);
    EXPECT_EQ(static_cast<int>(N.State), static_cast<int>(C.State));
    if (C.State == tNewestState::nsFound) {
      EXPECT_EQ(N.When, C.When);
    }
  }
}

TEST(NewestArrivalTest, OnlyTheLastMessagesByNumberAreRead) {
  tScratchDir Dir;
  const std::string Spec = "S" + Dir / "many";
  // The one new message lies below the last kNewestLooked.
  std::vector<tMsgDates> M(kNewestLooked + 1, {At(2025, 1, 1), At(2025, 1, 1)});
  // M[0] becomes message 1, while the last kNewestLooked messages begin at number 2. If message 1
  // were read too, the result would be 1 December 2026.
  M[0].Arrived = At(2026, 12, 1);
  ASSERT_NO_FATAL_FAILURE(WriteBase(Spec, M));
  EXPECT_EQ(NewestArrival(CurrentEnv(), Spec, kNow).When, At(2025, 1, 1));
}

}  // namespace

}  // namespace torv
