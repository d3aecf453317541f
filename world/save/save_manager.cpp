#include "world/save/save_manager.h"

#include <cctype>
#include <cstring>

#include "core/trace/call_record.h"
#include "platform/host/host.h"

namespace {

bool g_created;

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (tolower(static_cast<unsigned char>(*text)) != tolower(static_cast<unsigned char>(*prefix))) return false;
    }
    return true;
}

// The switch as a case-insensitive substring of the first line.
bool HasSwitch(const char* commandLine, const char* name) {
    for (const char* p = commandLine; *p && *p != '\r' && *p != '\n'; ++p) {
        if (StartsWithIgnoringCase(p, name)) return true;
    }
    return false;
}

}  // namespace

void SAVE_CreateManager() {
    g_created = true;
}

bool SAVE_ParseCommandLine(const char* commandLine) {
    if (!HasSwitch(commandLine, "-SAVEGAME") && !HasSwitch(commandLine, "-PROFILE")) return true;
    // Saves and profiles come with the save manager; none can be taken over yet.
    HOST_DebugOutput("WARNING: saves and profiles named on the command line are not supported yet\n");
    return false;
}

void SAVE_Tick() {}

void SAVE_MarkDirty() {
    TRACE_NoteCall("SAVE_MarkDirty");
}

void SAVE_EnterFrontEnd() {
    TRACE_NoteCall("SAVE_EnterFrontEnd");
}

void SAVE_OpenSaveMenuInGame() {
    TRACE_NoteCall("SAVE_OpenSaveMenuInGame");
}

void SAVE_UpdatePlayTime() {}
