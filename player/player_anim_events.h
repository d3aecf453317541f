#pragma once
#include <cstdint>

struct AnimSection;
struct Instance;
struct Vector;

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
// carrier smoothing, hold byte (and the blend controller's hold flag),
// hand parts, look-at and lean controllers and action latch, and post to
// her and what she holds. Look-at events 23 to 26 switch the first and
// second reach controllers on and off, 41 to 44 the two limb targets, 45
// and 46 the reach controllers on with their snap.
// Everything else goes to the instances' handler. Messages wait in her
// queue for the next step of her machine.
void PLAYER_OnAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data, intptr_t payload,
                        void* instance);
// The whole-body section's while a script plays her animation: only the
// controller events go on (to the instances' handler).
void PLAYER_OnScriptedAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                                intptr_t payload, void* instance);
// Section 2's: an end or the end of its queue forgets its animation; frame
// events go to the instances' handler.
void PLAYER_OnSection2Event(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                            intptr_t payload, void* instance);
// Gives the player's whole-body, upper-body and third sections their
// callbacks (at her creation).
void PLAYER_SetAnimEventCallbacks(Instance* instance);
// Hands the whole-body section to the scripted handler (its first layer
// unmarked) or back to her own.
void PLAYER_SelectBodyEventCallback(Instance* instance, bool scripted);
// At an animation's end: the blend controller's waiting record starts, or
// without one its transitions are matched again as if the animation could
// end. Nothing while the controller is inactive.
void PLAYER_ApplyBlendRequest();
// Her hand and held-item hit faces (bits 0x1, 0x2, 0x4, 0x8: the tuning's
// hand parts A and B, held parts A and B) switched on or off.
void PLAYER_EnableFaceGroups(uint32_t bits);
void PLAYER_DisableFaceGroups(uint32_t bits);
// Turns the instance to face the point.
void PLAYER_FacePoint(Instance* instance, const Vector& point);
