// Effect primitives: the segment match, the insertion rule, ending at once
// or after a fade-out, and what the world shift moves.
#include "tests/fx/fx_test_kit.h"

#include "fx/kinds/emitter.h"

namespace {

using EffectPrimitiveTest = FxTest;

TEST(EffectSegmentMatch, PlainNumbersAllAndGroups) {
    struct Case {
        int32_t segment;
        uint16_t segmentId;
        bool matches;
    };
    // The two arguments are not interchangeable: the wanted segment 5 accepts an id of 0x2005,
    // because 0x2005 & 0xFFF is 5, while a wanted 0x2005 turns down the plain id 5. A wanted group
    // accepts 0x2007 too, although its low bits differ.
    const Case cases[] = {
        {-1, 5, true},        {-1, 0x2005, true},   {-1, 0x2007, true},    // -1: all
        {5, 5, true},         {5, 0x2005, true},    {5, 0x2007, false},    // low 12 bits
        {0x2005, 5, false},   {0x2005, 0x2005, true}, {0x2005, 0x2007, true},  // a group: its members
    };
    for (const Case& c : cases)
        EXPECT_EQ(FX_SegmentMatches(c.segment, c.segmentId), c.matches) << c.segment << " " << c.segmentId;
}

// Allocates an emitter without linking it. The kind and the remaining time are set here because
// FX_AddPrimitive picks the place in the list from both, so a test must not change them between
// this call and the insertion. A remaining time of -1 means untimed.
EffectEmitter* Emitter(uint8_t kind, int16_t remaining, Instance* instance = nullptr) {
    EffectEmitter* e = FX_AllocEmitter(instance, 0);
    e->kind = kind;
    e->remaining = remaining;
    e->callback = nullptr;
    return e;
}

// Copies the global list head first, so a test can compare the whole order at once. Dead
// primitives stay linked until FX_PurgeDeadPrimitives runs and would show up here as well.
std::vector<EffectPrimitive*> List() {
    std::vector<EffectPrimitive*> out;
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) out.push_back(p);
    return out;
}

TEST_F(EffectPrimitiveTest, UntimedPrimitivesGoBehindTheFirstOfTheirKindOrTheFirstTimedOne) {
    EffectEmitter* glow = Emitter(FXK_GLOW, -1);
    FX_AddPrimitive(glow);  // empty list: the head
    EffectEmitter* timed = Emitter(FXK_RING, 30);
    FX_AddPrimitive(timed);  // timed: always the head
    EXPECT_EQ(List(), (std::vector<EffectPrimitive*>{timed, glow}));
    EffectEmitter* light = Emitter(FXK_LIGHT, -1);
    FX_AddPrimitive(light);  // behind the timed ring, first on the list
    EXPECT_EQ(List(), (std::vector<EffectPrimitive*>{timed, light, glow}));
    // The search stops at whichever comes first, a timed primitive or one of the same kind. Here
    // the ring at the head ends it, so the new glow lands in front of the light and is not grouped
    // with the older glow.
    EffectEmitter* glow2 = Emitter(FXK_GLOW, -1);
    FX_AddPrimitive(glow2);  // the timed ring comes before the first glow
    EXPECT_EQ(List(), (std::vector<EffectPrimitive*>{timed, glow2, light, glow}));
}

