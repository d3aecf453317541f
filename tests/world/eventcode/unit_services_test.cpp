// Level code's unit services: units loaded and kept by name and by the two
// name buffers, the player moved into a unit, names checked and cut, the
// component chain turned to a named sequence, and the same calls through the
// services table.
#include "world/eventcode/unit_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/chain_test_kit.h"

namespace {

using slotcall::InGameMemory;

using slotcall::Path;
using slotcall::SlotCaller;
using slotcall::Word;
using namespace worldtest;

// Loads, keeps, releases and enters units by name, then switches the component chain between
// sequences. Each UnitServicesTest opens a small kit of three units; loads stay in the loading
// state until PumpUntilIdle finishes them, so the checks made before and after that call cover
// different states. The outcome is read from the global slots, mostly through their state and keep
// bit. MasterSystemServicesTest does the same for a chain of two sequences and also watches its
// component stack. One test in each group repeats the flow through the services table.
constexpr int16_t kPlayerObject = 62;
constexpr int16_t kCrate = 63;

// A null slot counts as not kept, so the result of a search by name can be passed straight in.
bool Kept(const StreamUnit* slot) {
    return slot && (slot->flags & UNITFLAG_KEEP);
}

// Marks the loading and loaded slots only. Tests use it to set every keep bit first, so that a
// service which lets units go has something visible to clear.
void KeepEveryLiveUnit() {
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADING || slot.state == UNITSTATE_LOADED) slot.flags |= UNITFLAG_KEEP;
}

class UnitServicesTest : public WorldTest {
protected:
    UnitServicesTest() {
        kit.objects = {Object("player", kPlayerObject), Object("crate", kCrate)};
        kit.units = {Unit("alpha", 1), Unit("beta", 2), Unit("gamma", 3)};
        // The player's intro comes second, after a crate, so a search that stops at the first
        // intro would pick the wrong position. Gamma below has only crates, which makes it the
        // unit without a place for the player.
        kit.units[1].intros = {{kCrate, 10, {1.0f, 2.0f, 3.0f}, 0}, {kPlayerObject, 11, {40.0f, 50.0f, 60.0f}, 0}};
        kit.units[2].intros = {{kCrate, 20, {0.0f, 0.0f, 0.0f}, 0}, {kCrate, 21, {5.0f, 0.0f, 0.0f}, 0}};
        kit.rows = {{"", {}}, {"alpha", {}}, {"beta", {}}, {"gamma", {}}};
        g_gameTracker.playerObjectId = kPlayerObject;
    }
    // The tracker is global and outlives the test, so its player pointer is cleared before the
    // base fixture is torn down.
    ~UnitServicesTest() override { g_gameTracker.playerInstance = nullptr; }
};

