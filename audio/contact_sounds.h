#pragma once

// Contact sounds of the physics step (the sounds of bodies touching).
// Stand-in until they come: the step is only noted.
void SOUND_UpdateContactSounds(float timeMult);
