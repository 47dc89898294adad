// The area database: the killed areas (for /checkkilled) and, per link and for
// the system itself, the killed areas still to be announced. Sorted lists keyed
// by upper-cased tag or address, and their byte form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/short_string.h"

namespace torv {

struct tKilledArea {
  tShortString Tag;
  std::int32_t KillTime = 0;
};

struct tNotifyEntry {
  tShortString Tag;
  tShortString Desc;
  std::int32_t KillTime = 0;
};

// A sorted list of items ordered by their upper-cased key, refusing duplicates.
// It keeps the capacity (Limit) and growth step (Delta) it is stored with.
// New items wait in an unsorted tail until the list is next read by position,
// and are then merged in at once, so that filling a list of n items costs
// n log n, not n squared.
template <typename T>
class tKeyedList {
 public:
  std::int32_t Limit = 16;
  std::int32_t Delta = 16;

  const std::vector<T>& Items() const {
    Settle();
    return List;
  }
  std::size_t Count() const { return List.size() + Pending.size(); }
  const T& operator[](std::size_t I) const {
    Settle();
    return List[I];
  }
  T& operator[](std::size_t I) {
    Settle();
    return List[I];
  }

  // Position of the item whose key equals Key upper-cased, or -1.
  long Find(std::string_view Key) const;
  // Inserts Item unless an item with the same key is there; false when refused.
  bool Insert(T Item, std::string_view Key);
  void RemoveAt(std::size_t I);
  template <typename Pred>
  void RemoveIf(Pred P) {
    Settle();
    std::size_t Out = 0;
    for (std::size_t I = 0; I < List.size(); ++I) {
      if (P(List[I])) {
        KeySet.erase(Keys[I]);
        continue;
      }
      if (Out != I) {  // a self-move would leave the item empty
        List[Out] = std::move(List[I]);
        Keys[Out] = std::move(Keys[I]);
      }
      ++Out;
    }
    List.resize(Out);
    Keys.resize(Out);
  }

 private:
  std::size_t LowerBound(const std::string& UpKey) const;
  // Merges the pending items into List and Keys.
  void Settle() const;

  mutable std::vector<T> List;
  mutable std::vector<std::string> Keys;  // upper-cased keys, parallel to List
  mutable std::vector<std::pair<std::string, T>> Pending;
  std::unordered_set<std::string> KeySet;  // the keys of List and Pending
};

class tKilledAreaList : public tKeyedList<tKilledArea> {
 public:
  // Adds an entry unless one with the same upper-cased tag exists (the old time stays).
  void Add(std::string_view Tag, std::int32_t KillTime);
};

struct tNotifyList : tKeyedList<tNotifyEntry> {
  tShortString Address;
};

class tNotifyLists : public tKeyedList<tNotifyList> {
 public:
  // Finds (or creates) the list for Address and adds the upper-cased tag to it
  // unless the tag is empty or already listed.
  void Queue(std::string_view Address, std::string_view Tag, std::string_view Desc,
             std::int32_t KillTime);
};

enum class tDatabaseRead { drOk, drBadSignature, drDamaged };

// The whole file: signature and both lists.
std::string EncodeDatabase(const tKilledAreaList& Killed, const tNotifyLists& Notify);
// Decodes a file image; on any result but drOk the lists are left empty.
tDatabaseRead DecodeDatabase(std::string_view Bytes, tKilledAreaList& Killed, tNotifyLists& Notify);

}  // namespace torv
