#pragma once

// The navigation-mesh clients: set up once after start-up, shut down at the
// end of the main loop.
void NAV_InitClients();
void NAV_ShutdownClients();
