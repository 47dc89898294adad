// The tree of the crash-safety tests and its invariant.
#include "support/big_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "fecfg/fastecho_config.h"
#include "msgbase/base_files.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/read_back.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// Appends one message to the base at Spec, whose first letter picks the storage kind. A failed
// ASSERT returns from this helper alone, so Build still goes on to its next message.
void WriteMessage(const std::string& Spec, const std::string& From, const std::string& FromAddr,
                  const std::string& To, const std::string& Subject, const std::string& Body) {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Base) << Spec;
  tMessage Msg;
  Msg.SetOrigAddr(CurrentEnv(), FromAddr);
  Msg.SetDestAddr("2:5020/1");
  Msg.SetFromName(From);
  Msg.SetToName(To);
  Msg.SetDate({2026, 12, 22, 10, 11, 12});
  Msg.SetSubject(Subject);
  Msg.Body.Assign(Body);
  ASSERT_FALSE(Base->Write(Msg, Base->Count + 1)) << Spec;
}

}  // namespace

std::string HostOf(std::string Dos) {
  for (char& C : Dos) C = C == '\\' ? '/' : C;
  return Dos;
}

std::string tBigTree::Tag(int I) {
  char B[16];
  std::snprintf(B, sizeof B, "RU.A%03d", I);
  return B;
}

std::vector<std::string> tBigTree::NightlyArgs() {
  std::vector<std::string> A = {"/scan", "/rename"};
  for (const std::string& U : UnlinkArgs()) A.push_back(U);
  return A;
}

void tBigTree::Build(const std::string& Dir, int AreaCount, int ReplyCount, int KillsPerReply) {
  Areas = AreaCount;
  Replies.clear();
  Letters.clear();
  Cfg = tFeCfgDesc();
  // Adds 64 and rounds down to a multiple of 8, which leaves at least 57 spare area slots: 100
  // areas give 164 / 8 * 8 = 160.
  Cfg.MaxAreas = static_cast<std::uint16_t>((AreaCount + 64) / 8 * 8);
  Cfg.MaxNodes = 16;
  Cfg.NetmailPath = "netmail\\";
  Cfg.SemaphoreDir = "sem\\";
  Cfg.SysopNames = {"Ivan Petrov"};
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas = {{FeAddr("2:5020/1"), "fidonet"}};
  tFeBlockDesc Groups;
  Groups.Type = 6;
  Groups.Groups = {{0, 3, "jam\\", {}}};
  Cfg.Blocks = {Akas, Groups};
  tFeNodeDesc Up{FeAddr("2:5020/10"), {}, 0, "UPPASS", "Uplink"};
  tFeNodeDesc Down{FeAddr("2:5020/20"), {}, 0, "DOWN", "Downlink"};
  for (int I = 0; I < AreaCount; ++I) {
    const std::string Path = "old\\a" + std::to_string(I) + (StorageOf(I) == 1 ? "\\" : "");
    Cfg.Areas.push_back({Tag(I), StorageOf(I), 0, false, Path, "Area " + std::to_string(I), 0, -1});
    Up.Links.push_back(Tag(I));
    if (I % 2 == 0) Down.Links.push_back(Tag(I));
    // Codes 1, 2 and 3 pick F, S and J; the question mark only fills index 0, which StorageOf
    // never returns for these indexes.
    const char Type = "?FSJ"[StorageOf(I)];
    // The tag as subject marks the base as this area's own; ExpectFilesAgreeWithConfig searches
    // for it.
    WriteMessage(Type + Dir + "/" + HostOf(Path), "Some One", "2:5020/20", "All", Tag(I), "Marker " + Tag(I) + "\r");
  }
  Cfg.Nodes = {Up, Down};
  fs::create_directories(Dir + "/cfg");
  fs::create_directories(Dir + "/sem");
  WriteFeCfgFile(Dir + "/cfg/fastecho.cfg", Cfg);
  const std::string Netmail = "F" + Dir + "/netmail";
  // Next runs on across the replies, so no area is named twice: with four kills each, reply 0
  // takes areas 2, 5, 8, 11 and reply 1 takes 14, 17, 20, 23. These never meet areas 10 and 16 of
  // UnlinkArgs. Once Next reaches AreaCount, the remaining replies name no area and get no entry
  // in Replies.
  int Next = 2;
  for (int R = 0; R < ReplyCount; ++R) {
    const std::string Subject = "reply " + std::to_string(R);
    std::string Body = "Hello\r";
    for (int K = 0; K < KillsPerReply && Next < AreaCount; ++K, Next += 3) {
      Body += "Area " + Tag(Next) + " is not available\r";
      Replies[Subject].push_back(Tag(Next));
    }
    WriteMessage(Netmail, "AreaFix", "2:5020/10", "Ivan Petrov", Subject, Body);
    // Replies 0, 5, 10 and so on are followed by a letter with the same wording but the downlink's
    // address, not the one torv.ctl gives as FromAddr.
    if (R % 5 == 0) {
      Letters.push_back("letter " + std::to_string(R));
      WriteMessage(Netmail, "Some One", "2:5020/20", "Ivan Petrov", Letters.back(), "Area RU.A000 is not available\r");
    }
  }
  PutFile(Dir + "/torv.ctl",
          "FastEchoConfig cfg/fastecho.cfg\r\nTorvDataBase ./torv.dat\r\nLogName torv.log\r\nLog Normal\r\n"
          "FromAddr 2:5020/10\r\nMatchStr \"Area ([^ ]+) is not|\\0\"\r\nRemoveBase Yes\r\nKillScannedMsg Valid\r\n"
          "RenameAreas new\\@AreaPath\r\n");
}

