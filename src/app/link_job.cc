// The /link job of tApplication.
#include "app/application.h"

void tApplication::Link(tShortString Tag) {
  (void)Tag;
  Log("job not built yet", 2);
}
