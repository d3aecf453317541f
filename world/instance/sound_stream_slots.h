#pragma once

// The two sound-stream slots of the instances (in the game tracker): their
// per-frame update.
void STREAMSLOT_UpdateAll();
