#pragma once

// The ground probe pass, once per frame after the physics step and the
// dynamic lights: the frame's shadow list is rebuilt from the instances
// that throw shadows, and the instances that ask for it (the player always)
// learn the ground point and surface below them, whose reflective bit gives
// them a mirrored copy.
void INSTANCE_ProbeGroundAll();
