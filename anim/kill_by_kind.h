#pragma once
#include <cstdint>

struct Instance;

// Message 0x40002 for instances with the default handlers: kind 256 and up
// posts 0x40017 with kind - 256 to the instance; an enemy object gets 0x40043;
// kind 0 revives the instance's intro in saved memory; any other kind stops
// the instance's sounds, then kind 4 fades it out over 32 frame units
// before it dies, and the rest kill it at once.
void INSTANCE_KillByKind(Instance* instance, int32_t kind);
