#pragma once
// A component chain to test with: a start unit where a master-system object
// is born and four component units, each with an entry and an exit portal,
// the player's and a checkpoint's intros and two keyed groups.
#include <vector>

#include "tests/world/instance/instance_test_kit.h"
#include "tools/units/chain_writer.h"
#include "world/units/component_units.h"

namespace chaintest {

using namespace worldtest;

constexpr int32_t kMaster = 60;
constexpr int32_t kCheckpoint = 61;
constexpr int32_t kPlayer = 62;
constexpr int32_t kStartUnit = 9;
inline const char* const kComponents[] = {"comp_a", "comp_b", "comp_c", "comp_d"};

// Component unit `index` has the id index + 1.
inline UnitDesc ComponentUnit(int32_t index) {
    UnitDesc u = Unit(kComponents[index], index + 1);
    u.signals = {Signal(1), Signal(2)};
    u.portals = {worldtest::Portal("comp_entry1", 0, 1, 0, {0.0f, 0.0f, 0.0f}), worldtest::Portal("comp_exit1", 0, 2, 0, {1000.0f, 0.0f, 0.0f})};
    u.intros = {{kCheckpoint, 20, {10.0f, 0.0f, 0.0f}, 0}, {kPlayer, 21, {30.0f, 0.0f, 0.0f}, 0}};
    u.groups = {{1, 0, {}, false, 5}, {2, 0, {}, false, 6}};
    u.objectIds = {kCheckpoint};
    return u;
}

// One sequence of the four components, each enabling group 5 and keeping
// intro 21 from being born.
inline ChainDesc Chain() {
    ChainDesc chain;
    chain.name = "Corridor";
    chain.sequences = {{"first", -1, {0, 1, 2, 3}}};
    for (const char* name : kComponents) chain.components.push_back({name, {5}, {}, {21}, {}});
    return chain;
}

class ChainTest : public instancetest::InstanceTest {
public:
    ChainTest() : chain(Chain()) {
        kit.objects = {Object("mastersystem", kMaster), Object("checkpoint", kCheckpoint), Object("player", kPlayer)};
        kit.objects[0].dataBlock = [this](SectionBuilder& b) { return CHAIN_Build(b, chain); };
        kit.units = {Unit("start", kStartUnit)};
        for (int32_t i = 0; i < 4; ++i) kit.units.push_back(ComponentUnit(i));
        kit.rows.push_back({"", {}});
        for (const char* name : kComponents) kit.rows.push_back({name, {}});
        for (int32_t row = 5; row < kStartUnit; ++row) kit.rows.push_back({"", {}});
        kit.rows.push_back({"start", {}});
    }
    ~ChainTest() override {
        if (master) INSTANCE_Remove(master, 0, 1);
        g_gameTracker.playerInstance = nullptr;
    }

    // Opens the world, loads the start unit and births the master system
    // there, with the player standing in the start unit.
    void Start() {
        Open();
        LoadStart("start");
        ObjectData* object = Load(kMaster);
        Load(kCheckpoint);
        g_gameTracker.playerObjectId = kPlayer;
        player = Bare(kStartUnit);
        g_gameTracker.playerInstance = player;
        master = INSTANCE_BirthObject(kStartUnit, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), nullptr, object, 0, 0);
        PumpUntilIdle();
    }
    void Walk(int32_t unitId) {
        INSTANCE_SetUnit(player, unitId);
        MASTERSYSTEM_Process(master, &g_gameTracker);
        PumpUntilIdle();
    }
    static StreamUnit* Named(const char* name) { return STREAM_FindUnitByName(name); }
    static std::vector<int16_t> Stack() {
        const ComponentChain* c = COMPONENT_GetChain();
        return std::vector<int16_t>(c->stack, c->stack + c->stackSize);
    }
    static StreamPortal& PortalOf(const char* unit, int32_t index) {
        return Named(unit)->data->geometry->portals[index];
    }

    ChainDesc chain;
    Instance* master = nullptr;
    Instance* player = nullptr;
};

}  // namespace chaintest
