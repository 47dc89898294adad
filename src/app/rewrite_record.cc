// The rewrite record's text: a first line naming the format, the image's size
// and FNV-1a hash on a line each, an empty line, then the image.
#include "app/rewrite_record.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace torv {

namespace {

constexpr std::string_view kFirstLine = "torv in-place rewrite 1\n";

std::string Hex(std::uint64_t V) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string S(16, '0');
  for (int I = 15; I >= 0; --I, V >>= 4) S[static_cast<std::size_t>(I)] = kDigits[V & 15];
  return S;
}

// Takes the line "<Key> <value>\n" off the front of Bytes; false when it is not there.
bool TakeField(std::string_view& Bytes, std::string_view Key, std::string_view* Value) {
  const std::size_t End = Bytes.find('\n');
  if (End == std::string_view::npos || Bytes.substr(0, Key.size()) != Key || End <= Key.size() ||
      Bytes[Key.size()] != ' ') {
    return false;
  }
  *Value = Bytes.substr(Key.size() + 1, End - Key.size() - 1);
  Bytes.remove_prefix(End + 1);
  return true;
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view Bytes) {
  std::uint64_t H = 14695981039346656037ull;
  for (unsigned char C : Bytes) {
    H ^= C;
    H *= 1099511628211ull;
  }
  return H;
}

std::string EncodeRewriteRecord(std::string_view New) {
  std::string Out(kFirstLine);
  Out += "size " + std::to_string(New.size()) + "\n";
  Out += "fnv1a64 " + Hex(Fnv1a64(New)) + "\n\n";
  Out += New;
  return Out;
}

bool DecodeRewriteRecord(std::string_view Bytes, std::string* New) {
  if (Bytes.substr(0, kFirstLine.size()) != kFirstLine) return false;
  Bytes.remove_prefix(kFirstLine.size());
  std::string_view Size, Hash;
  if (!TakeField(Bytes, "size", &Size) || !TakeField(Bytes, "fnv1a64", &Hash) || Bytes.empty() || Bytes[0] != '\n') {
    return false;
  }
  Bytes.remove_prefix(1);
  std::uint64_t N = 0;
  const auto [End, Ec] = std::from_chars(Size.data(), Size.data() + Size.size(), N);
  if (Ec != std::errc() || End != Size.data() + Size.size() || N != Bytes.size() || Hash != Hex(Fnv1a64(Bytes))) {
    return false;
  }
  New->assign(Bytes);
  return true;
}

bool LeftByRewrite(std::string_view Now, std::string_view Old, std::string_view New) {
  if (Now.size() > std::max(Old.size(), New.size())) return false;
  // The longest prefix taken for new bytes asks the least of the rest.
  std::size_t K = 0;
  while (K < Now.size() && K < New.size() && Now[K] == New[K]) ++K;
  for (std::size_t I = K; I < Now.size(); ++I) {
    const char Was = I < Old.size() ? Old[I] : '\0';
    if (Now[I] != Was) return false;
  }
  return true;
}

}  // namespace torv
