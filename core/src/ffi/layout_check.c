/* The shared library's own translation unit: checks, as a C compiler sees
 * them, the layouts that the other side of the interface relies on. */

#include <stddef.h>

#include "tidewell_core.h"

_Static_assert(sizeof(TidewellCoreBuffer) == 24, "buffer: capacity, len, data");
_Static_assert(offsetof(TidewellCoreBuffer, len) == 8, "buffer length after the capacity");
_Static_assert(offsetof(TidewellCoreBuffer, data) == 16, "buffer data last");
_Static_assert(offsetof(TidewellCoreBytes, data) == 8, "caller bytes: length, then data");
_Static_assert(offsetof(TidewellCoreCallStatus, error_buf) == 8, "status: code, then buffer");
_Static_assert(sizeof(TidewellCoreVncDelegateVTable) == 3 * sizeof(void (*)(void)),
               "callback table: free, clone, on_event");
