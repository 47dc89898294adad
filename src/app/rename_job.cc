// The /rename job of tApplication.
#include "app/application.h"

void tApplication::Rename() {
  Log("job not built yet", 2);
}