TEST_F(UnitServicesTest, RequestingAUnitThatIsLoadingStartsNoSecondLoad) {
    Open();
    // A request answers in four ways: the low 32 bits of the slot's address when it starts a load,
    // 1 while the unit is still loading, 2 once it is loaded, and 0 when nothing could be started.
    // Names match regardless of case.
    const int32_t first = EVENT_RequestUnit(InGameMemory("Beta"));
    StreamUnit* beta = STREAM_FindUnitByName("beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(uint32_t(first), Word(beta));
    EXPECT_EQ(beta->state, UNITSTATE_LOADING);
    EXPECT_TRUE(Kept(beta));
    EXPECT_EQ(EVENT_RequestUnit(InGameMemory("BETA")), 1);
    EXPECT_EQ(LiveSlots(), 1);
    EXPECT_FALSE(EVENT_IsUnitLoaded(InGameMemory("beta")));
    // A unit that is still loading cannot be entered, so the move answers -2, but the slot of the
    // named unit keeps its bit.
    EXPECT_EQ(EVENT_MovePlayerToUnit(InGameMemory("beta")), -2);
    EXPECT_TRUE(Kept(beta));

    PumpUntilIdle();
    EXPECT_EQ(EVENT_RequestUnit(InGameMemory("beta")), 2);
    EXPECT_TRUE(EVENT_IsUnitLoaded(InGameMemory("beta")));
    EXPECT_EQ(beta->unitId, 2);
    // The keep bit is the bit that keeps component units: a kept unit is
    // not dumped when it was not needed in a pass, a released one is.
    g_gameTracker.drawCount = 5;
    STREAM_DumpStaleUnits();
    EXPECT_EQ(beta->state, UNITSTATE_LOADED);
    EVENT_ReleaseUnit(InGameMemory("Beta"));
    EXPECT_FALSE(Kept(beta));
    // Nothing but the keep bit has changed since the previous dump, so the bit alone decides that
    // the unit goes this time.
    STREAM_DumpStaleUnits();
    EXPECT_EQ(beta->state, UNITSTATE_DUMPED);
    EXPECT_FALSE(EVENT_IsUnitLoaded(InGameMemory("beta")));
    EXPECT_FALSE(EVENT_IsUnitLoaded(InGameMemory("nowhere")));
    EVENT_ReleaseUnit(InGameMemory("nowhere"));
}

TEST_F(UnitServicesTest, TheNameBuffersLoadAndKeepTheirUnits) {
    Open();
    EVENT_SetFirstUnitName(InGameMemory("alpha"));
    EVENT_SetSecondUnitName(InGameMemory("gamma"));
    EVENT_KeepFirstUnit();  // no slot holds it yet
    // Keeping only marks a slot that already holds the unit; it does not start a load.
    EXPECT_EQ(LiveSlots(), 0);

    StreamUnit* alpha = EVENT_LoadFirstUnit();
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->name, "alpha");
    EXPECT_EQ(alpha->state, UNITSTATE_LOADING);
    // The unit id stays -1 until the data has arrived. The flags are 0 because a plain load does
    // not set the keep bit, unlike a request.
    EXPECT_EQ(alpha->unitId, -1);
    EXPECT_EQ(alpha->flags, 0);
    EVENT_KeepFirstUnit();
    EXPECT_TRUE(Kept(alpha));
    StreamUnit* gamma = EVENT_LoadSecondUnit();
    ASSERT_NE(gamma, nullptr);
    EXPECT_STREQ(gamma->name, "gamma");
    PumpUntilIdle();
    EVENT_KeepSecondUnit();
    EXPECT_TRUE(Kept(gamma));
    EVENT_ReleaseFirstUnit();
    EXPECT_FALSE(Kept(alpha));
    EXPECT_TRUE(Kept(gamma));
    EVENT_ReleaseSecondUnit();
    EXPECT_FALSE(Kept(gamma));

    // A unit is loaded by name without looking for it: a second slot.
    StreamUnit* again = EVENT_LoadUnit(InGameMemory("alpha"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, alpha);
    // Three slots are live: alpha twice and gamma once.
    EXPECT_EQ(LiveSlots(), 3);
    PumpUntilIdle();
}

TEST_F(UnitServicesTest, WithEverySlotBusyNothingIsLoaded) {
    Open();
    // With the free slots taken, each way of loading has to report failure in its own form: null
    // from the two loads, 0 from the request.
    const std::vector<StreamUnit*> taken = TakeFreeSlots();
    testing::internal::CaptureStderr();
    EXPECT_EQ(EVENT_LoadUnit(InGameMemory("alpha")), nullptr);
    EXPECT_EQ(EVENT_RequestUnit(InGameMemory("beta")), 0);
    EVENT_SetFirstUnitName(InGameMemory("gamma"));
    EXPECT_EQ(EVENT_LoadFirstUnit(), nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("no free unit slot for alpha"), std::string::npos) << warnings;
    GiveBackSlots(taken);
    // Once the borrowed slots are back, none may be live, so the refused loads left no slot half
    // filled.
    EXPECT_EQ(LiveSlots(), 0);
}

TEST_F(UnitServicesTest, MovingThePlayerLetsTheOtherUnitsGo) {
    Open();
    LoadStart("alpha");
    EVENT_RequestUnit(InGameMemory("beta"));
    EVENT_RequestUnit(InGameMemory("gamma"));
    PumpUntilIdle();
    // The player starts in unit 1 at a position that no intro uses, so both a wrong move and a
    // missing one can be seen.
    Instance* player = Bare(1, Vector(7.0f, 8.0f, 9.0f));
    g_gameTracker.playerInstance = player;
    const StreamUnit* beta = STREAM_FindUnitByName("beta");
    const StreamUnit* gamma = STREAM_FindUnitByName("gamma");
    // Taken from the loaded data: entry 1 is the player's intro, behind the crate.
    const Vector playerIntro = beta->data->intros[1].position;

    struct Case {
        const char* what;
        const char* name;
        int32_t result;
        const StreamUnit* keeps;  // the one slot left with its keep bit
        Vector position;
        int32_t unitId;
    };
    // The cases share one player, so their order matters. The first two must leave it where it
    // stands, and beta, which moves it into unit 2, comes last. Gamma still answers 2 although the
    // player stays put: the result reports that the unit is loaded, not that the player was moved.
    const Case cases[] = {
        {"a loaded unit without the player's intro", "gamma", 2, gamma, Vector(7.0f, 8.0f, 9.0f), 1},
        {"a unit no slot holds", "delta", -2, nullptr, Vector(7.0f, 8.0f, 9.0f), 1},
        {"a loaded unit with the player's intro", "Beta", 2, beta, playerIntro, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears keep bits, so they are all set again before the next one.
        KeepEveryLiveUnit();
        EXPECT_EQ(EVENT_MovePlayerToUnit(InGameMemory(c.name)), c.result);
        // Compares every slot, not just the named one. For the unknown unit the expected slot is
        // null, which no slot's address equals, so all of them must have been let go.
        for (const StreamUnit& slot : g_streamUnits) EXPECT_EQ(Kept(&slot), &slot == c.keeps) << slot.name;
        EXPECT_EQ(player->position.x, c.position.x);
        EXPECT_EQ(player->position.y, c.position.y);
        EXPECT_EQ(player->position.z, c.position.z);
        EXPECT_EQ(player->unitId, c.unitId);
    }
}

TEST_F(UnitServicesTest, NamesFromLevelCodeAreCheckedAndCut) {
    Open();
    const std::string longName(70, 'x');
    const char* longText = InGameMemory(longName.c_str());
    // An address 39 bits wide, where the test has placed nothing. The services must refuse it
    // without reading from it.
    char* high = reinterpret_cast<char*>(uintptr_t(0x7FFFFFFF00ull));
    testing::internal::CaptureStderr();
    EVENT_SetFirstUnitName(longText);
    // Of the 70 characters 63 remain, as the warning below says, with the last byte of the buffer
    // left for the terminator.
    EXPECT_EQ(std::string(EVENT_GetUnitNameBuffer(0)), longName.substr(0, kUnitNameBufferSize - 1));
    EVENT_SetFirstUnitName(high);
    EVENT_SetSecondUnitName(nullptr);
    // Neither the bad address nor the null touches the first buffer, which still holds the cut
    // name.
    EXPECT_EQ(std::string(EVENT_GetUnitNameBuffer(0)), longName.substr(0, kUnitNameBufferSize - 1));
    EXPECT_EQ(EVENT_LoadUnit(high), nullptr);
    EXPECT_EQ(EVENT_RequestUnit(nullptr), 0);
    EXPECT_FALSE(EVENT_IsUnitLoaded(high));
    LoadStart("alpha");
    KeepEveryLiveUnit();
    EXPECT_EQ(EVENT_MovePlayerToUnit(high), -2);
    // A bad address is refused before any unit is let go. A readable name that no slot holds also
    // answers -2, but it does clear the keep bits.
    EXPECT_TRUE(Kept(STREAM_FindUnitByName("alpha")));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LiveSlots(), 1);
    EXPECT_NE(warnings.find("WARNING: EVENT_SetFirstUnitName was handed the name \"xxx"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("longer than 63 characters; it is cut"), std::string::npos) << warnings;
    for (const char* service :
         {"EVENT_SetFirstUnitName", "EVENT_LoadUnit", "EVENT_IsUnitLoaded", "EVENT_MovePlayerToUnit"})
        EXPECT_NE(warnings.find(std::string("WARNING: ") + service + " was handed a text at"), std::string::npos)
            << service << "\n"
            << warnings;
    // Null is no name: refused without a word.
    EXPECT_EQ(warnings.find("EVENT_SetSecondUnitName"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("EVENT_RequestUnit"), std::string::npos) << warnings;
}

TEST_F(UnitServicesTest, TheFileSystemIsBusyWhileAUnitLoads) {
    Open();
    EXPECT_FALSE(EVENT_IsFileSystemBusy());
    EVENT_LoadUnit(InGameMemory("alpha"));
    // The load has only been started here. It stays open until the pump runs, which is the window
    // this check needs.
    EXPECT_TRUE(EVENT_IsFileSystemBusy());
    PumpUntilIdle();
    EXPECT_FALSE(EVENT_IsFileSystemBusy());
}

TEST_F(UnitServicesTest, LevelCodeGetsTheSameAnswersThroughTheTable) {
    SlotCaller call(Path::Module);
    const char* beta = InGameMemory("beta");
    // Written in capitals to show that the buffer stores the name as given, while the search for
    // the unit ignores case.
    const char* gamma = InGameMemory("GAMMA");
    const char* alpha = InGameMemory("alpha");
    Open();
    LoadStart("alpha");
    const int32_t requested = call(214, EVENT_RequestUnit, beta);
    EXPECT_EQ(uint32_t(requested), Word(STREAM_FindUnitByName("beta")));
    EXPECT_EQ(call(214, EVENT_RequestUnit, beta), 1);
    EXPECT_TRUE(call(200, EVENT_IsFileSystemBusy));
    EXPECT_FALSE(call(216, EVENT_IsUnitLoaded, beta));
    call(207, EVENT_SetSecondUnitName, gamma);
    EXPECT_STREQ(EVENT_GetUnitNameBuffer(1), "GAMMA");
    const StreamUnit* gammaSlot = call(209, EVENT_LoadSecondUnit);
    EXPECT_EQ(gammaSlot, STREAM_FindUnitByName("gamma"));
    call(212, EVENT_KeepSecondUnit);
    EXPECT_TRUE(Kept(STREAM_FindUnitByName("gamma")));
    call(213, EVENT_ReleaseSecondUnit);
    EXPECT_FALSE(Kept(STREAM_FindUnitByName("gamma")));
    PumpUntilIdle();
    EXPECT_TRUE(call(216, EVENT_IsUnitLoaded, beta));
    EXPECT_FALSE(call(200, EVENT_IsFileSystemBusy));
    call(215, EVENT_ReleaseUnit, beta);
    EXPECT_FALSE(Kept(STREAM_FindUnitByName("beta")));

    call(206, EVENT_SetFirstUnitName, alpha);
    call(210, EVENT_KeepFirstUnit);
    EXPECT_TRUE(Kept(STREAM_FindUnitByName("alpha")));
    call(211, EVENT_ReleaseFirstUnit);
    EXPECT_FALSE(Kept(STREAM_FindUnitByName("alpha")));
    Instance* player = Bare(1);
    g_gameTracker.playerInstance = player;
    EXPECT_EQ(call(217, EVENT_MovePlayerToUnit, gamma), 2);
    // Gamma, entered just before, has no intro for the player; beta has one, so this is the call
    // that sets the player's unit to 2.
    EXPECT_EQ(call(217, EVENT_MovePlayerToUnit, beta), 2);
    EXPECT_EQ(player->unitId, 2);
    EXPECT_EQ(call(217, EVENT_MovePlayerToUnit, InGameMemory("delta")), -2);
    const StreamUnit* loading = call(204, EVENT_LoadUnit, alpha);
    EXPECT_NE(loading, nullptr);
    // Unit id 1 still finds the first alpha, because the new slot has no id until its load
    // completes.
    EXPECT_NE(loading, STREAM_FindUnit(1));
    call(208, EVENT_LoadFirstUnit);
    PumpUntilIdle();
    // Alpha holds three slots, from the start, the load by name and the load through the first
    // buffer. Beta and gamma hold one each, which makes five.
    EXPECT_EQ(LiveSlots(), 5);
}

// --- The component chain's sequences ------------------------------------------------------

// Two sequences of two components each.
class MasterSystemServicesTest : public chaintest::ChainTest {
protected:
    MasterSystemServicesTest() {
        chain.name = "Halls";
        chain.sequences = {{"first", -1, {0, 1}}, {"second", -1, {2, 3}}};
    }
};

// Opened without starting the chain, so selecting must do nothing and both questions must answer
// no, even for a valid sequence name.
TEST_F(MasterSystemServicesTest, WithoutAChainNothingIsSelected) {
    Open();
    LoadStart("start");
    EVENT_SelectMasterSystemEntry(InGameMemory("second"));
    EXPECT_FALSE(EVENT_IsMasterSystemTarget(InGameMemory("first")));
    EXPECT_FALSE(EVENT_IsMasterSystemCurrent(InGameMemory("first")));
}

// Selecting a sequence lets go the units kept ahead for the chain (a unit
// still loading at once), forgets as many stacked components, and pushes the
// sequence's first component to be streamed next.
TEST_F(MasterSystemServicesTest, SelectingASequenceLetsTheKeptUnitsGo) {
    Start();
    EXPECT_TRUE(EVENT_IsMasterSystemTarget(InGameMemory("FIRST")));
    EXPECT_FALSE(EVENT_IsMasterSystemTarget(InGameMemory("second")));
    // The current entry is the sequence, not the component being streamed.
    EXPECT_TRUE(EVENT_IsMasterSystemCurrent(InGameMemory("First")));
    EXPECT_FALSE(EVENT_IsMasterSystemCurrent(InGameMemory("comp_b")));
    ASSERT_EQ(Stack(), (std::vector<int16_t>{0, 1}));

    StreamUnit* b = STREAM_FindUnitByName("comp_b");
    ASSERT_NE(b, nullptr);
    b->flags |= UNITFLAG_KEEP;
    // Requested but not pumped, so the chain has one loaded unit and one loading unit kept ahead
    // when the sequence changes.
    EVENT_RequestUnit(InGameMemory("comp_c"));
    StreamUnit* c = STREAM_FindUnitByName("comp_c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->state, UNITSTATE_LOADING);
    StreamUnit* start = STREAM_FindUnitByName("start");
    ASSERT_TRUE(Kept(start));  // the current unit

    EVENT_SelectMasterSystemEntry(InGameMemory("Second"));
    // The loading unit's slot is freed at once, while the loaded one only loses its keep bit and
    // stays in memory. The current unit is exempt.
    EXPECT_EQ(c->state, UNITSTATE_FREE);
    EXPECT_FALSE(Kept(b));
    EXPECT_TRUE(Kept(start));
    // Two units were let go, so two entries leave the stack {0, 1}, and then component 2, the
    // first of the new sequence, is pushed.
    EXPECT_EQ(Stack(), (std::vector<int16_t>{2}));
    const ComponentChain* chainState = COMPONENT_GetChain();
    EXPECT_EQ(chainState->sequence, 1);
    EXPECT_EQ(chainState->position, 0);
    EXPECT_EQ(chainState->previousSequence, 0);
    // The sequence that was left is recorded twice, in the chain's state and in the entry of the
    // sequence just entered.
    EXPECT_EQ(chainState->data->sequences[1].previous, 0);
    EXPECT_TRUE(EVENT_IsMasterSystemTarget(InGameMemory("second")));
    EXPECT_TRUE(EVENT_IsMasterSystemCurrent(InGameMemory("SECOND")));
    EXPECT_FALSE(EVENT_IsMasterSystemCurrent(InGameMemory("first")));

    // An unknown name still lets the kept units go, and changes no sequence.
    b->flags |= UNITFLAG_KEEP;
    EVENT_SelectMasterSystemEntry(InGameMemory("nowhere"));
    EXPECT_FALSE(Kept(b));
    // Letting b go removes one entry, which empties the stack {2}. An unknown name has no first
    // component to push in its place.
    EXPECT_TRUE(Stack().empty());
    EXPECT_TRUE(EVENT_IsMasterSystemTarget(InGameMemory("second")));
}

TEST_F(MasterSystemServicesTest, LevelCodeSelectsTheSameThroughTheTable) {
    SlotCaller call(Path::Module);
    const char* second = InGameMemory("second");
    const char* first = InGameMemory("first");
    Start();
    EXPECT_TRUE(call(340, EVENT_IsMasterSystemTarget, first));
    EXPECT_TRUE(call(341, EVENT_IsMasterSystemCurrent, first));
    call(339, EVENT_SelectMasterSystemEntry, second);
    EXPECT_FALSE(call(340, EVENT_IsMasterSystemTarget, first));
    EXPECT_TRUE(call(340, EVENT_IsMasterSystemTarget, second));
    EXPECT_TRUE(call(341, EVENT_IsMasterSystemCurrent, second));
    // No unit was kept ahead here, so nothing is removed and component 2 goes on top of {0, 1}.
    // The direct test ends with {2} only because it kept two units first.
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2}));
}

}  // namespace
