// Sorted killed-area and notice lists and their byte form in the database file.
#include "app/area_database.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/area_database_format.h"
#include "util/strings.h"

namespace torv {

// Keeps items sorted by upper-cased key and turns two such lists into a byte image and back.
// Insert checks KeySet at once but parks the item in Pending; reads by position first call Settle,
// which merges the pending items, so a position found earlier can be wrong after an insert.
// tWriter and tReader handle the same fields in the same order, so a layout change must be made in
// both. Decoding fills local lists and hands them over only once the whole image has been read.
template <typename T>
std::size_t tKeyedList<T>::LowerBound(const std::string& UpKey) const {
  return std::lower_bound(Keys.begin(), Keys.end(), UpKey) - Keys.begin();
}

// Const because merging changes only the mutable storage, not which items the list holds. KeySet
// has already refused equal keys, so the sort and merge never meet a tie.
template <typename T>
void tKeyedList<T>::Settle() const {
  if (Pending.empty()) return;
  std::sort(Pending.begin(), Pending.end(),
            [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<T> MergedList;
  std::vector<std::string> MergedKeys;
  MergedList.reserve(List.size() + Pending.size());
  MergedKeys.reserve(List.size() + Pending.size());
  std::size_t I = 0, J = 0;
  while (I < List.size() || J < Pending.size()) {
    // The size tests come first because they guard the indexing. With Keys A, D and B pending, the
    // passes take A, then B, then D.
    if (J == Pending.size() || (I < List.size() && Keys[I] < Pending[J].first)) {
      MergedList.push_back(std::move(List[I]));
      MergedKeys.push_back(std::move(Keys[I]));
      ++I;
    } else {
      MergedList.push_back(std::move(Pending[J].second));
      MergedKeys.push_back(std::move(Pending[J].first));
      ++J;
    }
  }
  List = std::move(MergedList);
  Keys = std::move(MergedKeys);
  Pending.clear();
}

template <typename T>
long tKeyedList<T>::Find(std::string_view Key) const {
  std::string Up = UpStr(Key).str();
  // A miss is answered from KeySet alone, so it does not force a merge.
  if (KeySet.count(Up) == 0) return -1;
  Settle();
  std::size_t I = LowerBound(Up);
  return I < Keys.size() && Keys[I] == Up ? static_cast<long>(I) : -1;
}

template <typename T>
bool tKeyedList<T>::Insert(T Item, std::string_view Key) {
  std::string Up = UpStr(Key).str();
  if (!KeySet.insert(Up).second) return false;
  if (static_cast<std::int64_t>(Count()) >= Limit) {
    // The step comes from the file: the capacity stops at the largest value.
    const std::int64_t Grown = std::int64_t{Limit} + (Delta > 0 ? Delta : kListDelta);
    // One step per insert: with Limit 16 and Delta 16, the 17th item raises Limit to 32. The sum
    // is 64-bit because Limit may already be near INT32_MAX.
    Limit = static_cast<std::int32_t>(std::min<std::int64_t>(Grown, INT32_MAX));
  }
  Pending.emplace_back(std::move(Up), std::move(Item));
  return true;
}

template <typename T>
void tKeyedList<T>::RemoveAt(std::size_t I) {
  Settle();
  if (I >= List.size()) return;
  // Must come before the erase from Keys, which still supplies the text; a key left in KeySet
  // could never be inserted again.
  KeySet.erase(Keys[I]);
  List.erase(List.begin() + I);
  Keys.erase(Keys.begin() + I);
}

template class tKeyedList<tKilledArea>;
template class tKeyedList<tNotifyEntry>;
template class tKeyedList<tNotifyList>;

void tKilledAreaList::Add(std::string_view Tag, std::int32_t KillTime) {
  Insert(tKilledArea{Tag, KillTime}, Tag);
}

void tNotifyLists::Queue(std::string_view Address, std::string_view Tag, std::string_view Desc,
                         std::int32_t KillTime) {
  long I = Find(Address);
  if (I < 0) {
    tNotifyList Fresh;
    Fresh.Address = Address;
    Insert(std::move(Fresh), Address);
    // The new item's position is known only after the merge, so it is looked up again.
    I = Find(Address);
  }
  // An empty tag still leaves a list for the address, possibly with no entries.
  if (Tag.empty()) return;
  // The reference points into the outer list's storage, so nothing may be inserted there while it
  // is in use.
  tNotifyList& List = (*this)[static_cast<std::size_t>(I)];
  tShortString UpTag = UpStr(Tag);
  List.Insert(tNotifyEntry{UpTag, Desc, KillTime}, UpTag);
}

namespace {

class tWriter {
 public:
  void Int32(std::int32_t V) {
    // Unsigned, so negative values shift predictably. The low byte goes first: 5734 (0x1666)
    // becomes 66 16 00 00.
    std::uint32_t U = static_cast<std::uint32_t>(V);
    for (int I = 0; I < 4; ++I) Out.push_back(static_cast<char>((U >> (8 * I)) & 0xFF));
  }
  void Str(std::string_view S) {
    // The length takes one byte, so S must not exceed 255 bytes.
    Out.push_back(static_cast<char>(S.size()));
    Out.append(S);
  }
  void Byte(std::uint8_t B) { Out.push_back(static_cast<char>(B)); }
  template <typename T, typename F>
  void List(const tKeyedList<T>& L, std::int32_t Type, F WriteFields) {
    std::int32_t Count = static_cast<std::int32_t>(L.Count());
    Int32(Count);
    Int32(std::max(L.Limit, Count));
    Int32(L.Delta);
    for (const T& Item : L.Items()) {
      Int32(Type);
      WriteFields(Item);
    }
    Byte(0);  // Duplicates
  }
  std::string Out;
};

void WriteNotifyList(tWriter& W, const tNotifyList& L) {
  W.List(L, kTypeNotifyEntry, [&](const tNotifyEntry& E) {
    W.Str(E.Tag);
    W.Str(E.Desc);
    W.Int32(E.KillTime);
  });
  // The address follows the entries and their Duplicates byte; ReadNotifyList relies on that
  // order.
  W.Str(L.Address);
}

// Reads the byte image; every read checks what is left, and a failed read marks
// the whole image damaged.
class tReader {
 public:
  explicit tReader(std::string_view B) : Bytes(B) {}
  bool Failed = false;
  std::size_t Left() const { return Bytes.size() - Pos; }

  std::int32_t Int32() {
    if (Left() < 4) return Fail();
    std::uint32_t U = 0;
    for (int I = 0; I < 4; ++I)
      U |= std::uint32_t{static_cast<std::uint8_t>(Bytes[Pos + I])} << (8 * I);
    Pos += 4;
    return static_cast<std::int32_t>(U);
  }
  tShortString Str() {
    if (Left() < 1) return Fail(), tShortString();
    std::size_t N = static_cast<std::uint8_t>(Bytes[Pos]);
    // N + 1 counts the length byte too: a 3-byte string needs 4 bytes left.
    if (Left() < N + 1) return Fail(), tShortString();
    tShortString S(Bytes.substr(Pos + 1, N));
    Pos += N + 1;
    return S;
  }
  void Byte() {
    if (Left() < 1) Fail();
    else ++Pos;
  }
  // Reads a list header and Count records of Type (or absent items) through
  // ReadItem, which inserts what it read.
  template <typename T, typename F>
  void List(tKeyedList<T>& L, std::int32_t Type, F ReadItem) {
    std::int32_t Count = Int32();
    std::int32_t Limit = Int32();
    std::int32_t Delta = Int32();
    // The 64-bit product rejects an impossible count before the loop: 1000 records need at least
    // 4000 bytes.
    if (Failed || Count < 0 ||
        static_cast<std::int64_t>(Count) * kMinObjectRecord > static_cast<std::int64_t>(Left())) {
      Fail();
      return;
    }
    // The content comes from Count alone. A capacity below it becomes the next
    // multiple of 16 that holds it, and a list without a growth step grows by 16
    // (and is stored so).
    L.Limit = Count > Limit ? std::max<std::int32_t>((Count + 15) / 16 * 16, kListStartLimit) : Limit;
    // Limit and Delta are set before any item is inserted, and Limit is at least Count, so Insert
    // does not grow it here. Count 20 with a stored Limit of 5 gives 32.
    L.Delta = Delta > 0 ? Delta : kListDelta;
    for (std::int32_t I = 0; I < Count && !Failed; ++I) {
      const std::int32_t Got = Int32();
      // A failed Int32 returns 0, the same value as kTypeAbsent, so Failed must be tested as well.
      // Absent items leave the list shorter than Count.
      if (Failed || Got == kTypeAbsent) continue;
      if (Got != Type) Fail();
      if (!Failed) ReadItem();
    }
    Byte();  // Duplicates
  }

 private:
  std::int32_t Fail() {
    Failed = true;
    // Moving to the end makes Left() zero, so every later read fails too.
    Pos = Bytes.size();
    return 0;
  }
  std::string_view Bytes;
  std::size_t Pos = 0;
};

void ReadNotifyList(tReader& R, tNotifyLists& Lists) {
  tNotifyList L;
  R.List(L, kTypeNotifyEntry, [&] {
    tNotifyEntry E;
    E.Tag = R.Str();
    E.Desc = R.Str();
    E.KillTime = R.Int32();
    if (!R.Failed) L.Insert(E, E.Tag);
  });
  L.Address = R.Str();
  // Copied because L is moved into the same call that needs its address as the key.
  tShortString Address = L.Address;
  // A repeated address is refused without failing the read: the first list stays.
  if (!R.Failed) Lists.Insert(std::move(L), Address);
}

}  // namespace

std::string EncodeDatabase(const tKilledAreaList& Killed, const tNotifyLists& Notify) {
  tWriter W;
  W.Out.append(kDatabaseSignature, sizeof kDatabaseSignature);
  W.List(Killed, kTypeKilledArea, [&](const tKilledArea& K) {
    W.Str(K.Tag);
    W.Int32(K.KillTime);
  });
  W.List(Notify, kTypeNotifyList, [&](const tNotifyList& L) { WriteNotifyList(W, L); });
  return std::move(W.Out);
}

tDatabaseRead DecodeDatabase(std::string_view Bytes, tKilledAreaList& Killed, tNotifyLists& Notify) {
  Killed = tKilledAreaList();
  Notify = tNotifyLists();
  if (Bytes.size() < sizeof kDatabaseSignature ||
      std::memcmp(Bytes.data(), kDatabaseSignature, sizeof kDatabaseSignature) != 0)
    return tDatabaseRead::drBadSignature;
  tReader R(Bytes.substr(sizeof kDatabaseSignature));
  tKilledAreaList K;
  tNotifyLists N;
  R.List(K, kTypeKilledArea, [&] {
    tKilledArea A;
    A.Tag = R.Str();
    A.KillTime = R.Int32();
    if (!R.Failed) K.Insert(A, A.Tag);
  });
  if (!R.Failed) R.List(N, kTypeNotifyList, [&] { ReadNotifyList(R, N); });
  // Bytes left over after both lists also count as damage.
  if (R.Failed || R.Left() != 0) return tDatabaseRead::drDamaged;
  Killed = std::move(K);
  Notify = std::move(N);
  return tDatabaseRead::drOk;
}

}  // namespace torv
