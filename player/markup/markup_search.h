#pragma once
#include <cstdint>

struct Instance;
struct MarkupLink;

// The search for a markup link by one of the player's search configurations
// (the tuning's table at +3632), until it exists: none is found.
MarkupLink* PLAYER_FindMarkupByRule(Instance* player, int32_t configuration);
