// The /killpassive job of tApplication.
#include "app/application.h"

void tApplication::KillPassive() {
  Log("job not built yet", 2);
}
