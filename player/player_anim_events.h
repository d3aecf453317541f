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
// The whole-body section's (section 0): ends and loops of her animation
// reach her states as 0x8000000/0x8000001, each followed by its request
// (0x8000011/0x8000012), markers as 0x8000004, the end of the queue as
// 0x8000005 with the animation; a start lets weapons be used again. Frame
// events whose surface filter names another surface than the one under
// their segment do nothing; her own events switch her event flags, fades,
// carrier smoothing and hold byte and post to her and what she holds.
// Everything else goes to the instances' handler. Messages wait in her
// queue for the next step of her machine.
void PLAYER_OnAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data, intptr_t payload,
                        void* instance);
// Gives the player's whole-body and upper-body sections their callbacks (at
// her creation).
void PLAYER_SetAnimEventCallbacks(Instance* instance);
