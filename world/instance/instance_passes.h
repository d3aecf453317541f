#pragma once

struct Instance;

// The per-frame passes over the active instances, in the order the frame
// runs them: process, post-move, ground probes; and the draw list. The
// perception, activation, matrix, signal-crossing and derived-segment passes
// have their own files.
void INSTANCE_ProcessAll();
void INSTANCE_PostMoveAll();
void INSTANCE_ProbeGroundAll();
// Empties the frame's draw list; draws the collected entries.
void INSTANCE_ResetDrawList();
void INSTANCE_DrawList();
// One frame of the instance's fade (while `fading`).
void INSTANCE_UpdateFade(Instance* instance);
