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

namespace cinetest {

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
};

}  // namespace cinetest
