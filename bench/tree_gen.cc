// tree_gen: writes a FidoNet tree for the whole-process benchmarks of bench/run,
// the same for the same seed: fastecho.cfg, torv.ctl, the area database with
// killed areas and queued notices, the two templates, a netmail folder of
// *.msg files (a quarter of them AreaFix replies from the two uplinks), the
// JAM bases of the areas in one folder, optionally a JAM scan base holding the
// same netmails, the lists of files the floors of bench/floor.c use, and a
// packet of the notices for a tosser to toss (crashmail/notices.pkt).
//
//   tree_gen DIR AREAS NODES NETMAILS [SEED] [jam]
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "fecfg_writer.h"
#include "msgbase/msg_base.h"
#include "msgbase/pkt_base.h"
#include "platform/env.h"

using namespace torv;

namespace {

std::uint32_t Seed = 1;
// The high bits of a power-of-two LCG: its low bits repeat after a few steps.
int Rnd(int N) {
  Seed = Seed * 1103515245u + 12345u;
  return static_cast<int>((Seed >> 16) & 0x7FFF) % N;
}

const char* const kSaid[] = {
    "Area %s is not available at this node.", "Echo %s removed by uplink request",
    "-%s : not linked, area does not exist",  "Unknown area: %s",
    "%s has been deleted by uplink",          "Cannot link %s, no such echo",
    "Area %s killed by the hub",              "No such area %s here",
    "%s - no such area, request ignored",     "Dropped: %s",
};
const char* const kWords[] = {"fido",   "node",    "echo",    "mail",   "point",  "hub",     "uplink",
                              "sysop",  "areafix", "tosser",  "packet", "message", "bundle", "outbound",
                              "inbound", "route",  "netmail", "zone",   "region", "net"};

std::string TextLine() {
  std::string L;
  for (int I = 6 + Rnd(8); I > 0; --I) {
    if (!L.empty()) L += ' ';
    L += kWords[Rnd(20)];
  }
  return L;
}

std::string Tag(int Area) {
  char B[16];
  std::snprintf(B, sizeof B, "AREA.%05d", Area);
  return B;
}

std::string Format(const char* Pattern, const std::string& Arg) {
  char B[256];
  std::snprintf(B, sizeof B, Pattern, Arg.c_str());
  return B;
}

bool Put(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Bytes;
  return !Out.good();
}

void PutField(std::string& H, std::size_t At, std::size_t Width, const std::string& S) {
  for (std::size_t I = 0; I < Width - 1 && I < S.size(); ++I) H[At + I] = S[I];
}
void Put16(std::string& H, std::size_t At, unsigned V) {
  H[At] = static_cast<char>(V & 0xFF);
  H[At + 1] = static_cast<char>((V >> 8) & 0xFF);
}

struct tNetmail {
  std::string From, To, Subject;
  int OrigNode = 0;
  std::vector<std::string> Body;
};

tNetmail MakeNetmail(int N, int Areas) {
  tNetmail M;
  if (N % 4 == 1) {
    M.OrigNode = 10 + Rnd(2);
    M.From = "AreaFix";
    M.To = "Sysop";
    M.Subject = "AreaFix reply";
    M.Body = {"Hello Sysop!", "", "Your request was processed:", ""};
    for (int I = 3 + Rnd(4); I > 0; --I) {
      M.Body.push_back(Format(kSaid[Rnd(10)], Tag(Rnd(Areas))));
      if (Rnd(2)) M.Body.push_back(TextLine());
    }
    M.Body.push_back("");
    M.Body.push_back("Your current areas:");
    for (int I = 0; I < 12; ++I) M.Body.push_back("  " + Tag(Rnd(Areas)));
    M.Body.push_back("");
    M.Body.push_back("Help follows");
    for (int I = 0; I < 4; ++I) M.Body.push_back(TextLine());
  } else {
    M.OrigNode = 100 + Rnd(900);
    M.From = "Some Body " + std::to_string(M.OrigNode);
    M.To = "Sysop";
    M.Subject = "Re: " + TextLine();
    for (int I = 18 + Rnd(12); I > 0; --I) M.Body.push_back(TextLine());
  }
  return M;
}

// The *.msg file of a netmail: the 190-byte header, kludges, body, tear line.
std::string MsgFile(const tNetmail& M, int N) {
  std::string H(190, '\0');
  PutField(H, 0, 36, M.From);
  PutField(H, 36, 36, M.To);
  PutField(H, 72, 72, M.Subject);
  PutField(H, 144, 20, "22 Dec 26  10:11:12");
  Put16(H, 166, 1);           // destination node
  Put16(H, 168, M.OrigNode);  // origin node
  Put16(H, 172, 5020);        // origin net
  Put16(H, 174, 5020);        // destination net
  Put16(H, 186, 0x0001);      // private
  char Id[16];
  std::snprintf(Id, sizeof Id, "%08x", N);
  std::string T = "\x01INTL 2:5020/1 2:5020/" + std::to_string(M.OrigNode) + "\r\x01MSGID: 2:5020/" +
                  std::to_string(M.OrigNode) + " " + Id + "\r";
  for (const std::string& L : M.Body) T += L + "\r";
  T += "--- bench\r";
  T.push_back('\0');
  return H + T;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: tree_gen DIR AREAS NODES NETMAILS [SEED] [jam]\n");
    return 1;
  }
  const std::string Dir = argv[1];
  const int Areas = std::atoi(argv[2]), Nodes = std::atoi(argv[3]), Netmails = std::atoi(argv[4]);
  Seed = argc > 5 ? static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  const bool Jam = argc > 6 && std::string(argv[6]) == "jam";
  if (Areas < 16 || Nodes < 4) {
    std::fprintf(stderr, "tree_gen: at least 16 areas and 4 nodes\n");
    return 1;
  }
  for (const char* Sub : {"", "/netmail", "/base", "/sem", "/local"}) mkdir((Dir + Sub).c_str(), 0755);

