#pragma once
#include <cstdint>

// Tests the general data's integrity block: the hash of its three texts must
// match its digits. Answers the hash (0 while no general data is loaded); a
// mismatch ends the program with a message.
uint32_t GAMELOOP_CheckDataIntegrity();
