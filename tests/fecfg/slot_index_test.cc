// tSlotIndex against a plain list of the live slots, through removals in a
// scattered order, for sizes around the powers of two of its tree.
#include "fecfg/slot_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace torv {

namespace {

TEST(SlotIndexTest, AgreesWithAPlainListThroughRemovals) {
  for (std::size_t Count : {1, 2, 7, 8, 9, 64, 1000}) {
    SCOPED_TRACE("count " + std::to_string(Count));
    tSlotIndex Index;
    Index.Reset(Count);
    std::vector<std::size_t> Live(Count);
    for (std::size_t I = 0; I < Count; ++I) Live[I] = I;
    std::size_t Step = 0;
    while (!Live.empty()) {
      ASSERT_EQ(Index.LiveCount(), Live.size());
      for (std::size_t P = 0; P < Live.size(); ++P) {
        ASSERT_EQ(Index.SlotOf(P), Live[P]) << "position " << P;
        ASSERT_EQ(Index.PositionOf(Live[P]), P) << "slot " << Live[P];
        ASSERT_TRUE(Index.IsLive(Live[P]));
      }
      // Scattered order: first, last, then a stride through the middle.
      std::size_t P = Step % 3 == 0 ? 0 : Step % 3 == 1 ? Live.size() - 1 : (Step * 7) % Live.size();
      std::size_t Slot = Live[P];
      Index.Remove(Slot);
      Index.Remove(Slot);  // a second removal of one slot changes nothing
      Live.erase(Live.begin() + static_cast<std::ptrdiff_t>(P));
      EXPECT_FALSE(Index.IsLive(Slot));
      ++Step;
    }
    EXPECT_EQ(Index.LiveCount(), 0u);
  }
}

}  // namespace

}  // namespace torv
