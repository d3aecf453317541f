/*
 * Formats each warning into a local buffer, so that it can be compared with the stored one before
 * replacing it; a repeat restarts the counter without printing.
 */
#include "physics/physics_warning.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"

char g_physicsWarningText[kPhysicsWarningSize];
int32_t g_physicsWarningCounter;

void PHYS_Warning(const char* format, ...) {
    char text[kPhysicsWarningSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const bool repeated = g_physicsWarningCounter > 0 && strcmp(text, g_physicsWarningText) == 0;
    memcpy(g_physicsWarningText, text, sizeof text);
    g_physicsWarningCounter = 1;
    if (!repeated) HOST_DebugOutput(text);
}
