#pragma once
#include <cstdint>

struct AnimSection;
struct Instance;

// The heroine's animation-event callbacks. The upper-body section's
// (section 1) turns the weapon events of her own kind (class 2: a payload of
// the event id and a parameter) into the weapon's steps: 15/16 tell the
// held weapon, 35/36 draw the weapons to her hands and holster them, 37
// queues the shot (0x800120) while a weapon is out in states 3 to 9, 51
// reloads in state 10. Every other event goes to the instances' handler.
void PLAYER_OnUpperAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                             intptr_t payload, void* instance);
// Gives the player's upper-body section its callback (at her creation).
void PLAYER_SetUpperAnimEventCallback(Instance* instance);
