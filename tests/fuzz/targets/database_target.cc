// Fuzz target: the area database decoded; what decodes encodes to an image
// that decodes to the same lists, also after the edits a run makes.
#include <string>
#include <string_view>

#include "app/area_database.h"
#include "fuzz/fuzz_input.h"

namespace torv {

int FuzzDatabase(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string_view In(reinterpret_cast<const char*>(Data), Size);
  tKilledAreaList Killed;
  tNotifyLists Notify;
  if (DecodeDatabase(In, Killed, Notify) != tDatabaseRead::drOk) {
    FuzzCheck(Killed.Count() == 0 && Notify.Count() == 0, "a refused image leaves the lists empty");
    return 0;
  }
  const std::string Image = EncodeDatabase(Killed, Notify);
  tKilledAreaList K2;
  tNotifyLists N2;
  FuzzCheck(DecodeDatabase(Image, K2, N2) == tDatabaseRead::drOk, "an encoded image decodes");
  FuzzCheck(EncodeDatabase(K2, N2) == Image, "decoding an encoded image changes nothing");

  // What a run does: queue a notice, record a kill, drop old records.
  Killed.Add("RU.NEW", 1);
  if (Killed.Count() > 0) Notify.Queue("2:5020/1", Killed[0].Tag, "desc", 2);
  Killed.RemoveIf([](const tKilledArea& A) { return A.KillTime < 0; });
  for (std::size_t I = 0; I < Notify.Count(); ++I) {
    if (Notify[I].Count() == 0) {
      Notify.RemoveAt(I);
      break;
    }
  }
  FuzzCheck(DecodeDatabase(EncodeDatabase(Killed, Notify), K2, N2) == tDatabaseRead::drOk,
            "the lists after a run's edits are stored readably");
  return 0;
}

}  // namespace torv
