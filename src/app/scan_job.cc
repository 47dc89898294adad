// The /scan job of tApplication.
#include "app/application.h"

void tApplication::Scan() {
  Log("job not built yet", 2);
}
