// tLineList: an owned, growable list of text lines (kludges, Via, PATH and
// SEEN-BY lines of a message), in message order.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "util/short_string.h"

namespace torv {

class tLineList {
 public:
  tLineList() { Items.reserve(16); }

  void Add(std::string_view Line) { Items.emplace_back(Line); }
  // Add, taking over the buffer of Line.
  void Push(tShortString&& Line) { Items.push_back(std::move(Line)); }
  void Insert(std::size_t Index, std::string_view Line) {
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(Index < Items.size() ? Index : Items.size()),
                 tShortString(Line));
  }
  void Clear() { Items.clear(); }
  std::size_t Count() const { return Items.size(); }
  bool Empty() const { return Items.empty(); }
  const tShortString& operator[](std::size_t I) const { return Items[I]; }
  tShortString& operator[](std::size_t I) { return Items[I]; }

  // True when a line equal to Line (whole line, exact bytes) is in the list;
  // Index then receives its position.
  bool Find(std::string_view Line, std::size_t& Index) const {
    for (std::size_t I = 0; I < Items.size(); ++I) {
      if (Items[I].view() == Line) {
        Index = I;
        return true;
      }
    }
    return false;
  }
  bool Contains(std::string_view Line) const {
    std::size_t Unused = 0;
    return Find(Line, Unused);
  }

  std::vector<tShortString>::const_iterator begin() const { return Items.begin(); }
  std::vector<tShortString>::const_iterator end() const { return Items.end(); }

 private:
  std::vector<tShortString> Items;
};

}  // namespace torv
