/*
 * Keeps its own copies of both folder paths, empty until set, so callers may free theirs.
 */
#include "audio/stream_folders.h"

#include <cstdio>

namespace {

char g_streamFolder[256];
char g_secondFolder[256];

}  // namespace

void MUL_SetFolders(const char* streamFolder, const char* secondFolder) {
    // Longer paths are cut to 255 characters, still terminated.
    snprintf(g_streamFolder, sizeof g_streamFolder, "%s", streamFolder);
    snprintf(g_secondFolder, sizeof g_secondFolder, "%s", secondFolder);
}

const char* MUL_GetStreamFolder() {
    return g_streamFolder;
}

const char* MUL_GetSecondFolder() {
    return g_secondFolder;
}
