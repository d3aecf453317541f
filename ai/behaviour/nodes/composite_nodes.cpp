#include "ai/behaviour/nodes/composite_nodes.h"

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"

void BTNodeGroup::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (!newly) return;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyAlertVocalDone;
}

int16_t BTNodeSequence::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoStations)) return -1;
    if (!r->chain.current || !ENEMY_FindTuning060(r->chain.current)) return -1;
    if (!r->stations.HasCurrent() || r->perception.GetBestTarget(0x7fffffff, true)) return -1;
    return -2;
}

int32_t BTNodeSequence::ListChildren(Instance*, BehaviourNode** out) {
    int32_t n = 0, skipped = 0;
    for (BehaviourNode* c = firstChild; c && n < kBTMaxChildren; c = c->nextSibling)
        if (skipped < skipCount)
            ++skipped;
        else
            out[n++] = c;
    return n;
}

void BTNodeSequence::Enter(Instance*, BehaviourNode* leaf, bool) {
    switch (leaf ? leaf->type : -1) {
        case 30: skipCount = 1; break;
        case 31: skipCount = 2; break;
        case 32: skipCount = 0; break;
        case 33: skipCount = 3; break;
        default: skipCount = 4; break;
    }
}

bool BTNodeSequence::Leave(Instance* instance, BehaviourNode*, bool, bool, BehaviourNode*) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && (r->tree.flags & kBTInterrupted)) {
        ++skipCount;
        return false;
    }
    skipCount = 0;
    return true;
}

bool BTNodeSequence::HandleMessage(Instance* instance, uint32_t id, const void*) {
    if (id != kMessageReleaseLeafA && id != kMessageReleaseLeafB) return false;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.ReleaseLeaf(instance);
    return true;
}

void BTNodeNextStation::Start(Instance* instance) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->stations.Advance();
    if (parent && parent->type == 28) static_cast<BTNodeSequence*>(parent)->skipCount = 0;
}
