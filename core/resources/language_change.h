#pragma once
#include <cstdint>

// Switches the archive to another language mask: waits until the reader is
// idle, sets the mask, reloads the localization table and reloads every
// resource file holding sections of a changed language, then waits for those
// reloads. Each call pumps the current file system and returns false while it
// is busy; call it again (with the same mask) until it answers true. Asking
// for the current mask while no change is under way does nothing.
bool FILE_ChangeLanguageMask(uint32_t mask);
