#pragma once
// A fresh effects manager for each test, the frame factor at 1, and nothing
// left behind (records, primitives, light-weight instances).
#include <gtest/gtest.h>

#include <vector>

#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/record_update.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"

// A line probe that answers from a script: each call takes the next answer
// (a miss when the script has run out) and is kept.
struct ScriptedProbe {
    struct Answer {
        bool hit;
        Vector point;
        Vector normal;
        uint8_t material = 0;
        uint8_t surfaceFlags = 0;
    };
    static inline std::vector<Answer> answers;
    static inline std::vector<ProbeResult> calls;
    static void Probe(uint32_t, ProbeResult* probe, Instance*) {
        calls.push_back(*probe);
        if (answers.empty()) {
            probe->kind = 0;
            return;
        }
        const Answer a = answers.front();
        answers.erase(answers.begin());
        probe->kind = a.hit ? kProbeHitTerrain : 0;
        if (a.hit) {
            probe->end = a.point;
            probe->normal = a.normal;
            probe->material = a.material;
            probe->surfaceFlags = a.surfaceFlags;
        }
    }
};

class FxTest : public testing::Test {
protected:
    void SetUp() override {
        g_gameTracker.timeMult = 1.0f;
        LITE_InitPool();
        FX_Init();
        ScriptedProbe::answers.clear();
        ScriptedProbe::calls.clear();
        g_effectLineProbe = ScriptedProbe::Probe;
    }
    void TearDown() override {
        FX_ResetAll();
        FX_PurgeDeadPrimitives();
        g_effectLineProbe = PHYS_LineProbe;
    }
    EffectManager& m = g_effectManager;

    // Records on a list, front to back, as slot numbers.
    static std::vector<int32_t> Slots(const EffectRecordList& list) {
        std::vector<int32_t> out;
        for (const EffectRecord* r = list.next; r; r = r->next) out.push_back(r->slot);
        return out;
    }
    EffectRecord* Recyclable() {
        EffectRecord* r = FX_AllocEffect();
        if (r) FX_AddRecyclable(&m.recyclableList, r);
        return r;
    }
};
