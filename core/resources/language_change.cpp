#include "core/resources/language_change.h"

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "ui/localization.h"

namespace {

// 0: waiting for the reader before switching; 1: waiting for the reloads;
// 2: no change under way.
int g_stage = 2;
uint32_t g_wantedMask;

}  // namespace

bool FILE_ChangeLanguageMask(uint32_t mask) {
    FileSystem* fileSystem = FILE_GetFileSystem();
    if (mask != fileSystem->GetLanguageMask()) {
        g_stage = 0;
        g_wantedMask = mask;
    } else if (g_stage == 2) {
        return true;
    }
    while (g_stage != 2) {
        fileSystem->Pump();
        if (fileSystem->Busy()) return false;
        if (g_stage == 0) {
            // The table's read joins the reloads: the switch answers false
            // until both have arrived instead of waiting on the read here.
            const uint32_t oldMask = fileSystem->GetLanguageMask();
            fileSystem->SetLanguageMask(g_wantedMask);
            LOCALS_RequestTable();
            SECTION_ReloadForLanguage(oldMask, g_wantedMask);
            g_stage = 1;
        } else {
            if (!LOCALS_TableArrived()) return false;
            LOCALS_FinishTable();
            g_stage = 2;
        }
    }
    return true;
}
