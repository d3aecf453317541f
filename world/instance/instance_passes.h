#pragma once

struct Instance;

// The per-frame passes over the active instances, in the order the frame
// runs them: perception, process, activation, post-move, signal crossings,
// ground probes, derived segments; and the draw list. The matrices have
// their own pass (instance_matrices.h).
void INSTANCE_PerceptionPass();
void INSTANCE_ProcessAll();
void INSTANCE_UpdateActivation();
void INSTANCE_PostMoveAll();
void INSTANCE_CheckSignalCrossings();
void INSTANCE_ProbeGroundAll();
void INSTANCE_UpdateDerivedSegments();
// Empties the frame's draw list; draws the collected entries.
void INSTANCE_ResetDrawList();
void INSTANCE_DrawList();
// One frame of the instance's fade (while `fading`).
void INSTANCE_UpdateFade(Instance* instance);
