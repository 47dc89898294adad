// /notifylinks writing its notices into the netmail folder while a real tosser,
// Debian's crashmail, tosses netmail into the same folder: no message of either
// program replaces one of the other's, none is a mix of both, and the run
// leaves no temporary file. crashmail numbers its messages from the highest it
// saw when it first listed the folder, tests whether each file is there and
// then creates it with O_TRUNC, so it may write over a notice placed between
// the two: torv reads its notices back once they are on disk, and one written
// over stays queued for the next run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/area_database.h"
#include "msgbase/msgdir_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/fecfg_builder.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

constexpr int kLinks = 400;    // downlinks with a queued notice
constexpr int kLetters = 400;  // netmails in crashmail's packet
constexpr int kRounds = 10;
constexpr std::size_t kMsgHeader = 190;

std::string FindCrashmail() {
  for (const char* C : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"}) {
    if (access(C, X_OK) == 0) return C;
  }
  return {};
}

void Put16(std::string& S, unsigned V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>(V >> 8));
}

std::string LinkAddr(int I) { return "2:5021/" + std::to_string(I); }
std::string LinkName(int I) { return "Link " + std::to_string(I); }
std::string LetterSubject(int I) { return "Letter " + std::to_string(I); }

// A type 2 packet from 2:5020/2 to 2:5020/1 with kLetters netmails for the
// system, each with its own subject and MSGID.
std::string LetterPacket() {
  std::string P;
  for (unsigned V : {2u, 1u, 1986u, 0u, 1u, 2u, 34u, 56u, 0u, 2u, 5020u, 5020u}) Put16(P, V);
  P += std::string(2, '\0') + std::string(8, '\0');
  Put16(P, 2);
  Put16(P, 2);
  P += std::string(20, '\0');
  for (int I = 0; I < kLetters; ++I) {
    for (unsigned V : {2u, 2u, 1u, 5020u, 5020u, 1u, 0u}) Put16(P, V);
    char Id[16];
    std::snprintf(Id, sizeof Id, "%08x", 0x10000 + I);
    P += std::string("01 Jan 86  02:34:56") + '\0' + "Sysop" + '\0' + "Far Tosser" + '\0' + LetterSubject(I) +
         '\0' + "\x01INTL 2:5020/1 2:5020/2\r\x01MSGID: 2:5020/2 " + Id + "\rBody of letter " +
         std::to_string(I) + "\r" + std::string(I % 7 * 40, 'x') + "\r" + '\0';
  }
  Put16(P, 0);
  return P;
}

// A stored-message header text field: the bytes up to its NUL. crashmail leaves
// whatever its buffer held after the NUL, so only these bytes are its message.
std::string HeaderText(const std::string& File, std::size_t At, std::size_t Width) {
  std::string F = File.substr(At, Width);
  return F.substr(0, F.find('\0'));
}

// A message file with the undefined bytes after each header text's NUL dropped.
std::string Defined(const std::string& File) {
  if (File.size() < kMsgHeader) return File;
  return HeaderText(File, 0, 36) + '|' + HeaderText(File, 36, 36) + '|' + HeaderText(File, 72, 72) + '|' +
         File.substr(144);
}

// The number of a "N.msg" name, 0 when it is none.
int MsgNumber(const std::string& Name) {
  if (Name.size() < 5 || Name.substr(Name.size() - 4) != ".msg") return 0;
  int N = 0;
  for (char C : Name.substr(0, Name.size() - 4)) {
    if (C < '0' || C > '9') return 0;
    N = N * 10 + (C - '0');
  }
  return N;
}

// In memory where the machine has it: the runs' syncs then cost nothing, so
// the test's time does not follow the load on the disk.
std::string FastScratch() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""; }

int CountFiles(const std::string& Dir) {
  std::error_code Ec;
  int N = 0;
  for (std::filesystem::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) ++N;
  return N;
}

class TosserBesideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Crashmail = FindCrashmail();
    if (Crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    for (const char* Sub : {"sem", "cm/inb", "cm/outb", "cm/tmp", "cm/pkt", "cm/bad", "ref"})
      std::filesystem::create_directories(Dir / Sub);
    Cfg.MaxAreas = 16;
    Cfg.MaxNodes = 512;
    Cfg.NetmailPath = Dir / "net/";
    Cfg.SemaphoreDir = Dir / "sem";
    Cfg.SysopNames = {"Ivan Petrov"};
    tFeBlockDesc Akas;
    Akas.Type = 7;
    Akas.Akas = {{FeAddr("2:5020/1"), "fidonet"}};
    Cfg.Blocks = {Akas};
    for (int I = 1; I <= kLinks; ++I) Cfg.Nodes.push_back({FeAddr(LinkAddr(I)), {}, 0, "", LinkName(I)});
    Cfg.Areas = {{"RU.NEWS", 3, 0, false, Dir / "jam/runews", "Local news", 0, -1}};
    WriteFeCfgFile(Dir / "fastecho.cfg", Cfg);
    PutFile(Dir / "links.tpl", "Hello @dfname.\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\nEnd of list.\r\n");
    PutFile(Dir / "torv.ctl", "FastEchoConfig " + Dir / "fastecho.cfg" + "\r\nTorvDataBase " + Dir / "torv.dat" +
                                  "\r\nLogName " + Dir / "torv.log" + "\r\nLog Debug\r\nNotifyTemplate links.tpl\r\n");
    Packet = LetterPacket();

    // What crashmail writes for each letter, from a toss of the packet alone.
    TossAlone(Dir / "ref");
    for (const auto& E : std::filesystem::directory_iterator(Dir / "ref")) {
      if (MsgNumber(E.path().filename()) == 0) continue;
      const std::string Bytes = GetFile(E.path());
      ASSERT_GE(Bytes.size(), kMsgHeader);
      ASSERT_TRUE(Reference.emplace(HeaderText(Bytes, 72, 72), Defined(Bytes)).second);
    }
    ASSERT_EQ(Reference.size(), static_cast<std::size_t>(kLetters));
  }

  // crashmail's settings with Netmail as its *.msg netmail folder.
  void WritePrefs(const std::string& Netmail) {
    const std::string Cm = Dir / "cm/";
    PutFile(Cm + "crashmail.prefs",
            "SYSOP \"Ivan Petrov\"\nLOGFILE \"" + Cm + "crashmail.log\"\nLOGLEVEL 1\nDUPEFILE \"" + Cm +
                "dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + Cm + "inb\"\nOUTBOUND \"" + Cm + "outb\"\nTEMPDIR \"" +
                Cm + "tmp\"\nCREATEPKTDIR \"" + Cm + "tmp\"\nPACKETDIR \"" + Cm + "pkt\"\nSTATSFILE \"" + Cm +
                "stats\"\nDEFAULTZONE 2\nAKA 2:5020/1\nNODE 2:5020/2 \"\" \"\"\nROUTE \"*:*/*.*\" \"2:5020/2\" "
                "2:5020/1\nNETMAIL \"NETMAIL\" 2:5020/1 MSG \"" + Netmail + "\"\nAREA \"BAD\" 2:5020/1 MSG \"" +
                Cm + "bad\"\n");
    PutFile(Cm + "inb/0000abcd.pkt", Packet);
  }
  std::vector<std::string> TossArgs() { return {"SETTINGS", Dir / "cm/crashmail.prefs", "TOSS", "NOSECURITY"}; }

  void TossAlone(const std::string& Netmail) {
    WritePrefs(Netmail);
    tRunResult R = RunProgram(Crashmail, TossArgs(), Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
  }

  // A database with one notice for every link.
  void QueueNotices() {
    tKilledAreaList Killed;
    tNotifyLists Lists;
    for (int I = 1; I <= kLinks; ++I) Lists.Queue(LinkAddr(I), "AREA." + std::to_string(I), "", 983783220);
    PutFile(Dir / "torv.dat", EncodeDatabase(Killed, Lists));
  }

  std::string Crashmail;
  std::string Packet;
  std::map<std::string, std::string> Reference;  // subject -> crashmail's message, defined bytes
  tScratchDir Dir{FastScratch()};
  tFeCfgDesc Cfg;
};

// What torv's log says it wrote: link address -> message number, how many
// writes met numbers taken by another program meanwhile, and the numbers it
// found written over when it read its notices back.
struct tTorvWrites {
  std::map<std::string, int> Numbers;
  int MetTaken = 0;
  std::set<int> Overwritten;
};

tTorvWrites ReadTorvWrites(const std::string& Log) {
  tTorvWrites W;
  std::istringstream In(ReadFileBytes(Log));
  int Pending = 0;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.find("] was overwritten by another program; its notice stays queued") != std::string::npos) {
      W.Overwritten.insert(std::stoi(Line.substr(Line.find("msg #") + 5)));
    } else if (std::size_t P = Line.find("written as msg #"); P != std::string::npos) {
      Pending = std::stoi(Line.substr(P + 16));
      if (Line.find("taken by another program meanwhile") != std::string::npos) ++W.MetTaken;
    } else if (std::size_t L = Line.find(".link ["); L != std::string::npos && Pending > 0) {
      const std::size_t E = Line.find("] notified;", L);
      if (E != std::string::npos) W.Numbers[Line.substr(L + 7, E - L - 7)] = Pending;
      Pending = 0;
    }
  }
  return W;
}

