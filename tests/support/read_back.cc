// Reading back fastecho.cfg, the area database, the log and message bases.
#include "support/read_back.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/area_database.h"
#include "fecfg/fastecho_config.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Turns the files a torv run leaves on disk into plain strings and messages that a test can
// compare. The two database readers share ReadDatabase, which decodes the bytes into a killed-area
// list and a notice list, and each keeps the list it needs. The two log readers share LogTail, so
// both match a line by its text up to CR LF. Configuration, database and base errors are reported
// as non-fatal failures, and the reader still returns what it has.
void ReadDatabase(const std::string& DbPath, tKilledAreaList& K, tNotifyLists& N) {
  EXPECT_EQ(DecodeDatabase(ReadFileBytes(DbPath), K, N), tDatabaseRead::drOk) << DbPath;
}

// " TORV " Text CR LF: the end of a log line with that text.
std::string LogTail(std::string_view Text) { return " TORV " + std::string(Text) + "\r\n"; }

}  // namespace

std::vector<std::string> ReadAreaNames(const std::string& CfgPath) {
  tFastEchoConfig C;
  EXPECT_FALSE(C.Load(CurrentEnv(), CfgPath));
  std::vector<std::string> Names;
  for (int I = 0; I < C.AreaCount(); ++I) Names.push_back(C.AreaName(I).str());
  return Names;
}

std::vector<std::string> ReadKilledTags(const std::string& DbPath) {
  tKilledAreaList K;
  tNotifyLists N;
  ReadDatabase(DbPath, K, N);
  std::vector<std::string> Tags;
  for (const tKilledArea& A : K.Items()) Tags.push_back(A.Tag.str());
  return Tags;
}

tNoticeMap ReadNotices(const std::string& DbPath) {
  tKilledAreaList K;
  tNotifyLists N;
  ReadDatabase(DbPath, K, N);
  tNoticeMap Map;
  for (const tNotifyList& L : N.Items()) {
    // Taking the reference creates the map entry before any tag is added, so a list without tags
    // still shows up as an empty vector.
    std::vector<std::string>& Tags = Map[L.Address.str()];
    for (const tNotifyEntry& E : L.Items()) Tags.push_back(E.Tag.str());
  }
  return Map;
}

char LogLineLevel(const std::string& LogPath, std::string_view Text) {
  const std::string Log = ReadFileBytes(LogPath);
  const std::size_t P = Log.find(LogTail(Text));
  if (P == std::string::npos) return 0;
  // P is at the space before TORV, so searching backwards finds the end of the previous line;
  // without one, the mark is byte 0.
  const std::size_t Start = Log.rfind('\n', P);
  return Log[Start == std::string::npos ? 0 : Start + 1];
}

int LogLineCount(const std::string& LogPath, std::string_view Text) {
  const std::string Log = ReadFileBytes(LogPath);
  const std::string Tail = LogTail(Text);
  int N = 0;
  for (std::size_t P = Log.find(Tail); P != std::string::npos; P = Log.find(Tail, P + 1)) ++N;
  return N;
}

std::vector<tMessage> ReadMessages(const std::string& Spec) {
  std::vector<tMessage> All;
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessRead + kDenyNone);
  if (!Base) {
    ADD_FAILURE() << "cannot open " << Spec;
    return All;
  }
  for (std::int32_t N = 1; N <= Base->Count; ++N) {
    if (!Base->Exists(N)) continue;
    tMessage M;
    if (Base->Read(M, N)) {
      ADD_FAILURE() << "cannot read message " << N << " of " << Spec;
      continue;
    }
    All.push_back(std::move(M));
  }
  return All;
}

}  // namespace torv
