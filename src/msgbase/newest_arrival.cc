// The newest arrival of a base, from the headers each kind keeps.
#include "msgbase/newest_arrival.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/jam_format.h"
#include "msgbase/msgdir_base.h"
#include "msgbase/msg_base.h"
#include "msgbase/squish_base.h"
#include "msgbase/squish_format.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "util/dates.h"

namespace torv {

namespace {

// Gaps (deleted numbers) passed over while the last messages are looked for.
constexpr int kGapsLooked = 4096;

// A packed DOS date and time as seconds, or -1 when it is no date.
std::int64_t PackedSeconds(std::uint16_t Date, std::uint16_t Time) {
  const tDateTime Dt = UnpackTime((std::uint32_t{Date} << 16) | Time);
  if (!IsValidDateTime(Dt)) return -1;
  return DateTimeToUnix(Dt);
}

// Message N's arrival by the header Base read last; -1 when none is kept.
std::int64_t ArrivalOf(tEnv& Env, tMsgBase& Base, std::int32_t N) {
  if (auto* Jam = dynamic_cast<tJamBase*>(&Base)) {
    tJamMsgHeader H;
    DecodeJamMsgHeader(Jam->MsgHeader.data(), H);
    if (H.DateProcessed != 0) return H.DateProcessed;
    return H.DateWritten != 0 ? std::int64_t{H.DateWritten} : -1;
  }
  if (auto* Squish = dynamic_cast<tSquishBase*>(&Base)) {
    tSquishMsgHeader H;
    DecodeSquishMsgHeader(Squish->XMsg.data(), H);
    const std::int64_t Arrived = PackedSeconds(H.DateArrivedDate, H.DateArrivedTime);
    return Arrived >= 0 ? Arrived : PackedSeconds(H.DateWrittenDate, H.DateWrittenTime);
  }
  if (auto* Dir = dynamic_cast<tMsgDirBase*>(&Base)) {
    // File stamps count from 1970 UTC; the tool's seconds from 1970 of the
    // local clock.
    tFileTimes Times;
    if (GetFileTimes(Env, Dir->MsgFileName(N).view(), &Times)) return -1;
    const std::int64_t LocalOffset = std::int64_t{NowUnix(Env)} - WallClockNs(Env) / 1000000000;
    return Times.ModifySec + LocalOffset;
  }
  return -1;
}

// The numbers of the last kNewestLooked messages, highest first.
std::vector<std::int32_t> LastNumbers(tMsgBase& Base) {
  std::vector<std::int32_t> Numbers;
  if (dynamic_cast<tMsgDirBase*>(&Base) != nullptr) {
    // Numbers of a folder may have gaps of any length: walk the ones it has.
    for (std::int64_t N = Base.NextNumber(1); N <= Base.Count; N = Base.NextNumber(N + 1)) {
      if (Base.Exists(static_cast<std::int32_t>(N))) Numbers.push_back(static_cast<std::int32_t>(N));
    }
    std::reverse(Numbers.begin(), Numbers.end());
    if (Numbers.size() > kNewestLooked) Numbers.resize(kNewestLooked);
    return Numbers;
  }
  int Gaps = 0;
  for (std::int32_t N = Base.Count; N >= 1 && Numbers.size() < kNewestLooked && Gaps < kGapsLooked; --N) {
    if (Base.Exists(N)) {
      Numbers.push_back(N);
    } else {
      ++Gaps;
    }
  }
  return Numbers;
}

}  // namespace

tNewestArrival NewestArrival(tEnv& Env, std::string_view Spec, std::int64_t Now) {
  tNewestArrival Result;
  bool Missing = false;
  std::unique_ptr<tMsgBase> Base = OpenExistingBase(Env, Spec, kAccessRead + kDenyNone, &Missing);
  if (!Base) {
    Result.State = Missing ? tNewestState::nsEmpty : tNewestState::nsUnreadable;
    return Result;
  }
  const std::vector<std::int32_t> Numbers = LastNumbers(*Base);
  if (Numbers.empty()) return Result;
  Result.State = tNewestState::nsFound;
  Result.When = -1;
  tMessage Msg;
  for (const std::int32_t N : Numbers) {
    // A header that cannot be read, or holds no date, may be of a message
    // that came a moment ago: it counts as now.
    const std::int64_t At = Base->ReadHeader(Msg, N) ? -1 : ArrivalOf(Env, *Base, N);
    Result.When = std::max(Result.When, At < 0 || At > Now ? Now : At);
    if (Result.When == Now) break;
  }
  return Result;
}

}  // namespace torv
