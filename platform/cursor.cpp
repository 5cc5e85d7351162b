/*
 * Keeps one process-wide atomic count, starting at 0, that showing raises and hiding lowers, each
 * returning the new value.
 */
#include "platform/cursor.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<int>& Counter() {
    static std::atomic<int> counter{0};
    return counter;
}

}  // namespace

int ShowCursor(BOOL show) {
    return show ? ++Counter() : --Counter();
}

int CursorDisplayCount() {
    return Counter().load();
}

void ResetCursorDisplayCount() {
    Counter() = 0;
}

}  // namespace plat
