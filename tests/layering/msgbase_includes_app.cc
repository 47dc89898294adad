// A msgbase source that includes an app header. It must not build: msgbase is
// below app, so app's headers are not on torv_msgbase's include path (the
// layering test compiles this file and expects exactly that header not found).
#include "msgbase/message.h"

#include "app/application.h"
