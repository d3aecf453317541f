#pragma once

// The navigation-mesh clients: set up once after start-up, shut down at the
// end of the main loop.
void NAV_InitClients();
void NAV_ShutdownClients();

struct Instance;

// An instance's navigation agent: removed with the instance, updated after
// the physics step.
void NAV_RemoveAgent(Instance* instance);
void NAV_UpdateAgent(Instance* instance);
