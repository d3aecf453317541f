// The effects manager: its pool and the take-over of the oldest recyclable
// record, slot chains and callbacks, the phase counters of the update.
#include "tests/fx/fx_test_kit.h"

#include "core/math/quaternion.h"
#include "fx/kinds/emitter.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

namespace {

using EffectManagerTest = FxTest;

TEST_F(EffectManagerTest, TheFreeListHandsOutSlotsFromTheTopAndThenTakesOverTheOldest) {
    // 1024 allocations empty the free list, highest slot first.
    std::vector<EffectRecord*> taken;
    for (int32_t i = 0; i < kEffectPoolSize; ++i) taken.push_back(Recyclable());
    EXPECT_EQ(taken.front()->slot, 1023);
    EXPECT_EQ(taken.back()->slot, 0);
    EXPECT_EQ(m.oldestRecyclable, taken.front());
    // The first one owns a light-weight instance.
    Instance* owned = LITE_Alloc();
    ASSERT_NE(owned, nullptr);
    const int32_t live = g_liteLiveCount;
    taken.front()->flags |= FXR_OWNS_INSTANCE;
    taken.front()->ownedInstance = owned;
    taken.front()->scale = 7.0f;
    // The 1025th takes over the first, without its instance, cleared.
    EffectRecord* again = FX_AllocEffect();
    ASSERT_EQ(again, taken.front());
    EXPECT_EQ(g_liteLiveCount, live - 1);
    EXPECT_EQ(again->ownedInstance, nullptr);
    EXPECT_EQ(again->flags, 0u);
    EXPECT_EQ(again->scale, 1.0f);
    EXPECT_EQ(again->nextSlot, -1);
    EXPECT_EQ(m.oldestRecyclable, taken[1]);
    EXPECT_EQ(taken[1]->next, nullptr);
    // An immortal oldest record is never taken, however many are newer.
    taken[1]->flags |= FXR_IMMORTAL;
    EXPECT_EQ(FX_AllocEffect(), nullptr);
    // Killing the oldest makes its predecessor the oldest; the free list then
    // serves first.
    FX_KillEffect(taken[1]);
    EXPECT_EQ(m.oldestRecyclable, taken[2]);
    EXPECT_EQ(FX_AllocEffect(), taken[1]);
}

// Removing a light-weight instance that a record owns ends the record; the
// record must not remove the instance a second time from inside that removal
// (the free list would point at itself).
TEST_F(EffectManagerTest, RemovingAnOwnedInstanceEndsItsRecordAndFreesTheInstanceOnce) {
    EffectRecord* r = Recyclable();
    Instance* owned = LITE_Alloc();
    ASSERT_NE(owned, nullptr);
    const int32_t live = g_liteLiveCount;
    r->flags |= FXR_OWNS_INSTANCE;
    r->ownedInstance = owned;
    INSTANCE_RemoveLite(owned);
    EXPECT_EQ(g_liteLiveCount, live - 1);
    EXPECT_EQ(m.recyclableList.next, nullptr);
    EXPECT_EQ(m.freeList.next, r);
    Instance* first = LITE_Alloc();
    Instance* second = LITE_Alloc();
    EXPECT_EQ(first, owned);
    EXPECT_NE(second, first);
}

// A record spawning with ownership 3 lets go of the instance it owns, which
// stays where its physics body has carried it: at the body's position,
// turned as the body is, however long since the body was last followed.
TEST_F(EffectManagerTest, LettingGoOfAnOwnedInstancePlacesItAtItsBody) {
    PHYS_CreateGameWorld();
    RigidBody* body = PHYS_CreateBody(g_gameWorld);
    ASSERT_NE(body, nullptr);
    PHYS_SetBodyPosition(body, Vector(120.0f, -40.0f, 300.0f));
    // A quarter turn about z.
    PHYS_SetBodyQuaternion(body, Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    PHYS_DisableBody(body);  // asleep: the per-frame pass would skip it
    Instance* owned = LITE_Alloc();
    ASSERT_NE(owned, nullptr);
    owned->physicsBody = body;
    EffectRecord* r = Recyclable();
    r->flags |= FXR_OWNS_INSTANCE;
    r->ownedInstance = owned;
    r->spawnModes = 3 << 1;  // ownership 3 in the A fields; no object to spawn
    EXPECT_EQ(FX_SpawnEffectInstance(r, r->position, 0, 0), nullptr);
    EXPECT_FALSE(r->flags & FXR_OWNS_INSTANCE);
    EXPECT_EQ(r->ownedInstance, nullptr);
    EXPECT_NEAR(owned->position.x, 120.0f, 1e-4f);
    EXPECT_NEAR(owned->position.y, -40.0f, 1e-4f);
    EXPECT_NEAR(owned->position.z, 300.0f, 1e-4f);
    EXPECT_NEAR(owned->rotation.z, std::acos(-1.0f) / 2.0f, 1e-5f);
    owned->physicsBody = nullptr;
    INSTANCE_RemoveLite(owned);
    PHYS_DestroyGameWorld();
}

TEST_F(EffectManagerTest, KillingTheOnlyRecyclableRecordLeavesNoOldest) {
    EffectRecord* r = Recyclable();
    ASSERT_EQ(m.oldestRecyclable, r);
    FX_KillEffect(r);
    EXPECT_EQ(m.oldestRecyclable, nullptr);
    EXPECT_TRUE(Slots(m.recyclableList).empty());
    EXPECT_EQ(m.freeList.next, r);
}

TEST_F(EffectManagerTest, ATakenOverTrailRecordLeavesItsTrailsChain) {
    EffectEmitter* trail = FX_AllocEmitter(nullptr, 0);
    trail->kind = FXK_TRAIL;
    trail->remaining = -1;
    FX_AddPrimitive(trail);
    std::vector<EffectRecord*> taken;
    for (int32_t i = 0; i < kEffectPoolSize; ++i) taken.push_back(Recyclable());
    // The oldest two are the trail's chain: newest first.
    taken[1]->flags |= FXR_IN_TRAIL;
    taken[0]->flags |= FXR_IN_TRAIL;
    trail->lastTrail = taken[1];
    taken[1]->chainNext = taken[0];
    EXPECT_EQ(FX_AllocEffect(), taken[0]);
    EXPECT_EQ(trail->lastTrail, taken[1]);
    EXPECT_EQ(taken[1]->chainNext, nullptr);
}

TEST_F(EffectManagerTest, ASlotChainEndsEveryLinkUpToTheFirstWithoutACallback) {
    EffectRecord* r[4];
    for (EffectRecord*& each : r) {
        each = Recyclable();
        each->flags |= FXR_SLOT_CHAIN;
        each->lifetime = 50;
        m.slotCallbacks[each->slot] = FX_UpdateEffectRecord;
    }
    for (int i = 0; i < 3; ++i) r[i]->nextSlot = int16_t(r[i + 1]->slot);
    m.slotCallbacks[r[2]->slot] = nullptr;
    FX_ClearSlotChain(r[0]);
    EXPECT_EQ(r[1]->lifetime, 0);
    EXPECT_EQ(r[2]->lifetime, 50);  // no callback: the walk stops before it
    EXPECT_EQ(r[3]->lifetime, 50);
    EXPECT_EQ(r[0]->nextSlot, -1);
    EXPECT_EQ(r[1]->nextSlot, -1);
}

EffectRecord* g_victim;
int32_t g_calls;
void KillsTheVictim(EffectRecord*, int32_t, int32_t) {
    ++g_calls;
    if (g_victim) FX_KillEffect(g_victim);
    g_victim = nullptr;
}
void Counts(EffectRecord*, int32_t, int32_t) {
    ++g_calls;
}

TEST_F(EffectManagerTest, ACallbackThatKillsALaterRecordKeepsItFromRunning) {
    // Slots are run in order: the killer runs first, its victim not at all.
    EffectRecord* victim = Recyclable();  // slot 1023
    EffectRecord* killer = Recyclable();  // slot 1022
    m.slotCallbacks[killer->slot] = KillsTheVictim;
    m.slotCallbacks[victim->slot] = Counts;
    g_victim = victim;
    g_calls = 0;
    FX_Update();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(m.slotCallbacks[victim->slot], nullptr);
    EXPECT_EQ(Slots(m.recyclableList), std::vector<int32_t>{killer->slot});
}

int32_t g_framesOf[2];
void NotesFrames(EffectRecord* r, int32_t frames, int32_t) {
    g_framesOf[r->slot & 1] += frames;
}

TEST_F(EffectManagerTest, PhaseCountersStepOddSlotsOnAAndEvenSlotsHalfAFrameLater) {
    struct Case {
        int32_t units;  // frame time in 1/4096 frames
        int32_t updates;
        int32_t ticks;     // over all updates
        int32_t framesA;   // odd slots
        int32_t framesB;   // even slots
    };
    // A starts at 0, B at 2048 (half a frame ahead); ticks every 2048.
    const Case cases[] = {
        {4096, 3, 6, 3, 3},
        {2048, 3, 3, 1, 2},   // A: 2048, 4096 -> 1, 6144; B: 4096 -> 1, 6144, 8192 -> 2
        {1365, 6, 3, 1, 2},   // 8190 units: A 8190 -> 1; B 10238 -> 2; ticks 8190 / 2048 = 3
        {8192, 2, 8, 4, 4},
    };
    for (const Case& c : cases) {
        FX_Init();
        EffectRecord* odd = FX_AllocEffect();  // 1023
        EffectRecord* even = FX_AllocEffect();
        m.slotCallbacks[even->slot] = NotesFrames;
        m.slotCallbacks[odd->slot] = NotesFrames;
        g_framesOf[0] = g_framesOf[1] = 0;
        g_gameTracker.timeMult = c.units / 4096.0f;
        int32_t ticks = 0;
        for (int32_t u = 0; u < c.updates; ++u) {
            FX_Update();
            ticks += FX_GetFrameTicks();
        }
        EXPECT_EQ(ticks, c.ticks) << c.units;
        EXPECT_EQ(g_framesOf[1], c.framesA) << c.units;
        EXPECT_EQ(g_framesOf[0], c.framesB) << c.units;
    }
}

TEST_F(EffectManagerTest, SweepsPickTheirRecords) {
    Instance a{}, b{};
    EffectRecord* follows = Recyclable();
    follows->instance = &a;
    EffectRecord* trail = Recyclable();
    trail->instance = &a;
    trail->flags |= FXR_IN_TRAIL;  // never swept from the recyclable list
    EffectRecord* other = Recyclable();
    other->instance = &b;
    other->tag = 9;
    EffectRecord* lasting = FX_AllocEffect();
    FX_AddToList(&m.lastingList, lasting);
    lasting->drawFlags = kEffectMarkedDraw;
    FX_KillEffectsOfInstance(&a);
    EXPECT_EQ(Slots(m.recyclableList), (std::vector<int32_t>{other->slot, trail->slot}));
    FX_KillMarkedEffects();
    EXPECT_TRUE(Slots(m.lastingList).empty());
    FX_KillEffectsByTag(9);
    EXPECT_EQ(Slots(m.recyclableList), std::vector<int32_t>{trail->slot});
    b.flags |= INSTANCE_FLAG_DEAD;
    a.flags |= INSTANCE_FLAG_DEAD;
    FX_KillEffectsOfDeadInstances();  // the trail record stays
    EXPECT_EQ(Slots(m.recyclableList), std::vector<int32_t>{trail->slot});
}

}  // namespace