  // fastecho.cfg: two uplinks (2:5020/10 and /11) linked to every area, the
  // downlinks to 16 areas each spread over the list; every 20th area passive;
  // the last area the local announcement area.
  tFeCfgDesc Cfg;
  Cfg.MaxAreas = static_cast<std::uint16_t>(Areas > 65535 ? 65535 : Areas);
  Cfg.MaxNodes = static_cast<std::uint16_t>(Nodes > 65535 ? 65535 : Nodes);
  Cfg.NetmailPath = "netmail\\";
  Cfg.SemaphoreDir = "sem\\";
  Cfg.SysopNames = {"Sysop"};
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas.push_back({{2, 5020, 1, 0}, "fidonet"});
  tFeBlockDesc Groups;
  Groups.Type = 6;
  Groups.Groups.push_back({0, 3, "base\\", {}});
  Cfg.Blocks = {Akas, Groups};
  for (int N = 0; N < Nodes; ++N) {
    tFeNodeDesc Node;
    const int Net = N < 2 ? 10 + N : 100 + N;
    Node.Addr = {2, static_cast<std::uint16_t>(N < 2 ? 5020 : 5021 + Net / 30000), static_cast<std::uint16_t>(Net % 30000), 0};
    Node.Password = "PW" + std::to_string(N);
    Node.Sysop = "Sysop " + std::to_string(N);
    if (N < 2) {
      for (int A = 0; A < Areas; ++A) Node.Links.push_back(Tag(A));
    } else {
      for (int J = 0; J < 16; ++J) {
        const int A = (N * 7 + J * (Areas / 16)) % (Areas - 1);
        Node.Links.push_back(Tag(A));
      }
    }
    Cfg.Nodes.push_back(Node);
  }
  for (int A = 0; A < Areas; ++A) {
    tFeAreaDesc Area;
    Area.Name = Tag(A);
    Area.Storage = A == Areas - 1 ? 1 : 3;
    Area.Passive = A % 20 == 19 && A != Areas - 1;
    Area.Path = A == Areas - 1 ? "local\\" : "base\\area" + Tag(A).substr(5);
    Area.Desc = "Bench area " + std::to_string(A);
    Cfg.Areas.push_back(Area);
  }
  std::string Error;
  if (WriteFeCfg(Dir + "/fastecho.cfg", Cfg, &Error)) {
    std::fprintf(stderr, "tree_gen: %s\n", Error.c_str());
    return 2;
  }