void ExpectFilesAgreeWithConfig(const std::string& Dir, const tBigTree& T) {
  tFastEchoConfig C;
  ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
  for (int A = 0; A < C.AreaCount(); ++A) {
    const int Storage = C.AreaStorage(A);
    // Other codes have no letter in the table below, so the check also keeps its index in range.
    if (Storage < 1 || Storage > 3) continue;
    const std::string Name = C.AreaName(A).str();
    const std::string Spec = "?FSJ"[Storage] + Dir + "/" + HostOf(C.AreaPath(A).str());
    if (!BaseHasFiles(CurrentEnv(), Spec)) {
      ADD_FAILURE() << "area " << Name << " has no base at " << C.AreaPath(A).str();
      continue;
    }
    bool Marked = false;
    for (const tMessage& M : ReadMessages(Spec)) Marked = Marked || M.Subject.str() == Name;
    EXPECT_TRUE(Marked) << "the base at the path of " << Name << " is not its own";
  }
  std::set<std::string> Present;
  for (const tMessage& M : ReadMessages("F" + Dir + "/netmail")) Present.insert(M.Subject.str());
  for (const auto& [Subject, Tags] : T.Replies) {
    // A reply may be gone only when its whole list is recorded: if it kills areas 2, 5, 8 and 11
    // and area 8 is still listed, its netmail must be there. When all four are gone, either state
    // passes.
    bool Recorded = true;  // every area it kills is gone from fastecho.cfg
    for (const std::string& Killed : Tags) Recorded = Recorded && C.FindArea(Killed) < 0;
    if (!Recorded) {
      EXPECT_EQ(Present.count(Subject), 1u) << Subject << " was deleted, its kills not stored";
    }
  }
  for (const std::string& L : T.Letters) EXPECT_EQ(Present.count(L), 1u) << L;
}

std::vector<std::string> Leftovers(const std::string& Dir) {
  std::vector<std::string> Found;
  for (const char* Sub : {"", "/cfg", "/netmail"}) {
    // Looks at the folder's own entries without descending; a folder that cannot be opened throws,
    // so the tree must be built first.
    for (const auto& E : fs::directory_iterator(Dir + Sub)) {
      const std::string Name = E.path().filename().string();
      if (Name.size() > 4 && Name.substr(Name.size() - 4) == ".tmp") Found.push_back(Name);
      if (Name == "torv.dat.journal" || Name == "torv.dat.cfgcopy") Found.push_back(Name);
    }
  }
  return Found;
}

}  // namespace torv
