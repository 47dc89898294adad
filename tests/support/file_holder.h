// tFileHolder: the older name of tShareHolder holding a file open through tFile
// with a DOS access and sharing code; kept until its last users move over.
#pragma once

#include "support/share_holder.h"

using tFileHolder = tShareHolder;
