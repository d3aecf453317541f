#pragma once

struct GameTracker;
struct Instance;

// A physical object whose model 0 has a box collision item stands on a body
// of that box in the game world: made at init, followed by the object's
// process, pushed by level code's physics messages, destroyed at de-init.
// Answers whether the instance got a body.
bool PHYSOB_CreateBoxBody(Instance* instance);
void PHYSOB_DestroyBody(Instance* instance);
void PHYSOB_FollowBody(Instance* instance, GameTracker* tracker);
