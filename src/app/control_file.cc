// Reading torv.ctl into the option fields of tApplication.
#include "app/application.h"

// Until the control file reader exists, every control file counts as unreadable.
bool tApplication::ReadControlFile(const tShortString& Path) {
  (void)Path;
  return true;
}
