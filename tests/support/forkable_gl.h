// For a test that tries things in children forked from a process that holds an OpenGL context.
// The driver writes its shader cache on a thread of its own, which waits on its queue's condition
// variable between writes. A child forked meanwhile inherits that variable with the waiter
// counted but without its thread, and the child's first cache write can wait on it for ever (seen:
// a start tried in a child hung until CTest's time limit). With the cache off no such thread is
// made; each child compiles what it draws.
#pragma once

#include <cstdlib>

// Call before the process makes its first context: the driver reads the setting then.
inline void NoShaderCacheThread() {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}