TEST_F(EffectPrimitiveTest, EndingLetsEmittersRunOutKeepsRingsAndCountsEachDeathOnce) {
    Instance host{};
    // Untimed with a fade-out of 12: ending it swaps the -1 for 12 remaining frames, so it runs
    // out by itself and is not counted as dead yet.
    EffectEmitter* fading = Emitter(FXK_EMITTER, -1, &host);
    fading->fadeOut = 12;
    // It has 40 frames left but no fade-out set, so ending kills it at once; the remaining time
    // does not delay that.
    EffectEmitter* sudden = Emitter(FXK_EMITTER, 40, &host);
    EffectEmitter* ring = Emitter(FXK_RING, -1, &host);
    EffectEmitter* trail = Emitter(FXK_TRAIL, -1, &host);
    EffectEmitter* elsewhere = Emitter(FXK_EMITTER, -1);
    for (EffectEmitter* e : {fading, sudden, ring, trail, elsewhere}) FX_AddPrimitive(e);
    FX_EndInstanceEffects(&host, -1);
    EXPECT_FALSE(fading->Dead());
    EXPECT_EQ(fading->remaining, 12);
    EXPECT_TRUE(sudden->Dead());
    EXPECT_FALSE(ring->Dead());
    EXPECT_FALSE(trail->Dead());
    EXPECT_EQ(trail->remaining, 0);  // ends in its next update
    EXPECT_FALSE(elsewhere->Dead());
    EXPECT_EQ(g_deadPrimitiveCount, 1);
    // The emitter is already dead, so ending it again must leave the count at 1. The count has to
    // match the dead entries waiting for the purge, and a null primitive must be accepted without
    // changing it either.
    FX_EndPrimitive(sudden);
    FX_EndPrimitive(nullptr);
    EXPECT_EQ(g_deadPrimitiveCount, 1);
    // Killing also takes what ending had spared: the fading emitter, the ring and the trail. With
    // the sudden one counted before, that makes 1 + 3 = 4.
    FX_KillInstanceEffects(&host, -1);
    EXPECT_TRUE(ring->Dead());
    EXPECT_EQ(g_deadPrimitiveCount, 4);
    FX_PurgeDeadPrimitives();
    EXPECT_EQ(g_deadPrimitiveCount, 0);
    EXPECT_EQ(List(), std::vector<EffectPrimitive*>{elsewhere});
}

// An emitter whose host or target is another instance must end with that
// instance too, or it goes on reading the instance's reused slot.
TEST_F(EffectPrimitiveTest, EmittersEndWithTheInstancesTheyEmitFromOrAimAt) {
    Instance owner{}, host{}, target{};
    EffectEmitter* hosted = Emitter(FXK_EMITTER, -1, &owner);
    hosted->hostInstance = &host;
    EffectEmitter* aiming = Emitter(FXK_TRAIL, -1, &owner);
    aiming->targetInstance = &target;
    EffectEmitter* plain = Emitter(FXK_EMITTER, -1, &owner);
    for (EffectEmitter* e : {hosted, aiming, plain}) FX_AddPrimitive(e);

    FX_KillInstanceEffects(&target, 5);  // one segment only: the borrowed target is not that
    EXPECT_FALSE(aiming->Dead());
    FX_KillInstanceEffects(&target, -1);  // the instance goes
    EXPECT_TRUE(aiming->Dead());

    // The first call runs while every instance is still alive and must end nothing; only the dead
    // flag set on the host afterwards makes the second call take the hosted emitter. The plain one
    // stays because its owner is never flagged. The final count of 2 is the aiming and the hosted
    // emitter, once each.
    FX_KillPrimitivesOfDeadInstances();
    EXPECT_FALSE(hosted->Dead());
    host.flags |= INSTANCE_FLAG_DEAD;
    FX_KillPrimitivesOfDeadInstances();
    EXPECT_TRUE(hosted->Dead());
    EXPECT_FALSE(plain->Dead());
    EXPECT_EQ(g_deadPrimitiveCount, 2);
}

