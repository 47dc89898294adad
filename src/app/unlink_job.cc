// The /unlink job of tApplication.
#include "app/application.h"

void tApplication::Unlink(tShortString Tag) {
  (void)Tag;
  Log("job not built yet", 2);
}
