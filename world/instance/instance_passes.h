#pragma once

// The per-frame passes over the active instances, in the order the frame
// runs them: process, post-move. The perception, activation, matrix,
// signal-crossing, ground-probe and derived-segment passes and the draw list
// have their own files.
void INSTANCE_ProcessAll();
void INSTANCE_PostMoveAll();
