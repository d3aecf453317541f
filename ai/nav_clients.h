#pragma once

struct Instance;

// An instance's navigation agent: removed with the instance, updated after
// the physics step. Instances cut nothing out of the mesh yet.
void NAV_RemoveAgent(Instance* instance);
void NAV_UpdateAgent(Instance* instance);
