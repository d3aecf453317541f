/* A DLL whose export the import module imports: modules must not reach the
   engine this way. */
#include "event_code.h"

EXPORT i32 EngineFunction(i32 value) {
    return value + 1;
}
