// The scanned messages /scan queues for deleting at the end of the run, in
// little memory: a scan of a packet of a few hundred thousand messages under
// KillScannedMsg Yes queues every one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

class tScannedDeletes {
 public:
  // A 128-bit FNV-1a hash of a message's key (tMsgBase::MessageKey): the end
  // of the run deletes a message only if its key still hashes so.
  struct tKeyHash {
    std::uint64_t Lo = 0;
    std::uint64_t Hi = 0;
    bool operator==(const tKeyHash&) const = default;
  };
  static tKeyHash HashKey(std::string_view Key);

  // A queued message: its base (an index into the specs), its number when it
  // was read and the hash of its key then. 24 bytes.
  struct tEntry {
    std::int32_t Number = 0;
    std::uint32_t Base = 0;
    tKeyHash Key;
  };

  // Whether the message of base Spec whose key is Key is queued.
  bool Has(const tShortString& Spec, const tShortString& Key);
  // Queues message Number of base Spec with its key Key, unless a message of
  // that base with that key is queued; false then.
  bool Add(const tShortString& Spec, std::int32_t Number, const tShortString& Key);

  bool Empty() const { return Size == 0; }
  std::size_t Count() const { return Size; }
  const tEntry& At(std::size_t I) const { return Blocks[I / kBlock][I % kBlock]; }
  const tShortString& SpecOf(const tEntry& E) const { return Specs[E.Base]; }
  // The places of the queued messages in the order they are deleted: highest
  // number first (a base that renumbers, Squish, moves only messages above
  // the one deleted), among equal numbers in the order they were queued.
  // Frees the index that Has and Add build again when they are called.
  std::vector<std::uint32_t> DeleteOrder();
  // Whether E is still the message whose key is Key now.
  static bool SameKey(const tEntry& E, const tShortString& Key) { return HashKey(Key.view()) == E.Key; }
  // Forgets everything and frees what it held.
  void Clear();
  // Forgets the entries queued after the first N (a scan whose kills were
  // refused keeps its messages).
  void Truncate(std::size_t N);

 private:
  // Entries are kept in blocks, so that the queue never needs room for
  // itself twice over while it grows.
  static constexpr std::size_t kBlock = 4096;

  // The index of Spec among Specs; Specs.size() when it is not there.
  std::size_t FindSpec(const tShortString& Spec) const;
  // The slot of Slots where base Base's key K is, or the empty one where it
  // would go.
  std::size_t SlotOf(std::uint32_t Base, const tKeyHash& K) const;
  void Rehash(std::size_t Capacity);
  void Index();  // builds Slots when they were freed

  std::vector<tShortString> Specs;  // each scan base once
  std::vector<std::unique_ptr<tEntry[]>> Blocks;
  std::size_t Size = 0;
  // The hash index that finds an entry by base and key: 1 + its place, 0 for
  // an empty slot; a power of two in size, at most half full.
  std::vector<std::uint32_t> Slots;
};

}  // namespace torv
