// NewAreaConfigOf: the one place that knows which model reads which format.
#include "areas/chosen_areas.h"

#include "areas/crashmail_areas.h"
#include "areas/fastecho_areas.h"
#include "areas/fidoconfig_areas.h"

namespace torv {

std::unique_ptr<tAreaConfig> NewAreaConfigOf(tConfigFormat Format) {
  switch (Format) {
    case tConfigFormat::kFastEcho:
      break;
    case tConfigFormat::kFidoConfig:
      return NewFidoConfigAreas();
    case tConfigFormat::kCrashmail:
      return NewCrashmailAreas();
  }
  return NewFastEchoAreas();
}

}  // namespace torv
