#include "player/markup/markup_search.h"

MarkupLink* PLAYER_FindMarkupByRule(Instance*, int32_t) {
    return nullptr;
}
