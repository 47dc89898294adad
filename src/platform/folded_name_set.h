// tFoldedNameSet: the names of one folder in a compact hash set, looked up
// ignoring ASCII letter case (several names may fold to the same form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

class tFoldedNameSet {
 public:
  void Clear();
  // Adds Name unless it is there already, spelled exactly so.
  void Add(std::string_view Name);
  // Removes Name spelled exactly so; other spellings stay.
  void Remove(std::string_view Name);
  // The byte-smallest name equal to Name ignoring ASCII case; empty when none.
  // The view is valid until the set next changes.
  std::string_view FindSmallest(std::string_view Name) const;
  // Name itself, else FindSmallest(Name).
  std::string_view Find(std::string_view Name) const;
  std::size_t Size() const { return Used; }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kRemoved = 0xFFFFFFFFu;

  std::string_view NameAt(std::uint32_t Slot) const;
  std::size_t Mask() const { return Slots.size() - 1; }
  void Grow();

  // The names, each followed by a NUL; a slot holds its name's offset + 1.
  std::string Arena;
  std::vector<std::uint32_t> Slots;
  std::size_t Used = 0;
  std::size_t Removed = 0;
};

}  // namespace torv