TEST_F(TosserBesideTest, NeitherProgramLosesMessagesToTheOther) {
  std::mt19937 Random(21);
  int RoundsOverlapped = 0, MetTaken = 0, AllWrittenOver = 0;
  for (int Round = 0; Round < kRounds; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    const std::string Net = Dir / "net";
    std::filesystem::remove_all(Net);
    std::filesystem::create_directories(Net);
    std::filesystem::remove(Dir / "torv.log");
    QueueNotices();
    WritePrefs(Net);

    // One starts; the other once the first has put Head files in the folder
    // (0: at once), so that both write during the same interval.
    const bool TorvFirst = Round % 2 == 0;
    const int Head = static_cast<int>(Random() % 40);
    tChildProcess Torv(30000), Tosser(30000);
    auto StartTorv = [&] { return Torv.Start(TorvBinary(), {"/notifylinks"}, Dir.Path()); };
    auto StartTosser = [&] { return Tosser.Start(Crashmail, TossArgs(), Dir.Path()); };
    ASSERT_TRUE(TorvFirst ? StartTorv() : StartTosser());
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (CountFiles(Net) < Head + 1 && std::chrono::steady_clock::now() < Until)  // + lastread.klt or 1.msg
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(TorvFirst ? StartTosser() : StartTorv());
    const tRunResult T = Torv.Wait();
    const tRunResult C = Tosser.Wait();
    ASSERT_EQ(C.ExitCode, 0) << C.Output;
    // 253: notices that found no free number, or were written over, stay queued.
    ASSERT_TRUE(T.ExitCode == 0 || T.ExitCode == 253) << T.ExitCode << "\n" << T.Output;

    const tTorvWrites W = ReadTorvWrites(Dir / "torv.log");
    if (!W.Overwritten.empty()) {
      EXPECT_EQ(T.ExitCode, 253);
    }
    std::map<int, std::string> NoticeAt;  // number -> link address
    for (const auto& [Addr, N] : W.Numbers) {
      EXPECT_TRUE(NoticeAt.emplace(N, Addr).second) << "two notices logged as msg #" << N;
    }
    // A notice logged as written and still torv's is no longer queued; every
    // other one still is.
    const tNoticeMap Queued = ReadNotices(Dir / "torv.dat");
    std::vector<std::string> Requeued;
    for (int I = 1; I <= kLinks; ++I) {
      auto Written = W.Numbers.find(LinkAddr(I));
      if (Written != W.Numbers.end() && W.Overwritten.count(Written->second) != 0) {
        EXPECT_EQ(Queued.count(LinkAddr(I)), 1u) << LinkAddr(I) << ": its notice was written over";
        Requeued.push_back(LinkAddr(I));
        continue;
      }
      EXPECT_EQ((Written != W.Numbers.end()) + Queued.count(LinkAddr(I)), 1u) << LinkAddr(I);
    }
    for (int N : W.Overwritten) {
      EXPECT_EQ(NoticeAt.count(N), 1u) << "msg #" << N << " reported written over is no notice";
    }

    // Every file is crashmail's letter as it wrote it, or the notice torv
    // logged under its number, whole.
    std::set<std::string> Letters;
    std::vector<int> LetterNumbers;
    int WrittenOver = 0;
    int AfterReadBack = 0;  // notices crashmail wrote over after torv read them back
    tMsgDirBase Base(CurrentEnv());
    ASSERT_FALSE(Base.Open(Net + "/*.msg", kAccessRead + kDenyNone));
    for (const auto& E : std::filesystem::directory_iterator(Net)) {
      const std::string Name = E.path().filename();
      EXPECT_EQ(Name.find(".tmp"), std::string::npos) << Name << " left";
      const int N = MsgNumber(Name);
      if (N == 0) continue;
      const std::string Bytes = GetFile(E.path());
      const std::string Subject = Bytes.size() >= kMsgHeader ? HeaderText(Bytes, 72, 72) : "";
      if (auto R = Reference.find(Subject); R != Reference.end()) {
        EXPECT_EQ(Defined(Bytes), R->second) << Name << ": " << Subject << " changed";
        EXPECT_TRUE(Letters.insert(Subject).second) << Subject << " twice";
        LetterNumbers.push_back(N);
        if (NoticeAt.count(N) != 0) {
          // crashmail's O_TRUNC over a notice: torv found it so and queued it again.
          ++WrittenOver;
          // Unless crashmail's open came after torv's read-back (its test for
          // the file before torv placed it, then a pause longer than the rest
          // of the job: the window torv(1) names, which a loaded machine can
          // open), torv found it written over and queued it again.
          if (W.Overwritten.count(N) == 0) {
            ++AfterReadBack;
            std::printf("notice for %s logged as msg #%d was written over after the read-back\n",
                        NoticeAt[N].c_str(), N);
          }
          NoticeAt.erase(N);
        }
        continue;
      }
      auto Notice = NoticeAt.find(N);
      if (Notice == NoticeAt.end()) {
        ADD_FAILURE() << Name << " is neither a letter nor a logged notice: " << Subject;
        continue;
      }
      EXPECT_EQ(W.Overwritten.count(N), 0u) << Name << " is still the notice, yet reported written over";
      const int Link = std::stoi(Notice->second.substr(7));
      tMessage M;
      ASSERT_FALSE(Base.Read(M, N)) << Name;
      EXPECT_EQ(M.ToName, LinkName(Link)) << Name;
      EXPECT_EQ(M.DestAddrText(), Notice->second) << Name;
      EXPECT_EQ(M.Subject, "info") << Name;
      EXPECT_EQ(M.Body.View(), "Hello Link.\r\n* AREA." + std::to_string(Link) + "\r\nEnd of list.\r") << Name;
      NoticeAt.erase(Notice);
    }
    EXPECT_EQ(Letters.size(), static_cast<std::size_t>(kLetters)) << "letters of crashmail lost";
    // Every logged notice is there, or written over by a letter (above).
    for (const auto& [N, Addr] : NoticeAt) {
      ADD_FAILURE() << "notice for " << Addr << " logged as msg #" << N << " is gone";
    }

    // Both wrote during the same interval: their numbers interleave, torv met
    // crashmail's files, or crashmail wrote over a notice.
    int TorvLow = 0, TorvHigh = 0;
    for (const auto& [Addr, N] : W.Numbers) {
      TorvLow = TorvLow == 0 ? N : std::min(TorvLow, N);
      TorvHigh = std::max(TorvHigh, N);
    }
    const auto [CmLow, CmHigh] = std::minmax_element(LetterNumbers.begin(), LetterNumbers.end());
    const bool Overlapped = W.MetTaken > 0 || WrittenOver > 0 ||
                            (!LetterNumbers.empty() && TorvLow < *CmHigh && TorvHigh > *CmLow);
    RoundsOverlapped += Overlapped;
    MetTaken += W.MetTaken;
    AllWrittenOver += WrittenOver;
    std::printf(
        "round %d: %s first, head %d; torv wrote %zu (#%d..#%d), %d met taken numbers; crashmail's letters "
        "#%d..#%d, %zu lost, %d written over notices (%zu queued again, %d after the read-back)\n",
        Round, TorvFirst ? "torv" : "crashmail", Head, W.Numbers.size(), TorvLow, TorvHigh, W.MetTaken,
        LetterNumbers.empty() ? 0 : *CmLow, LetterNumbers.empty() ? 0 : *CmHigh, kLetters - Letters.size(),
        WrittenOver, Requeued.size(), AfterReadBack);

    // The next run sends the notices written over, and leaves no temporary
    // file either.
    tRunResult Next = RunTorv({"/notifylinks"}, Dir.Path());
    EXPECT_TRUE(Next.ExitCode == 0 || Next.ExitCode == 253) << Next.Output;
    const tNoticeMap Left = ReadNotices(Dir / "torv.dat");
    for (const std::string& Addr : Requeued) EXPECT_EQ(Left.count(Addr), 0u) << Addr << " not sent by the next run";
    for (const auto& E : std::filesystem::directory_iterator(Net))
      EXPECT_EQ(E.path().filename().string().find(".tmp"), std::string::npos) << E.path() << " left";
    if (HasFailure()) break;
  }
  std::printf("%d of %d rounds overlapped; torv met %d taken numbers; crashmail wrote over %d notices\n",
              RoundsOverlapped, kRounds, MetTaken, AllWrittenOver);
  EXPECT_GT(RoundsOverlapped, 0) << "the two programs never wrote at the same time";
}

}  // namespace

}  // namespace torv
