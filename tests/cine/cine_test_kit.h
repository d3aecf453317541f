#pragma once
// Cinematics in tests: the system initialised afresh for each test, blocks
// the kit writes kept alive while their cinematics live, instances of the
// pool to bind, and fatal data errors caught as text.
#include <gtest/gtest.h>

#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "cine/cine_data.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/cine/cine_writer.h"
#include "world/game_tracker.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace cinetest {

// A loaded unit in slot 0, in static storage (its records hold 32-bit
// addresses): its settings list full-screen effects 3 and 4.
inline StreamUnitData s_unitData;
inline UnitRenderSettings s_settings;
inline UnitScreenEffect s_effects[2];

inline jmp_buf g_fatalReturn;
inline std::string g_fatalText;
inline void LeaveOnFatal(const char* text) {
    g_fatalText = text;
    longjmp(g_fatalReturn, 1);
}

class CineTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        QENCine_Shutdown();
        g_cineSettings = CineSettings{1, 0, 1};
        g_cineStreamState = CineStreamState{};
        QENCine_Init();
        g_camera.mode = 0;
        g_camera.modeStackTop = -1;
        g_camera.projectionDistance = 512.0f;
    }
    void TearDown() override {
        CINE_StopCurrentPlayback();
        QENCine_Shutdown();
        g_gameTracker.cinePlayback = nullptr;
        if (m_fakeUnit) g_streamUnits[0] = StreamUnit{};
    }

    void FakeUnit(int32_t id) {
        s_effects[0] = UnitScreenEffect{3, 0.0f, 0, {}};
        s_effects[1] = UnitScreenEffect{4, 0.0f, 0, {}};
        s_settings = UnitRenderSettings{};
        s_settings.effectCount = 2;
        s_settings.effects = s_effects;
        s_unitData = StreamUnitData{};
        s_unitData.unitId = id;
        s_unitData.settings = &s_settings;
        StreamUnit& slot = g_streamUnits[0];
        slot = StreamUnit{};
        slot.unitId = id;
        slot.state = UNITSTATE_LOADED;
        slot.data = &s_unitData;
        m_fakeUnit = true;
    }

    // Starts the cinematic as the blocking one and lets the player take it.
    CineInstance* Play(CineData* cine, bool loop = false) {
        CinePlayer* player = CINE_GetPlayer();
        player->StartBlocking(cine, loop, nullptr, 1, 0);
        player->Advance(0.0f);
        return player->current;
    }

    // A cinematic from the kit's block; the bytes live as long as the test.
    CineData* Load(const CineKitBlock& block) {
        m_blocks.push_back(std::make_unique<std::vector<uint8_t>>(CINEKIT_Block(block)));
        const std::vector<uint8_t>& b = *m_blocks.back();
        return CINE_CreateCineData(b.data(), b.size(), false);
    }

    // Reads the bytes as one block; the fatal text it ends with, "" when it
    // loads (or is refused quietly). The bytes are copied to a block of
    // their exact size so that a read past them is caught.
    std::string FatalText(const std::vector<uint8_t>& bytes) {
        m_exact.reset(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), m_exact.get());
        m_cine = new CineData;
        m_reader = std::make_unique<CineReader>(m_exact.get(), bytes.size());
        g_fatalText.clear();
        PC_SetFatalHook(LeaveOnFatal);
        if (setjmp(g_fatalReturn) == 0) LoadCineData(m_reader.get(), m_cine);
        PC_SetFatalHook(nullptr);
        delete m_cine;
        m_cine = nullptr;
        m_reader.reset();
        return g_fatalText;
    }

    // A bare instance born for an intro id, in unit 1.
    static Instance* Actor(int32_t introId, Vector position = Vector(0, 0, 0, 1)) {
        Instance* i = INSTANCE_Alloc();
        INSTANCE_InitFromObject(i, worldtest::BareObject(), 0, introId);
        i->scale = Vector(1, 1, 1, 0);
        i->unit = 1;
        i->unitId = 1;
        i->position = position;
        return i;
    }

    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_blocks;
    std::unique_ptr<uint8_t[]> m_exact;
    std::unique_ptr<CineReader> m_reader;
    CineData* m_cine = nullptr;
    bool m_fakeUnit = false;
};

}  // namespace cinetest
