#pragma once
// Units with markers and attack waves, built with the data kit and loaded
// side by side (without portals, so neither moves); members are instances
// of a loaded object whose messages the test hears.
#include <gtest/gtest.h>

#include <vector>

#include "core/game_variables.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/markers/attack_waves.h"
#include "world/markers/unit_markers.h"
#include "world/save/saved_memory.h"

namespace wavetest {

struct Heard {
    Instance* to;
    uint32_t code;
    uint32_t payload;
};
inline std::vector<Heard> s_heard;

inline uint64_t Listen(Instance* self, uint32_t code, uint32_t payload) {
    s_heard.push_back({self, code, payload});
    return 0;
}

// The codes an instance heard, in order.
inline std::vector<uint32_t> CodesHeardBy(const Instance* instance) {
    std::vector<uint32_t> codes;
    for (const Heard& h : s_heard)
        if (h.to == instance) codes.push_back(h.code);
    return codes;
}

inline UnitMarkerDesc Marker(uint16_t id, UnitPoint at) {
    UnitMarkerDesc m;
    m.id = id;
    m.position = at;
    return m;
}

inline UnitSpawnTypeDesc SpawnType(int16_t objectId, std::vector<uint16_t> markers, uint16_t firstDelay = 0,
                                   uint16_t laterDelay = 0) {
    UnitSpawnTypeDesc t;
    t.objectId = objectId;
    t.markers = std::move(markers);
    t.firstDelay = firstDelay;
    t.laterDelay = laterDelay;
    return t;
}

inline UnitWaveDesc Wave(uint16_t id, uint8_t total, uint8_t slots, std::vector<UnitSpawnTypeDesc> types = {}) {
    UnitWaveDesc w;
    w.id = id;
    w.total = total;
    w.slots = slots;
    w.types = std::move(types);
    return w;
}

constexpr int32_t kEnemy = 40;
constexpr int32_t kUnloaded = 41;

class WaveTest : public instancetest::InstanceTest {
public:
    WaveTest() {
        kit.objects = {worldtest::Object("grunt", kEnemy), worldtest::Object("absent", kUnloaded)};
        s_heard.clear();
        SAVE_InitSavedMemory();
    }
    ~WaveTest() override { g_gameTracker.playerInstance = nullptr; }

    // Packs the units and loads them in order; the first is the current one.
    void LoadUnits(const std::vector<UnitDesc>& units) {
        for (const UnitDesc& u : units) kit.units.push_back(u);
        Open();
        grunt = Load(kEnemy);
        for (size_t i = 0; i < units.size(); ++i) {
            if (i == 0)
                LoadStart(units[i].name.c_str());
            else
                STREAM_RequestUnit(units[i].name.c_str());
            PumpUntilIdle();
        }
    }

    static StreamUnitData* Data(int32_t unitId) { return STREAM_GetUnitData(unitId); }
    static AttackWave* WaveOf(int32_t unitId, int32_t waveId) { return ATTACKWAVE_Find(Data(unitId), waveId); }

    // A listening member born by code in the unit.
    Instance* Member(int32_t unitId, Vector at = Vector(0.0f, 0.0f, 0.0f)) {
        Instance* m = INSTANCE_BirthObject(unitId, at, Vector(0.0f, 0.0f, 0.0f), nullptr, grunt, 0, 0);
        m->messageHandler = Listen;
        return m;
    }
    static void Seat(AttackWave* wave, uint32_t slot, const Instance* member, uint32_t spawned = 1) {
        WAVE_Members(wave)[slot] = {member->introId, 0.0f, spawned};
    }

    ObjectData* grunt = nullptr;
};

}  // namespace wavetest
