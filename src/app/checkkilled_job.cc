// The /checkkilled job of tApplication.
#include "app/application.h"

void tApplication::CheckKilled() {
  Log("job not built yet", 2);
}
