#include "player/player_record.h"

#include <algorithm>
#include <vector>

#include "player/player.h"

namespace {

struct OwnedRecord {
    const Instance* owner;
    PlayerData* record;
};

// A new player may be born before the last one is removed: each keeps its
// own record until its de-init. The list lives while it holds any.
std::vector<OwnedRecord>* s_records;

}  // namespace

PlayerData* PLAYER_CreateRecord(const Instance* instance) {
    if (!s_records) s_records = new std::vector<OwnedRecord>;
    for (const OwnedRecord& owned : *s_records)
        if (owned.owner == instance) return g_playerData = owned.record;
    PlayerData* record = new PlayerData{};
    s_records->push_back({instance, record});
    return g_playerData = record;
}

void PLAYER_FreeRecord(const Instance* instance) {
    if (!s_records) return;
    auto it = std::find_if(s_records->begin(), s_records->end(),
                           [instance](const OwnedRecord& owned) { return owned.owner == instance; });
    if (it == s_records->end()) return;
    if (g_playerData == it->record) g_playerData = nullptr;
    delete it->record;
    s_records->erase(it);
    if (s_records->empty()) {
        delete s_records;
        s_records = nullptr;
    }
}
