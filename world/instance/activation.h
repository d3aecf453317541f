#pragma once

struct Instance;

// Wakes a sleeping instance: `asleep` is cleared, its message handler hears
// 0x40026 with the value 1, and `suspended` is restored from
// `suspendSaved`. An awake instance is left alone.
void INSTANCE_Wake(Instance* instance);
