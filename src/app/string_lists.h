// Lists of short strings: one kept in file order, and one kept in ascending byte
// order that refuses duplicates (the control file's value lists).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

using tStringList = std::vector<tShortString>;

class tSortedStringList {
 public:
  // Inserts S at its place; false (and nothing inserted) when S is already there.
  bool Insert(const tShortString& S) {
    auto It = std::lower_bound(Items.begin(), Items.end(), S);
    if (It != Items.end() && *It == S) return false;
    Items.insert(It, S);
    return true;
  }
  bool Contains(std::string_view S) const {
    return std::binary_search(Items.begin(), Items.end(), S,
                              [](std::string_view A, std::string_view B) { return A < B; });
  }
  std::size_t size() const { return Items.size(); }
  bool empty() const { return Items.empty(); }
  const tShortString& operator[](std::size_t I) const { return Items[I]; }
  std::vector<tShortString>::const_iterator begin() const { return Items.begin(); }
  std::vector<tShortString>::const_iterator end() const { return Items.end(); }
  void clear() { Items.clear(); }
  bool operator==(const tSortedStringList&) const = default;

 private:
  std::vector<tShortString> Items;
};

}  // namespace torv
