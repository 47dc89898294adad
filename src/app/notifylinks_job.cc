// The /notifylinks job of tApplication.
#include "app/application.h"

void tApplication::NotifyLinks() {
  Log("job not built yet", 2);
}
