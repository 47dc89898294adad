// tFoldedNameSet: open addressing with linear probing over the folded form of
// each name; the names themselves live in one byte arena, about twenty bytes
// a name, so a folder of 200,000 messages costs a few megabytes.
#include "platform/folded_name_set.h"

#include <cstring>

namespace torv {

namespace {

unsigned char Fold(unsigned char C) { return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 32) : C; }

std::size_t FoldedHash(std::string_view S) {
  std::uint64_t H = 1469598103934665603ull;  // FNV-1a
  for (char C : S) {
    H ^= Fold(static_cast<unsigned char>(C));
    H *= 1099511628211ull;
  }
  return static_cast<std::size_t>(H ^ (H >> 29));
}

bool FoldedEqual(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (Fold(static_cast<unsigned char>(A[I])) != Fold(static_cast<unsigned char>(B[I]))) return false;
  }
  return true;
}

}  // namespace

void tFoldedNameSet::Clear() {
  Arena.clear();
  Slots.clear();
  Used = Removed = 0;
}

std::string_view tFoldedNameSet::NameAt(std::uint32_t Slot) const {
  const char* P = Arena.data() + (Slot - 1);
  return std::string_view(P, std::strlen(P));
}

void tFoldedNameSet::Add(std::string_view Name) {
  if ((Used + Removed + 1) * 10 > Slots.size() * 7) Grow();
  std::size_t I = FoldedHash(Name) & Mask();
  std::size_t Free = Slots.size();  // the first removed slot on the way
  for (;; I = (I + 1) & Mask()) {
    const std::uint32_t S = Slots[I];
    if (S == kEmpty) break;
    if (S == kRemoved) {
      if (Free == Slots.size()) Free = I;
      continue;
    }
    if (NameAt(S) == Name) return;
  }
  if (Free != Slots.size()) {
    I = Free;
    --Removed;
  }
  Slots[I] = static_cast<std::uint32_t>(Arena.size() + 1);
  Arena.append(Name);
  Arena.push_back('\0');
  ++Used;
}

void tFoldedNameSet::Remove(std::string_view Name) {
  if (Slots.empty()) return;
  for (std::size_t I = FoldedHash(Name) & Mask();; I = (I + 1) & Mask()) {
    const std::uint32_t S = Slots[I];
    if (S == kEmpty) return;
    if (S != kRemoved && NameAt(S) == Name) {
      Slots[I] = kRemoved;
      --Used;
      ++Removed;
      return;
    }
  }
}

std::string_view tFoldedNameSet::FindSmallest(std::string_view Name) const {
  std::string_view Best;
  bool Found = false;
  if (Slots.empty()) return Best;
  for (std::size_t I = FoldedHash(Name) & Mask();; I = (I + 1) & Mask()) {
    const std::uint32_t S = Slots[I];
    if (S == kEmpty) break;
    if (S == kRemoved) continue;
    const std::string_view N = NameAt(S);
    if (FoldedEqual(N, Name) && (!Found || N < Best)) {
      Best = N;
      Found = true;
    }
  }
  return Best;
}

std::string_view tFoldedNameSet::Find(std::string_view Name) const {
  if (Slots.empty()) return {};
  for (std::size_t I = FoldedHash(Name) & Mask();; I = (I + 1) & Mask()) {
    const std::uint32_t S = Slots[I];
    if (S == kEmpty) break;
    if (S != kRemoved && NameAt(S) == Name) return NameAt(S);
  }
  return FindSmallest(Name);
}

void tFoldedNameSet::Grow() {
  // The live names move to a fresh arena in a table at most half full; the
  // bytes of removed names are dropped on the way.
  std::size_t Cap = 16;
  while (Cap < (Used + 1) * 2) Cap *= 2;
  std::string OldArena;
  OldArena.swap(Arena);
  std::vector<std::uint32_t> OldSlots(Cap, kEmpty);
  OldSlots.swap(Slots);
  Used = Removed = 0;
  for (std::uint32_t S : OldSlots) {
    if (S == kEmpty || S == kRemoved) continue;
    const char* P = OldArena.data() + (S - 1);
    const std::string_view Name(P, std::strlen(P));
    std::size_t I = FoldedHash(Name) & Mask();
    while (Slots[I] != kEmpty) I = (I + 1) & Mask();
    Slots[I] = static_cast<std::uint32_t>(Arena.size() + 1);
    Arena.append(Name);
    Arena.push_back('\0');
    ++Used;
  }
}

}  // namespace torv
