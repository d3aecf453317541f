/*
 * Both agent calls do nothing here, whatever instance they are given.
 */
#include "ai/nav_clients.h"

void NAV_RemoveAgent(Instance*) {}

void NAV_UpdateAgent(Instance*) {}
