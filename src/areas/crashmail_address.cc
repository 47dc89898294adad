// Reading and writing crashmail.prefs node addresses.
#include "areas/crashmail_address.h"

#include "util/strings.h"

namespace torv {

namespace {

// A decimal number of at most five digits (FidoNet numbers are 16-bit);
// nothing for an empty text or any other character.
std::optional<unsigned> Number(std::string_view Text) {
  // The length limit also keeps the sum below from overflowing: five digits reach 99999 at most.
  if (Text.empty() || Text.size() > 5) return std::nullopt;
  unsigned V = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    V = V * 10 + static_cast<unsigned>(C - '0');
  }
  // Five digits can still exceed 16 bits: 65535 passes, 65536 does not.
  if (V > 65535) return std::nullopt;
  return V;
}

}  // namespace

std::optional<tCmAddr> ParseCmExportAddr(std::string_view Text, const tCmAddr& Prev) {
  if (const std::size_t At = Text.find('@'); At != std::string_view::npos) Text = Text.substr(0, At);
  // Parts the text leaves out keep Prev's values, but the point is never inherited: after
  // 2:5020/100.3, "200" reads as 2:5020/200.
  tCmAddr A = Prev;
  A.Point = 0;
  const std::size_t Colon = Text.find(':');
  const std::size_t Slash = Text.find('/');
  const std::size_t Dot = Text.find('.');
  // A colon needs a slash after it, so "2:5020" and "5020/2:1" are refused.
  if (Colon != std::string_view::npos && (Slash == std::string_view::npos || Colon > Slash)) return std::nullopt;
  // The point comes last, so a dot ahead of the slash is refused.
  if (Slash != std::string_view::npos && Dot != std::string_view::npos && Dot < Slash) return std::nullopt;
  std::string_view Rest = Text;
  if (Colon != std::string_view::npos) {
    const std::optional<unsigned> Zone = Number(Rest.substr(0, Colon));
    if (!Zone) return std::nullopt;
    A.Zone = *Zone;
    Rest = Rest.substr(Colon + 1);
  }
  if (const std::size_t S = Rest.find('/'); S != std::string_view::npos) {
    const std::optional<unsigned> Net = Number(Rest.substr(0, S));
    if (!Net) return std::nullopt;
    A.Net = *Net;
    Rest = Rest.substr(S + 1);
  } else if (Colon != std::string_view::npos) {
    return std::nullopt;  // "2:5020" names no node
  }
  const std::size_t D = Rest.find('.');
  const std::string_view NodeText = Rest.substr(0, D);
  // An empty node is accepted just before a dot: ".5" after 2:5020/100 keeps node 100 and gives
  // 2:5020/100.5. An empty text has no dot, so it goes to Number and fails.
  if (!NodeText.empty() || D == std::string_view::npos) {
    const std::optional<unsigned> Node = Number(NodeText);
    if (!Node) return std::nullopt;
    A.Node = *Node;
  } else if (Slash != std::string_view::npos) {
    return std::nullopt;  // "5020/.1"
  }
  if (D != std::string_view::npos) {
    const std::optional<unsigned> Point = Number(Rest.substr(D + 1));
    if (!Point) return std::nullopt;
    A.Point = *Point;
  }
  return A;
}

// Demands both separators first, since the all-zero Prev would otherwise turn "5020/100" into
// 0:5020/100.
std::optional<tCmAddr> ParseCmAddr(std::string_view Text) {
  const std::size_t Colon = Text.find(':');
  if (Colon == std::string_view::npos || Text.find('/') == std::string_view::npos) return std::nullopt;
  return ParseCmExportAddr(Text, tCmAddr());
}

tShortString CmAddrText(const tCmAddr& A) {
  tShortString S = IntToStr(A.Zone) + ":" + IntToStr(A.Net) + "/" + IntToStr(A.Node);
  if (A.Point != 0) S += "." + IntToStr(A.Point);
  return S;
}

// After 2:5020/100, 2:5020/200 becomes "200", 2:5030/1 becomes "5030/1" and 2:5020/100.3 becomes
// ".3".
tShortString CmExportAddrText(const tCmAddr& A, const tCmAddr& Prev) {
  if (A.Zone != Prev.Zone) return CmAddrText(A);
  tShortString S;
  if (A.Net != Prev.Net) {
    // A repeat of Prev without a point still writes its node, as the text would otherwise be
    // empty.
    S = IntToStr(A.Net) + "/" + IntToStr(A.Node);
  } else if (A.Node != Prev.Node || A.Point == 0) {
    S = IntToStr(A.Node);
  }
  if (A.Point != 0) S += "." + IntToStr(A.Point);
  return S;
}

}  // namespace torv
