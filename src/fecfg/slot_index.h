// tSlotIndex: positions of the live entries of a list whose removed entries stay
// in their slots, so that removing an entry and mapping a position to its slot
// (or back) cost O(log n) instead of moving every later entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torv {

class tSlotIndex {
 public:
  // Slots 0..Count-1, all live.
  void Reset(std::size_t Count);
  std::size_t LiveCount() const { return Live; }
  bool IsLive(std::size_t Slot) const { return Slot < Alive.size() && Alive[Slot] != 0; }
  // The slot holding the live entry at Position (Position < LiveCount()).
  std::size_t SlotOf(std::size_t Position) const;
  // The position of live Slot: the number of live slots before it.
  std::size_t PositionOf(std::size_t Slot) const;
  // Marks a live slot removed; later live entries move down one position.
  void Remove(std::size_t Slot);

 private:
  std::vector<std::uint8_t> Alive;
  std::vector<std::uint32_t> Tree;  // Fenwick tree of Alive, 1-based
  std::size_t Live = 0;
  std::size_t TopBit = 0;           // highest power of two <= Alive.size()
};

}  // namespace torv