  // The JAM bases: the three files each, small; what /rename moves, the list
  // the rename floor moves too.
  std::string Renames;
  for (int A = 0; A < Areas - 1; ++A) {
    const std::string Old = "base/area" + Tag(A).substr(5), New = "base/" + Tag(A);
    for (const char* Ext : {".jhr", ".jdt", ".jdx"}) {
      if (Put(Dir + "/" + Old + Ext, std::string(Ext[2] == 'h' ? 1024 : 64, 'j'))) return 2;
      Renames += Old + Ext + " " + New + Ext + "\n";
    }
  }
  if (Put(Dir + "/rename.list", Renames)) return 2;

  // The netmails, and the JAM scan base with the same messages.
  std::unique_ptr<tMsgBase> ScanBase;
  if (Jam) {
    ScanBase = OpenBase(CurrentEnv(), "J" + Dir + "/scan", kAccessReadWrite | kDenyNone);
    if (!ScanBase) {
      std::fprintf(stderr, "tree_gen: cannot create the JAM scan base\n");
      return 2;
    }
  }
  std::string Inputs;
  for (int N = 1; N <= Netmails; ++N) {
    const tNetmail M = MakeNetmail(N, Areas - 1);
    const std::string Name = "netmail/" + std::to_string(N) + ".msg";
    if (Put(Dir + "/" + Name, MsgFile(M, N))) return 2;
    Inputs += Name + "\n";
    if (ScanBase) {
      tMessage Msg;
      Msg.SetOrigAddr(CurrentEnv(), "2:5020/" + std::to_string(M.OrigNode));
      Msg.SetDestAddr("2:5020/1");
      Msg.SetFromName(M.From);
      Msg.SetToName(M.To);
      Msg.SetSubject(M.Subject);
      Msg.SetDate(tDateTime{2026, 12, 22, 10, 11, 12});
      Msg.AttrFlags[afPrivate] = true;
      for (const std::string& L : M.Body) Msg.Body.Write(L + "\r");
      if (ScanBase->Write(Msg, ScanBase->Count + 1)) {
        std::fprintf(stderr, "tree_gen: cannot write to the JAM scan base\n");
        return 2;
      }
    }
  }
  ScanBase.reset();
  if (Put(Dir + "/netmail.list", Inputs)) return 2;

  // The database: a killed area FastEcho re-created for every 64 areas, and
  // for each downlink the tags of four areas it lost; the system's own list.
  tKilledAreaList Killed;
  tNotifyLists Notify;
  for (int A = 5; A < Areas - 1; A += 64) Killed.Add(Tag(A), 2000000000);
  for (int N = 2; N < Nodes; ++N) {
    char Addr[32];
    const tFeAddr& F = Cfg.Nodes[static_cast<std::size_t>(N)].Addr;
    std::snprintf(Addr, sizeof Addr, "%u:%u/%u", F.Zone, F.Net, F.Node);
    for (int J = 0; J < 4; ++J) {
      const std::string T = "GONE." + std::to_string(N) + "." + std::to_string(J);
      Notify.Queue(Addr, T, "A gone area", 1766400000);
      if (N < 66) Notify.Queue("2:5020/1", T, "A gone area", 1766400000);
    }
  }
  if (Put(Dir + "/torv.dat", EncodeDatabase(Killed, Notify))) return 2;

