/*
 * Keeps enemies in a fixed table of small groups and answers questions about a group's leader and
 * its token. The ENEMY_ functions take an enemy's job, which holds its group index, and use that
 * index in the shared table, where members are stored as instance and serial pairs. Both ways of
 * joining leave the old group first, so that an enemy does not hold two places. An enemy whose
 * leader does not exist yet waits as a queued job until the leader is found by its intro id.
 * Without a table, joins fail and the nearness test passes.
 */
#include "ai/enemy/enemy_groups.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "world/units/object_format.h"

EnemyGroupTable* g_enemyGroups = nullptr;

namespace {

constexpr int32_t kRadiusTuning = 176;
constexpr float kNoLeaderDistance = 1e16f;
constexpr float kHeightBand = 320.0f;

// The pointer alone does not prove that the same instance is still there; the serial stored with
// it must match the one the instance carries now.
bool Live(const InstanceRef& ref) {
    return ref.instance && ref.instance->serial == ref.serial;
}

InstanceRef RefOf(Instance* instance) {
    return InstanceRef{instance, instance ? instance->serial : 0};
}

float JoinRadius(const Instance* founder) {
    const EnemyRecord* r = ENEMY_GetRecord(const_cast<Instance*>(founder));
    const uint8_t* sub = r && r->chain.current ? ENEMY_FindTuning(r->chain.current, kRadiusTuning) : nullptr;
    // Without this tuning the radius is so large that distance turns nobody away.
    if (!sub) return FLT_MAX;
    float radius;
    memcpy(&radius, sub, sizeof radius);
    return radius;
}

int32_t GroupOf(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? r->group.group : -1;
}

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

bool Valid(int32_t group) {
    return group >= 0 && group < kEnemyGroups;
}

}  // namespace

EnemyGroupTable* EnemyGroupTable::Create() {
    void* memory = MEM_Alloc(sizeof(EnemyGroupTable));
    if (!memory) return nullptr;
    // No constructor runs; the zeroed counts are what mark the groups as free for Found.
    memset(memory, 0, sizeof(EnemyGroupTable));
    return static_cast<EnemyGroupTable*>(memory);
}

void AI_CreateEnemyGroups() {
    if (!g_enemyGroups) g_enemyGroups = EnemyGroupTable::Create();
}

void AI_DestroyEnemyGroups() {
    if (g_enemyGroups) MEM_Free(g_enemyGroups);
    g_enemyGroups = nullptr;
}

Instance* EnemyGroupTable::Member(int32_t group, int32_t place) const {
    // A place whose instance is gone gives null but stays counted until Remove takes it out, so
    // count can exceed the number of live members.
    if (!Valid(group) || place < 0 || place >= groups[group].count) return nullptr;
    const InstanceRef& ref = groups[group].members[place];
    return Live(ref) ? ref.instance : nullptr;
}

void EnemyGroupTable::Remove(Instance* instance, int32_t group) {
    if (!Valid(group) || !instance) return;
    EnemyGroup& g = groups[group];
    int32_t at = 0;
    while (at < g.count && g.members[at].instance != instance) ++at;
    if (at == g.count) return;
    // Closing the gap keeps the join order, so the next in line leads when the leader goes: A, B,
    // C without A becomes B, C and count 2.
    for (int32_t i = at; i + 1 < g.count; ++i) g.members[i] = g.members[i + 1];
    g.members[g.count - 1] = InstanceRef{nullptr, 0};
    --g.count;
    // A leaver gives up its claims, the token among them, so the others need not wait for the
    // expiry.
    for (EnemyGroup::Claim& c : g.claims)
        if (c.holder == instance->serial) c = EnemyGroup::Claim{0, {0, 0}};
}

void EnemyGroupTable::MakeLeader(Instance* instance, int32_t group) {
    if (!Valid(group)) return;
    EnemyGroup& g = groups[group];
    if (g.count == 0 || g.members[0].instance == instance) return;
    for (int32_t i = 1; i < g.count; ++i)
        if (g.members[i].instance == instance) {
            // This is a swap: the old leader takes the place the new one had. An instance that is
            // not a member changes nothing.
            const InstanceRef first = g.members[0];
            g.members[0] = g.members[i];
            g.members[i] = first;
            return;
        }
}

bool EnemyGroupTable::IsTokenTaken(const Instance* instance, int32_t group) const {
    if (!Valid(group)) return false;
    const EnemyGroup::Claim& token = groups[group].claims[kEnemyGroupClaims - 1];
    // The holder is not held back by its own token; for the others it stays taken until the clock
    // passes the expiry.
    if (instance && token.holder == instance->serial) return false;
    return token.expiry.HasReached(AI_Clock);
}

int32_t EnemyGroupTable::Found(Instance* instance) {
    for (int32_t i = 0; i < kEnemyGroups; ++i) {
        EnemyGroup& g = groups[i];
        if (g.count != 0) continue;
        // The whole record is cleared because Remove leaves the former group's radius and marker
        // use behind.
        g = EnemyGroup{};
        g.count = 1;
        g.members[0] = RefOf(instance);
        // The founder's tuning sets the radius, and it stays the same when another member comes to
        // lead.
        g.radius = JoinRadius(instance);
        return i;
    }
    return -1;
}

int32_t EnemyGroupTable::JoinLeader(Instance* instance, Instance* leader) {
    const int32_t own = GroupOf(instance);
    if (instance == leader && own >= 0) return own;
    const int32_t group = GroupOf(leader);
    if (Valid(group)) {
        EnemyGroup& g = groups[group];
        // A full group refuses with -1 and no new group is founded. Unlike JoinNearest, this path
        // tests neither unit nor distance.
        if (g.count >= kEnemyGroupMembers) return -1;
        g.members[g.count++] = RefOf(instance);
        return group;
    }
    // A leader outside any group does not join the one its follower founds.
    return Found(instance);
}

