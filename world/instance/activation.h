#pragma once

struct Instance;

// The activation of instances: far ones sleep (their process handler is
// skipped, they still answer queries and wake on any message), near or busy
// ones wake; and the derived segments recomputed after animation.

// Puts an instance to sleep: it becomes `suspended` too (what it was is kept
// in `suspendSaved`) and forgets its ground contact. Nothing while sleeping
// is switched off in the tracker.
void INSTANCE_Sleep(Instance* instance);
// Wakes a sleeping instance: `asleep` is cleared, its message handler hears
// 0x40026 with the value 1, and `suspended` is restored from
// `suspendSaved`. An awake instance is left alone.
void INSTANCE_Wake(Instance* instance);
// Once per frame: instances that are kept awake, attached, without matrices
// or within their activation range of the camera wake; those farther from
// the player than their model's bounding radius plus 1000 sleep.
void INSTANCE_UpdateActivation();
// Once per frame, also while paused: the player's look-at controllers, soft
// parts and extra segments of every instance processed this frame or whose
// matrices were rebuilt.
void INSTANCE_UpdateDerivedSegments();