TEST_F(EffectPrimitiveTest, TheWorldShiftMovesRecordsQuadCornersAndAnchoredEmitters) {
    const Vector offset(100.0f, -50.0f, 10.0f);
    struct Case {
        const char* what;
        uint32_t flags;
        bool lasting;
        bool cornersMove;
    };
    // The position moves in all four cases, but stored corners move only for a quad on the lasting
    // list whose corners are not rebuilt at each draw. A corner at x = 5 then goes to 105.
    const Case cases[] = {
        {"decal on the lasting list", FXR_QUAD, true, true},
        {"built quad: its corners are made each draw", FXR_QUAD | FXR_BUILT_CORNERS, true, false},
        {"sprite", 0, true, false},
        {"recyclable quad", FXR_QUAD, false, false},
    };
    for (const Case& c : cases) {
        EffectRecord* r = FX_AllocEffect();
        r->flags = c.flags;
        r->position = Vector(1.0f, 2.0f, 3.0f, 0.5f);
        for (Vector& corner : r->corners) corner = Vector(5.0f, 5.0f, 5.0f);
        if (c.lasting)
            FX_AddToList(&m.lastingList, r);
        else
            FX_AddRecyclable(&m.recyclableList, r);
        FX_ShiftEffectLists(offset);
        EXPECT_EQ(r->position.x, 101.0f) << c.what;
        EXPECT_EQ(r->position.z, 13.0f) << c.what;
        EXPECT_EQ(r->position.w, 0.5f) << c.what;
        EXPECT_EQ(r->corners[3].x, c.cornersMove ? 105.0f : 5.0f) << c.what;
        // Frees the record before the next case, so that each shift meets just the one record
        // under test.
        FX_KillEffect(r);
    }
    EffectEmitter* anchored = Emitter(FXK_EMITTER, -1);
    anchored->emitSegment = kSegmentWorldAnchor;
    EffectEmitter* onSegment = Emitter(FXK_EMITTER, -1);
    onSegment->emitSegment = 3;
    FX_AddPrimitive(anchored);
    FX_AddPrimitive(onSegment);
    FX_ShiftEffectLists(offset);
    // The fixed position was never set and starts at 0, so the shift leaves exactly the offset's y
    // of -50. The emitter on segment 3 keeps its 0.
    EXPECT_EQ(anchored->fixedPosition.y, -50.0f);
    EXPECT_EQ(onSegment->fixedPosition.y, 0.0f);
}

// Spin fields from data: a base turn in 4096ths of a turn, spread by a
// random range. A range of -1 (an empty span) must not break the spread.
TEST_F(EffectPrimitiveTest, SpinFieldsSpreadByTheirRangeAndAnEmptyRangeAddsNothing) {
    struct Case {
        int16_t base, range, speedBase, speedRange;
        float spinLow, spinHigh, speedLow, speedHigh;
    };
    // The range is centred on the base: 1024 with a range of 8 gives 1020 to 1028, divided by
    // 4096. The start angle wraps into one turn, 5120 / 4096 = 1.25 becoming 0.25, but the speed
    // keeps its sign and size, so -4096 stays a full turn backwards.
    const Case cases[] = {
        {1024, 0, 2048, 0, 0.25f, 0.25f, 0.5f, 0.5f},
        {1024, -1, 2048, -1, 0.25f, 0.25f, 0.5f, 0.5f},
        {1024, 8, 2048, 8, 1020.0f / 4096, 1028.0f / 4096, 2044.0f / 4096, 2052.0f / 4096},
        {5120, 0, -4096, 0, 0.25f, 0.25f, -1.0f, -1.0f},  // a turn and a quarter wraps to a quarter
    };
    Matrix segments[2];
    segments[0].SetIdentity();
    segments[1].SetIdentity();
    for (const Case& c : cases) {
        Instance host{};
        // The host must count as drawn, or the emitter would emit nothing while the near-effects
        // mode is off.
        host.flags = INSTANCE_FLAG_DRAWN;
        host.matrices = segments;
        host.previousMatrices = segments;
        EffectEmitter* e = Emitter(FXK_EMITTER, -1, &host);
        e->emitSegment = kSegmentWorldAnchor;
        e->lifetime = 30;
        e->rate = 6.0f;
        e->flagsB = EMITB_SPIN_FIELDS;
        e->spinBase = c.base;
        e->spinRandom = c.range;
        e->spinSpeedBase = c.speedBase;
        e->spinSpeedRandom = c.speedRange;
        FX_AddPrimitive(e);
        FX_UpdateEmitter(e, &m);
        int spun = 0;
        // Both lists are searched, so the check does not depend on which one the emitter puts its
        // records on.
        for (const EffectRecordList* list : {&m.lastingList, &m.recyclableList})
            for (const EffectRecord* r = list->next; r; r = r->next) {
                if (!(r->flags & FXR_SPIN)) continue;
                ++spun;
                EXPECT_GE(r->spin[0], c.spinLow) << c.base << " " << c.range;
                EXPECT_LE(r->spin[0], c.spinHigh) << c.base << " " << c.range;
                EXPECT_GE(r->spin[1], c.speedLow) << c.speedBase << " " << c.speedRange;
                EXPECT_LE(r->spin[1], c.speedHigh) << c.speedBase << " " << c.speedRange;
            }
        // Without this the range checks would pass when nothing was emitted or no record had the
        // spin flag.
        EXPECT_GT(spun, 0) << c.base << " " << c.range;
        // The host is local to this pass of the loop and the emitter points at it, so records and
        // primitives are cleared before the next case begins.
        FX_ResetAll();
        FX_PurgeDeadPrimitives();
        FX_Init();
    }
}