int32_t EnemyGroupTable::JoinNearest(Instance* instance) {
    float best = kNoLeaderDistance;
    int32_t found = -1;
    for (int32_t i = 0; i < kEnemyGroups; ++i) {
        const EnemyGroup& g = groups[i];
        if (g.count < 1 || g.count > kEnemyGroupMembers - 1) continue;
        const Instance* leader = Member(i, 0);
        if (!leader || leader->unitId != instance->unitId) continue;
        const float dx = instance->position.x - leader->position.x;
        const float dy = instance->position.y - leader->position.y;
        const float dz = instance->position.z - leader->position.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Each group applies its own radius. With leaders at 300 and 200 and both radii 250, the
        // first fails and the second wins; at equal distances the lower index stays.
        if (d < g.radius && d < best) {
            best = d;
            found = i;
        }
    }
    if (found < 0) return Found(instance);
    EnemyGroup& g = groups[found];
    g.members[g.count++] = RefOf(instance);
    return found;
}

bool EnemyGroupTable::IsNearLeader(int32_t group, const Vector& point) const {
    if (!Valid(group) || groups[group].count < 2) return true;
    const Instance* leader = Member(group, 0);
    if (!leader) return true;
    // Height has its own band here and the radius applies in the plane, whereas JoinNearest
    // measures in three dimensions.
    if (std::fabs(point.z - leader->position.z) >= kHeightBand) return false;
    const float dx = point.x - leader->position.x;
    const float dy = point.y - leader->position.y;
    return std::sqrt(dx * dx + dy * dy) < groups[group].radius;
}

bool ENEMY_JoinLeaderGroup(EnemyGroupJob* job, Instance* leader) {
    if (!g_enemyGroups) return false;
    // A leader told to join itself stays put, since leaving would hand its place to the next
    // member.
    if (leader == job->owner && g_enemyGroups->Member(job->group, 0) == job->owner) return true;
    // JoinLeader appends without looking for duplicates, so the old place must go first. It is
    // lost even if the join then fails.
    ENEMY_LeaveGroup(job);
    job->group = g_enemyGroups->JoinLeader(job->owner, leader);
    return job->group >= 0;
}

void ENEMY_TellGroup(EnemyGroupJob* job) {
    const Instance* leader = ENEMY_GetGroupLeader(job);
    if (!leader) return;
    char text[128];
    snprintf(text, sizeof text, "Enemy %s: group %d led by %s\n", NameOf(job->owner), int(job->group), NameOf(leader));
    HOST_DebugOutput(text);
}

bool ENEMY_JoinNearestGroup(EnemyGroupJob* job) {
    if (!g_enemyGroups) return false;
    ENEMY_LeaveGroup(job);
    job->group = g_enemyGroups->JoinNearest(job->owner);
    return job->group >= 0;
}

void ENEMY_LeaveGroup(EnemyGroupJob* job) {
    if (g_enemyGroups && job->group >= 0) g_enemyGroups->Remove(job->owner, job->group);
    job->group = -1;
}

Instance* ENEMY_GetGroupLeader(EnemyGroupJob* job) {
    return g_enemyGroups ? g_enemyGroups->Member(job->group, 0) : nullptr;
}

void ENEMY_MakeGroupLeader(EnemyGroupJob* job, Instance* instance) {
    if (g_enemyGroups) g_enemyGroups->MakeLeader(instance, job->group);
}

bool ENEMY_IsGroupTokenTaken(EnemyGroupJob* job, const Instance* instance) {
    return g_enemyGroups && job->group >= 0 && g_enemyGroups->IsTokenTaken(instance, job->group);
}

void ENEMY_TakeGroupToken(EnemyGroupJob* job, const Instance* instance) {
    // Nothing here asks whether another member holds the token, so ENEMY_IsGroupTokenTaken has to
    // be asked before. Taking it again restarts the two minutes.
    if (!g_enemyGroups || !Valid(job->group) || !instance) return;
    EnemyGroup::Claim& token = g_enemyGroups->groups[job->group].claims[kEnemyGroupClaims - 1];
    token.holder = instance->serial;
    token.expiry.SetPlusSeconds(AI_Clock, kEnemyGroupTokenSeconds);
}

bool ENEMY_IsNearGroupLeader(EnemyGroupJob* job, const Vector& point) {
    return !g_enemyGroups || job->group < 0 || g_enemyGroups->IsNearLeader(job->group, point);
}

void ENEMY_WaitForGroupLeader(EnemyGroupJob* job, int32_t leaderIntroId) {
    job->leaderIntroId = leaderIntroId;
    AI_PushJob(job->owner, job, 7);
}

void ENEMY_RunGroupJob(EnemyGroupJob* job) {
    if (!job->owner->intro) return;
    Instance* leader = INSTANCE_FindByIntroId(job->leaderIntroId);
    if (!leader) return;
    ENEMY_JoinLeaderGroup(job, leader);
    // The leader may sit at a later place of the group and is then swapped to the front. If the
    // follower had to found the group, the leader is not in it and this changes nothing.
    if (g_enemyGroups && g_enemyGroups->Member(job->group, 0) != leader) g_enemyGroups->MakeLeader(leader, job->group);
    ENEMY_TellGroup(job);
    AI_RemoveJob(job);
}

void EnemyGroupJob::Run() {
    ENEMY_RunGroupJob(this);
}
