/*
 * Holds the process's single plugin table, created on the first call and returned by reference, so
 * what the runner stores is what later callers read.
 */
#include "core/Platform.h"

namespace platform {
Plugins& plugins()
{
    static Plugins p;
    return p;
}
} // namespace platform
