// msgtool: writes a message into a message base and reads messages back, through
// the tool's own base classes, for the demo and for looking at what torv wrote.
//
//   msgtool post SPEC      a message from standard input (header lines, a blank line, the text)
//   msgtool list SPEC      one line per message
//   msgtool show SPEC N    message N: header, then its text
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/message.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "util/dates.h"

using namespace torv;

namespace {

constexpr std::string_view kUsage =
    "usage: msgtool post SPEC      write the message on standard input as the next one\n"
    "       msgtool list SPEC      list the messages, one line each\n"
    "       msgtool show SPEC N    show message N, header and text\n"
    "\n"
    "SPEC is a base spec: F<dir> *.msg, S<path> Squish, J<path> JAM, P<file> packet.\n"
    "The message for post:\n"
    "  From: NAME, ADDRESS\n"
    "  To: NAME, ADDRESS\n"
    "  Subject: TEXT\n"
    "  Area: TAG                (echomail only)\n"
    "  (a blank line, then the text)\n";

// Cuts blanks from both ends but CR only from the back, so a header line read from CR LF input
// loses its CR, and a line of blanks alone comes out empty. The result is a view into the caller's
// text and lives only as long as that text.
std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.remove_suffix(1);
  return S;
}

// "NAME, ADDRESS" split at its last comma.
void SplitNameAddr(std::string_view V, std::string_view* Name, std::string_view* Addr) {
  // The last comma counts because a name may hold commas itself: "A, B, C" gives the name "A, B"
  // and the address "C". With no comma the whole value is the name and the address is empty.
  const std::size_t Comma = V.rfind(',');
  *Name = TrimBlanks(Comma == std::string_view::npos ? V : V.substr(0, Comma));
  *Addr = Comma == std::string_view::npos ? std::string_view() : TrimBlanks(V.substr(Comma + 1));
}

// Parses the whole input before it opens the base, so a bad header line returns 2 with the base
// untouched.
int Post(const std::string& Spec) {
  // Line, Key, Value, Name and Addr below are views into In, so it must stay alive and unchanged
  // until the body is written.
  const std::string In((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  tMessage Msg;
  Msg.Reset();
  std::size_t Pos = 0;
  while (Pos < In.size()) {
    std::size_t End = In.find('\n', Pos);
    if (End == std::string::npos) End = In.size();
    const std::string_view Line = TrimBlanks(std::string_view(In).substr(Pos, End - Pos));
    // Moved on before the blank-line test, so the body loop starts just after the blank line. When
    // the last line has no newline, Pos ends at In.size() + 1; both loops test Pos < In.size()
    // before they call substr.
    Pos = End + 1;
    if (Line.empty()) break;
    // The first colon ends the key, so colons in an address or a subject stay in the value.
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos) {
      std::cerr << "msgtool: header line without a colon: " << Line << "\n";
      return 2;
    }
    const std::string_view Key = Line.substr(0, Colon);
    const std::string_view Value = TrimBlanks(Line.substr(Colon + 1));
    std::string_view Name, Addr;
    // Keys must match exactly, case included; "from" or "From " ends in the unknown-header error.
    if (Key == "From") {
      SplitNameAddr(Value, &Name, &Addr);
      Msg.SetFromName(Name);
      Msg.SetOrigAddr(CurrentEnv(), Addr);
    } else if (Key == "To") {
      SplitNameAddr(Value, &Name, &Addr);
      Msg.SetToName(Name);
      Msg.SetDestAddr(Addr);
    } else if (Key == "Subject") {
      Msg.SetSubject(Value);
    } else if (Key == "Area") {
      Msg.AreaTag = Value;
    } else {
      std::cerr << "msgtool: unknown header line: " << Line << "\n";
      return 2;
    }
  }
  // The message gets the time of posting; a "Date:" header line is refused as unknown.
  tDateTime Now;
  GetNow(CurrentEnv(), Now);
  Msg.SetDate(Now);
  // Posted as mail that came in from a link: private netmail, not local.
  Msg.AttrFlags[afPrivate] = Msg.AreaTag.empty();
  Msg.Body.Seek(0);
  while (Pos < In.size()) {
    std::size_t End = In.find('\n', Pos);
    if (End == std::string::npos) End = In.size();
    std::string_view Line = std::string_view(In).substr(Pos, End - Pos);
    // Only the CR goes here, not the blanks, so indentation in the text survives.
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    Msg.Body.WriteText(Line, "\r\n");
    Pos = End + 1;
  }
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  if (!Base) {
    std::cerr << "msgtool: cannot open or create base [" << Spec << "]\n";
    return 2;
  }
  // The new message goes after the last one: with a Count of 4 it becomes number 5.
  const std::int32_t N = Base->Count + 1;
  // Write, like Read below, returns true on failure.
  if (Base->Write(Msg, N)) {
    std::cerr << "msgtool: cannot write to base [" << Spec << "]\n";
    return 2;
  }
  std::cout << "msg #" << N << " written to [" << Spec << "]\n";
  return 0;
}

// Reports a failed open itself, so callers only test for null and return 2.
std::unique_ptr<tMsgBase> OpenForReading(const std::string& Spec) {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessRead + kDenyNone);
  if (!Base) std::cerr << "msgtool: cannot open base [" << Spec << "]\n";
  return Base;
}