// The game's near-effects mode lets a host that was not drawn this frame
// emit while it is within 15000 units of the camera, and lets a host with
// its second flag bit 1 emit without a distance of its own.
TEST_F(EffectPrimitiveTest, TheNearEffectsModeLetsUndrawnHostsNearTheCameraEmit) {
    struct Case {
        const char* what;
        bool drawn, undrawnFlag, nearMode, flag2;
        float distanceSq;
        bool emits;
    };
    // Distances are squared: 1e8 is 10000 units and 2.25e8 is exactly 15000, which still emits, so
    // the limit is inclusive. 15001 squared is about 30000 more, far above a float's step of 16 at
    // that size. The undrawn-host flag works at 100000 units without the mode.
    const Case cases[] = {
        {"drawn", true, false, false, false, 1e8f, true},
        {"not drawn", false, false, false, false, 1e8f, false},
        {"not drawn, near mode, 10000 away", false, false, true, false, 1e8f, true},
        {"not drawn, near mode, 15000 away", false, false, true, false, 2.25e8f, true},
        {"not drawn, near mode, 15001 away", false, false, true, false, 15001.0f * 15001.0f, false},
        {"not drawn, emitting undrawn", false, true, false, false, 1e10f, true},
        {"second flag bit 1", true, false, false, true, 1e8f, false},
        {"second flag bit 1, near mode", true, false, true, true, 1e8f, true},
    };
    Matrix segments[2];
    segments[0].SetIdentity();
    segments[1].SetIdentity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.nearEffects = c.nearMode ? 1 : 0;
        Instance host{};
        host.flags = c.drawn ? INSTANCE_FLAG_DRAWN : 0;
        host.flags2 = c.flag2 ? 0x2 : 0;
        host.cameraDistanceSq = c.distanceSq;
        host.matrices = host.previousMatrices = segments;
        EffectEmitter* e = Emitter(FXK_EMITTER, -1, &host);
        e->emitSegment = kSegmentWorldAnchor;
        e->lifetime = 30;
        e->rate = 6.0f;
        e->flagsB = c.undrawnFlag ? EMITB_UNDRAWN_HOST : 0;
        FX_AddPrimitive(e);
        FX_UpdateEmitter(e, &m);
        // Either list having a first record is enough, as only the emitter under test has run
        // since the lists were last cleared.
        const bool emitted = m.lastingList.next || m.recyclableList.next;
        EXPECT_EQ(emitted, c.emits);
        FX_ResetAll();
        FX_PurgeDeadPrimitives();
        FX_Init();
    }
    // The mode is a global that the last case leaves on, so it is put back for whatever test runs
    // next.
    g_gameTracker.nearEffects = 0;
}

TEST(EffectParticleSet, AddsWrapAndALifetimeBelowOneFadesAtOnce) {
    const int16_t drift[3] = {1, 2, 3};
    // Room for two points and a lifetime of 0. The fade step comes out at 255, the whole range of
    // an 8-bit channel, so a single step finishes the fade.
    ParticleSet* set = FX_CreateParticleSet(2, 0, 7, 0x80808080u, drift, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->fadeStep, 255);
    FX_AddParticle(set, Vector(10.0f, 0.0f, 0.0f), 14);
    FX_AddParticle(set, Vector(20.0f, 0.0f, 0.0f), 14);
    FX_AddParticle(set, Vector(30.0f, 0.0f, 0.0f), 14);  // over the first
    // The third add wraps to index 0 and replaces x = 10 with 30. The live count stays at the
    // capacity of 2, and the write index moves on to 1, the point that is now the oldest.
    EXPECT_EQ(set->liveCount, 2);
    EXPECT_EQ(set->points[0].x, 30);
    EXPECT_EQ(set->points[0].size, 7);
    EXPECT_EQ(set->writeIndex, 1);
    FX_FreeParticleSet(set);
}

}  // namespace
