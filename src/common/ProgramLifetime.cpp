#include "common/ProgramLifetime.h"

#include <windows.h>

namespace tavolin {

void ProgramLifetime::End(int exitStatus) {
    if (ended_) return;
    ended_ = true;
    exitStatus_ = exitStatus;
    // Also ends any modal loop that might be running, so nothing waits for input.
    PostQuitMessage(exitStatus);
}

}  // namespace tavolin
