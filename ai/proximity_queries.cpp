/*
 * Answers whether a spot is occupied from a scripted list of points, while the enemy's query and
 * the broadcast walk the list of active instances. A query is started by setting its radius, then
 * read one object per call, with its progress kept in the job.
 */
#include "ai/proximity_queries.h"

#include "ai/enemy/enemy_record.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"

namespace {

const Vector* s_scripted;
int32_t s_scriptedCount;

}  // namespace

// The proximity set is empty until the AI exists, except for what a test
// puts in it.
bool AI_ProximityOccupied(const Vector& point, float radius, float height) {
    for (int32_t i = 0; i < s_scriptedCount; ++i) {
        const Vector& p = s_scripted[i];
        const float dx = p.x - point.x;
        const float dy = p.y - point.y;
        // The circle, the foot and the top all count as inside.
        if (dx * dx + dy * dy <= radius * radius && p.z >= point.z && p.z <= point.z + height) return true;
    }
    return false;
}

void AI_ScriptProximity(const Vector* positions, int32_t count) {
    // The array is not copied, so it must stay alive until it is replaced or emptied.
    s_scripted = positions;
    s_scriptedCount = positions ? count : 0;
}

namespace {

bool Within(const Instance* a, const Instance* b, float radius) {
    const float dx = a->position.x - b->position.x;
    const float dy = a->position.y - b->position.y;
    const float dz = a->position.z - b->position.z;
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

}  // namespace

void AI_SetProximityQueryRadius(ProximityMembershipJob* m, float radius) {
    m->queryRadius = radius;
    // Setting the radius also restarts the query from the beginning.
    m->queryCursor = g_instanceActiveList;
    m->queryPlayerDone = false;
}

Instance* AI_NextProximityObject(ProximityMembershipJob* m) {
    Instance* self = m->owner;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!m->queryPlayerDone) {
        // Marked before the test, so a player out of range is not tried again.
        m->queryPlayerDone = true;
        if (player && player != self && Within(player, self, m->queryRadius)) return player;
    }
    while (Instance* i = m->queryCursor) {
        // Moved on before returning, so the next call resumes behind this instance.
        m->queryCursor = i->next;
        // The player had its turn above and must not come twice.
        if (i != self && i != player && ENEMY_GetRecord(i) && Within(i, self, m->queryRadius)) return i;
    }
    return nullptr;
}

void AI_BroadcastMessage(Instance* sender, uint32_t id, const void* data) {
    TRACE_NoteCall("AI_BroadcastMessage");
    // Posting without data sends 0.
    for (Instance* i = g_instanceActiveList; i; i = i->next)
        if (i != sender && ENEMY_GetRecord(i)) INSTANCE_Post(i, id, data ? MSG_Word(data) : 0);
}
