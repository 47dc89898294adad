// tSlotIndex: a Fenwick tree over the live flags of the slots.
#include "fecfg/slot_index.h"

namespace torv {

void tSlotIndex::Reset(std::size_t Count) {
  Alive.assign(Count, 1);
  Tree.assign(Count + 1, 0);
  // Linear build: each node adds itself to its parent.
  for (std::size_t I = 1; I <= Count; ++I) {
    Tree[I] += 1;
    std::size_t Parent = I + (I & (~I + 1));
    if (Parent <= Count) Tree[Parent] += Tree[I];
  }
  Live = Count;
  TopBit = 1;
  while (TopBit * 2 <= Count) TopBit *= 2;
  if (Count == 0) TopBit = 0;
}

std::size_t tSlotIndex::SlotOf(std::size_t Position) const {
  if (Live == Alive.size()) return Position;  // nothing removed yet
  // Largest prefix whose live count is <= Position; the slot after it is the one.
  std::size_t Node = 0;
  std::size_t Left = Position;
  for (std::size_t Step = TopBit; Step != 0; Step >>= 1) {
    std::size_t Next = Node + Step;
    if (Next < Tree.size() && Tree[Next] <= Left) {
      Node = Next;
      Left -= Tree[Next];
    }
  }
  return Node;  // 1-based prefix length = 0-based slot
}

std::size_t tSlotIndex::PositionOf(std::size_t Slot) const {
  if (Live == Alive.size()) return Slot;
  std::size_t Sum = 0;
  for (std::size_t I = Slot; I > 0; I -= I & (~I + 1)) Sum += Tree[I];
  return Sum;
}

void tSlotIndex::Remove(std::size_t Slot) {
  if (!IsLive(Slot)) return;
  Alive[Slot] = 0;
  --Live;
  for (std::size_t I = Slot + 1; I < Tree.size(); I += I & (~I + 1)) --Tree[I];
}

}  // namespace torv