  // The same notices as a packet from 2:5020/2 to this system, for a tosser
  // to put into the netmail folder (the peer floor of /notifylinks).
  mkdir((Dir + "/crashmail").c_str(), 0755);
  for (const char* Sub : {"/inb", "/outb", "/tmp", "/pkt", "/bad"}) mkdir((Dir + "/crashmail" + Sub).c_str(), 0755);
  {
    tPktBase Pkt(CurrentEnv());
    if (Pkt.Create(Dir + "/crashmail/notices.pkt", kAccessReadWrite | kDenyNone)) {
      std::fprintf(stderr, "tree_gen: cannot create the packet\n");
      return 2;
    }
    Pkt.SetBaseOrigAddr("2:5020/2");
    Pkt.SetBaseDestAddr("2:5020/1");
    for (int N = 2; N < Nodes; ++N) {
      tMessage Msg;
      Msg.SetOrigAddr(CurrentEnv(), "2:5020/2");
      Msg.SetDestAddr("2:5020/1");
      Msg.SetFromName("Sysop");
      Msg.SetToName("Sysop " + std::to_string(N));
      Msg.SetSubject("info");
      Msg.SetDate(tDateTime{2026, 12, 22, 10, 11, 12});
      Msg.AttrFlags[afPrivate] = true;
      Msg.Body.Write("Hello, Sysop " + std::to_string(N) + "!\r\rThese areas are gone:\r");
      for (int J = 0; J < 4; ++J)
        Msg.Body.Write("  GONE." + std::to_string(N) + "." + std::to_string(J) + std::string(24, ' ') +
                       "22-12-26  A gone area\r");
      Msg.Body.Write("\rAreas removed: 4\r");
      if (Pkt.Write(Msg, Pkt.Count + 1)) {
        std::fprintf(stderr, "tree_gen: cannot write the packet\n");
        return 2;
      }
    }
  }

  const std::string Block =
      "Hello, @dfname!\n\nThese areas are gone:\n@BeginArea\n  @Pad{RIGHT| |32|@AreaName} @aDateStr  @AreaDesc\n"
      "@EndArea\n\nAreas removed: @AreaCount\n--- @LongPID @Version\n";
  if (Put(Dir + "/notify.tpl", Block) || Put(Dir + "/notifyarea.tpl", Block)) return 2;

  std::string Ctl =
      "FastEchoConfig ./fastecho.cfg\nTorvDataBase ./torv.dat\nLogName ./torv.log\nLog Normal\n"
      "DenyCreateTime 2000000000\nRemoveBase No\nKillScannedMsg No\n"
      "FromAddr 2:5020/10\nFromAddr 2:5020/11\nFromName AreaFix\n"
      "NotifyTemplate ./notify.tpl\nNotifyAreaTemplate ./notifyarea.tpl\nNotifyArea " +
      Tag(Areas - 1) + "\nRenameAreas @GroupPath\\@AreaName\n";
  if (Jam) Ctl += "ScanArea J./scan\n";
  for (const char* P : {"^Area ([A-Z0-9.]+) is not available|\\0", "^Echo ([A-Z0-9.]+) removed|\\0",
                        "^-([A-Z0-9.]+) : not linked|\\0", "^Unknown area: ([A-Z0-9.]+)|\\0",
                        "^([A-Z0-9.]+) has been deleted|\\0", "^Cannot link ([A-Z0-9.]+),|\\0",
                        "^Area ([A-Z0-9.]+) killed|\\0", "^No such area ([A-Z0-9.]+)|\\0",
                        "^([A-Z0-9.]+) - no such area|\\0", "^Dropped: ([A-Z0-9.]+)|\\0"})
    Ctl += std::string("MatchStr \"") + P + "\"\n";
  for (const char* S : {"Your current areas", "Help follows", "Original message"})
    Ctl += std::string("StopScanAfter \"") + S + "\"\n";
  if (Put(Dir + "/torv.ctl", Ctl)) return 2;
  return 0;
}