int List(const std::string& Spec) {
  std::unique_ptr<tMsgBase> Base = OpenForReading(Spec);
  if (!Base) return 2;
  tMessage Msg;
  for (std::int32_t N = 1; N <= Base->Count; ++N) {
    // Numbers with no message are passed over silently, so a listing may run 1, 2, 4.
    if (!Base->Exists(N)) continue;
    // Msg is reused for each message; the reset keeps fields of the previous one out of this line.
    Msg.Reset();
    // An unreadable message gets a line of its own and the listing goes on; the exit code is still
    // 0.
    if (Base->Read(Msg, N)) {
      std::cout << "#" << N << " cannot be read\n";
      continue;
    }
    std::cout << "#" << N << " " << Msg.FromName.view() << " (" << Msg.OrigAddrText().view() << ") -> "
              << Msg.ToName.view() << " (" << Msg.DestAddrText().view() << "): " << Msg.Subject.view() << "\n";
  }
  return 0;
}

// The text with CR and CR LF line ends as LF and kludge marks as "^A".
std::string Printable(std::string_view Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\r') {
      Out += '\n';
      // Skips the LF of a CR LF pair, which would otherwise give two line ends: "a\r\nb\rc"
      // becomes three lines, not four.
      if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else if (C == '\x01') {
      Out += "^A";
    } else {
      Out += C;
    }
  }
  return Out;
}

int Show(const std::string& Spec, std::string_view Number) {
  std::int32_t N = 0;
  // Text that does not start with a number, or one too large for 32 bits, fails in from_chars; 0
  // and negative numbers parse and are caught by N < 1.
  if (std::from_chars(Number.data(), Number.data() + Number.size(), N).ec != std::errc() || N < 1) {
    std::cerr << "msgtool: not a message number: " << Number << "\n";
    return 1;
  }
  std::unique_ptr<tMsgBase> Base = OpenForReading(Spec);
  if (!Base) return 2;
  tMessage Msg;
  Msg.Reset();
  // Exists is asked first, so Read runs only for a number the base holds; both failures give the
  // same message.
  if (!Base->Exists(N) || Base->Read(Msg, N)) {
    std::cerr << "msgtool: base [" << Spec << "] has no message #" << N << "\n";
    return 2;
  }
  std::string Attr;
  for (std::size_t I = 0; I < afCount; ++I) {
    if (Msg.AttrFlags[I] && !FlagWordOf(I).empty()) Attr += FlagWordOf(I);
  }
  std::cout << "msg #" << N << " of [" << Spec << "]\n";
  if (!Msg.AreaTag.empty()) std::cout << "Area:    " << Msg.AreaTag.view() << "\n";
  std::cout << "From:    " << Msg.FromName.view() << " (" << Msg.OrigAddrText().view() << ")\n"
            << "To:      " << Msg.ToName.view() << " (" << Msg.DestAddrText().view() << ")\n"
            << "Subject: " << Msg.Subject.view() << "\n"
            << "Date:    " << Msg.DateText.view() << "\n"
            << "Flags:   " << Attr << "\n";
  if (!Msg.Pid.empty()) std::cout << "PID:     " << Msg.Pid.view() << "\n";
  std::cout << "----\n" << Printable(Msg.Body.View());
  // The flag decides, not the text, so a tear line with nothing after the dashes is still shown.
  if (Msg.HasTearLine) std::cout << "---" << Msg.TearLine.view() << "\n";
  if (Msg.HasOrigin) std::cout << " * Origin: " << Msg.Origin.view() << " (" << Msg.OrigAddrText().view() << ")\n";
  return 0;
}

}  // namespace

// Argument counts must match exactly; anything else prints the usage and returns 1. Show also
// returns 1 for a bad number, while failures with the input or the base return 2.
int main(int argc, char** argv) {
  const std::string_view Cmd = argc > 1 ? argv[1] : "";
  if (Cmd == "post" && argc == 3) return Post(argv[2]);
  if (Cmd == "list" && argc == 3) return List(argv[2]);
  if (Cmd == "show" && argc == 4) return Show(argv[2], argv[3]);
  std::cerr << kUsage;
  return 1;
}
