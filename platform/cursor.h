// The cursor display counter: the pointer shows while the counter is >= 0.
#pragma once

#include "platform/gdi.h"

namespace plat {

int ShowCursor(BOOL show);  // returns the new counter
int CursorDisplayCount();
void ResetCursorDisplayCount();  // for tests: back to 0

}  // namespace plat
