// The queue of scanned messages to delete: each base's spec once, 24 bytes a
// message in blocks of 4,096, and a hash index of 8 to 16 bytes a message
// while the scans run.
#include "app/scanned_deletes.h"

#include <algorithm>

namespace torv {

namespace {

// A 64-bit finaliser (splitmix64's): the index takes its low bits.
std::uint64_t Mix(std::uint64_t X) {
  X ^= X >> 30;
  X *= 0xbf58476d1ce4e5b9ull;
  X ^= X >> 27;
  X *= 0x94d049bb133111ebull;
  return X ^ (X >> 31);
}

}  // namespace

tScannedDeletes::tKeyHash tScannedDeletes::HashKey(std::string_view Key) {
  // FNV-1a with the 128-bit prime 2^88 + 0x13b, in two 64-bit halves.
  tKeyHash H{0x62b821756295c58dull, 0x6c62272e07bb0142ull};
  for (const char C : Key) {
    H.Lo ^= static_cast<unsigned char>(C);
    // H * 0x13b: the low half's product in 32-bit pieces, with its carry.
    const std::uint64_t Low = (H.Lo & 0xffffffffull) * 0x13b;
    const std::uint64_t High = (H.Lo >> 32) * 0x13b;
    const std::uint64_t Lo = Low + (High << 32);
    const std::uint64_t Carry = Lo < Low ? 1 : 0;
    // H * 2^88 adds the low half, moved up by 24 bits, to the high half.
    H.Hi = H.Hi * 0x13b + (High >> 32) + Carry + (H.Lo << 24);
    H.Lo = Lo;
  }
  return H;
}

std::size_t tScannedDeletes::FindSpec(const tShortString& Spec) const {
  // A run scans one or two bases: the list is short.
  return static_cast<std::size_t>(std::find(Specs.begin(), Specs.end(), Spec) - Specs.begin());
}

std::size_t tScannedDeletes::SlotOf(std::uint32_t Base, const tKeyHash& K) const {
  const std::size_t Mask = Slots.size() - 1;
  std::size_t At = static_cast<std::size_t>(Mix(K.Lo ^ Mix(K.Hi + Base))) & Mask;
  while (Slots[At] != 0) {
    const tEntry& E = this->At(Slots[At] - 1);
    if (E.Base == Base && E.Key == K) break;
    At = (At + 1) & Mask;
  }
  return At;
}

void tScannedDeletes::Rehash(std::size_t Capacity) {
  Slots.assign(Capacity, 0);
  for (std::size_t I = 0; I < Size; ++I) {
    const tEntry& E = At(I);
    Slots[SlotOf(E.Base, E.Key)] = static_cast<std::uint32_t>(I + 1);
  }
}

void tScannedDeletes::Index() {
  if (!Slots.empty()) return;
  std::size_t Capacity = 64;
  while (Capacity < 2 * (Size + 1)) Capacity *= 2;
  Rehash(Capacity);
}

bool tScannedDeletes::Has(const tShortString& Spec, const tShortString& Key) {
  const std::size_t Base = FindSpec(Spec);
  if (Base == Specs.size()) return false;
  Index();
  return Slots[SlotOf(static_cast<std::uint32_t>(Base), HashKey(Key.view()))] != 0;
}

bool tScannedDeletes::Add(const tShortString& Spec, std::int32_t Number, const tShortString& Key) {
  const std::size_t Base = FindSpec(Spec);
  if (Base == Specs.size()) Specs.push_back(Spec);
  const tKeyHash K = HashKey(Key.view());
  Index();
  const std::size_t Slot = SlotOf(static_cast<std::uint32_t>(Base), K);
  if (Slots[Slot] != 0) return false;
  if (Size % kBlock == 0) Blocks.push_back(std::make_unique<tEntry[]>(kBlock));
  Blocks[Size / kBlock][Size % kBlock] = {Number, static_cast<std::uint32_t>(Base), K};
  Slots[Slot] = static_cast<std::uint32_t>(++Size);
  if (Size * 2 > Slots.size()) Rehash(Slots.size() * 2);
  return true;
}

std::vector<std::uint32_t> tScannedDeletes::DeleteOrder() {
  std::vector<std::uint32_t>().swap(Slots);
  // A scan queues its messages in rising numbers: the order is then the queue
  // backwards, found without sorting.
  std::vector<std::uint32_t> Order(Size);
  for (std::size_t I = 0; I < Size; ++I) Order[I] = static_cast<std::uint32_t>(Size - 1 - I);
  bool Rising = true;
  for (std::size_t I = 1; I < Size && Rising; ++I) Rising = At(I - 1).Number < At(I).Number;
  if (!Rising) {
    for (std::size_t I = 0; I < Size; ++I) Order[I] = static_cast<std::uint32_t>(I);
    std::stable_sort(Order.begin(), Order.end(),
                     [this](std::uint32_t A, std::uint32_t B) { return At(A).Number > At(B).Number; });
  }
  return Order;
}

void tScannedDeletes::Clear() {
  std::vector<tShortString>().swap(Specs);
  std::vector<std::unique_ptr<tEntry[]>>().swap(Blocks);
  std::vector<std::uint32_t>().swap(Slots);
  Size = 0;
}

void tScannedDeletes::Truncate(std::size_t N) {
  if (N >= Size) return;
  Size = N;
  Blocks.resize((Size + kBlock - 1) / kBlock);
  std::vector<std::uint32_t>().swap(Slots);  // Index builds it again from what is left
}

}  // namespace torv
