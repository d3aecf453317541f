#pragma once
#include <cstdint>

#include "world/save/save_file_format.h"

// Building and verifying the save and profile files as whole images.

// What the save manager's one file operation is doing, and how it ended. The
// I/O counts as idle in states 0, 7 and 8.
enum SaveIoState : int32_t {
    SAVEIO_IDLE = 0,
    SAVEIO_WRITE_SAVE = 1,
    SAVEIO_WRITE_AUTOSAVE = 2,
    SAVEIO_WRITE_PROFILE = 3,
    SAVEIO_READ_SAVE = 4,         // a whole save file
    SAVEIO_READ_SAVE_HEADER = 5,  // a save file's header block
    SAVEIO_READ_PROFILE = 6,
    SAVEIO_FAILED = 7,
    SAVEIO_DONE = 8,  // finished and verified
};

// A save file of filler whose checksums cover the filler: an empty save.
void SAVE_BuildBlankFile(uint8_t* file);
// A save file of the mirror image.
void SAVE_BuildSaveFile(uint8_t* file);
// Whether a save file (or its header block) is an empty save.
bool SAVE_IsEmptySave(const uint8_t* file);

// The profile file in the buffer, which holds the last profile file read or
// built: the profile data (updated from the options first), and the game
// image rules of the hub (menu condition 21) and the separate mode: outside
// the separate mode, in the hub or with blankImage the game image becomes
// filler and then, in the hub, the mirror; otherwise the buffer keeps the
// game image it held.
void PROFILE_BuildFile(uint8_t* file, int32_t blankImage);
// Takes a profile file that was read: all of it into the manager's profile
// image, its first bytes into the profile data; a difficulty of 3 becomes 1.
void PROFILE_Apply(const uint8_t* file, uint8_t* profileImage);
// Whether a profile file holds a game image.
bool PROFILE_FileHasGame(const uint8_t* file);

// The checksums a read in that I/O state must show: a whole save file its
// data checksum, then its header checksum; a header block its header
// checksum; a profile its one checksum. Writes need none.
bool SAVE_VerifyFile(int32_t ioState, const uint8_t* file);
// Compares the 20-byte field with the one built from the data.
bool SAVE_VerifyChecksum(const uint8_t* field, const uint8_t* data, uint32_t length);
