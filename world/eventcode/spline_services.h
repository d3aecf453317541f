#pragma once
#include <cstdint>

struct Instance;

// The spline services of level event code on an instance's spline set:
// nothing happens without one. Bits of the instance's spline flags they set:
// 0x1 stop at the target, 0x2 play within the range, 0x100 reverse, 0x200
// moving; 0x10 to 0x80 the play mode.
void EVENT_SetSplineFrame(Instance* instance, int32_t frame);
void EVENT_SetSplineMoving(Instance* instance, int32_t on);
void EVENT_SetSplineReverse(Instance* instance, int32_t on);
// Plays towards a frame and stops there; at the frame already it only jumps.
void EVENT_MoveSplineTo(Instance* instance, int32_t frame);
void EVENT_SetSplineRange(Instance* instance, int32_t start, int32_t end);
// Play modes 1 to 4.
void EVENT_SetSplineMode(Instance* instance, int32_t mode);
