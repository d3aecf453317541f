#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

// Enemies of a unit band together in groups of at most four: the first
// member leads, a join radius bounds who may join, and a token lets one
// member at a time act for two minutes while the others hold back.

constexpr int32_t kEnemyGroups = 24;
constexpr int32_t kEnemyGroupMembers = 4;
constexpr int32_t kEnemyGroupClaims = 5;
constexpr int32_t kEnemyGroupTokenSeconds = 120;

struct EnemyGroup {
    int32_t count;  // 0: the group is free
    InstanceRef members[kEnemyGroupMembers];  // in join order; the first leads
    float radius;
    struct Claim {
        uint32_t holder;  // serial
        AiClock expiry;
    } claims[kEnemyGroupClaims];  // the last is the token
    // Its members' use of markers: how many wait at one and how many walk
    // to one, each with the time it last changed.
    struct MarkerUse {
        int32_t waiting;
        AiClock waitChanged;
        int32_t walkers;
        AiClock walkChanged;
    } markerUse;
};

struct EnemyGroupTable {
    static EnemyGroupTable* Create();
    void Remove(Instance* instance, int32_t group);
    void MakeLeader(Instance* instance, int32_t group);
    bool IsTokenTaken(const Instance* instance, int32_t group) const;
    int32_t JoinLeader(Instance* instance, Instance* leader);
    int32_t JoinNearest(Instance* instance);
    bool IsNearLeader(int32_t group, const Vector& point) const;
    // The live member at that place, or null.
    Instance* Member(int32_t group, int32_t place) const;

    EnemyGroup groups[kEnemyGroups];

private:
    int32_t Found(Instance* instance);
};

extern EnemyGroupTable* g_enemyGroups;
void AI_CreateEnemyGroups();
void AI_DestroyEnemyGroups();

// An enemy's place in a group; it waits in queue 7 while the leader its
// intro names does not exist yet.
struct EnemyGroupJob : AiJob {
    explicit EnemyGroupJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override;
    int32_t group = -1;  // -1 none
    int32_t leaderIntroId = 0;
};

bool ENEMY_JoinLeaderGroup(EnemyGroupJob* job, Instance* leader);
bool ENEMY_JoinNearestGroup(EnemyGroupJob* job);
void ENEMY_LeaveGroup(EnemyGroupJob* job);
Instance* ENEMY_GetGroupLeader(EnemyGroupJob* job);
void ENEMY_MakeGroupLeader(EnemyGroupJob* job, Instance* instance);
bool ENEMY_IsGroupTokenTaken(EnemyGroupJob* job, const Instance* instance);
void ENEMY_TakeGroupToken(EnemyGroupJob* job, const Instance* instance);
bool ENEMY_IsNearGroupLeader(EnemyGroupJob* job, const Vector& point);
void ENEMY_WaitForGroupLeader(EnemyGroupJob* job, int32_t leaderIntroId);
void ENEMY_RunGroupJob(EnemyGroupJob* job);
// "Enemy NAME: group G led by LEADER" on the debug output.
void ENEMY_TellGroup(EnemyGroupJob* job);
