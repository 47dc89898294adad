// The /notifyarea job of tApplication.
#include "app/application.h"

void tApplication::NotifyAreaJob() {
  Log("job not built yet", 2);
}
