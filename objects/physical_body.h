#pragma once

struct GameTracker;
struct Instance;

// A physical object whose model 0 has collision items stands on a body of
// them in the game world: made at init, followed with the other bodies after
// the world step, pushed by the physics message (level code's pushes and
// radial impulses), destroyed at de-init. Its process says when the body
// comes to rest. Answers whether the instance got a body.
bool PHYSOB_CreateBody(Instance* instance);
void PHYSOB_DestroyBody(Instance* instance);
void PHYSOB_WatchBody(Instance* instance, GameTracker* tracker);
