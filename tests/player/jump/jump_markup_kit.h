#pragma once
// The heroine born with markup around her in the real markup manager, her
// reach record and the level's margins as a test sets them.
#include <cstring>
#include <vector>

#include "core/general_data.h"
#include "player/ledge_sweep.h"
#include "player/markup/markup_search.h"
#include "player/player_object.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/markup/markup.h"

namespace jumptest {

using markuptest::Records;
using namespace playertest;

constexpr uint32_t kLedge = 0x40000000;
constexpr uint32_t kBarBox = 0x40000;   // grabbed at a point, from inside its box straight up
constexpr uint32_t kPointBox = 0x20000000;
constexpr uint32_t kDefaultReachSlot = 1464;  // the reach record of a ledge
// The margins of a ledge (the default row), of a bar and of the other point kind.
constexpr uint32_t kLevelRows[] = {228, 264, 252};
constexpr float kGravity = -5.72443f;

// The flight every case launches: from the origin along −y (heading 0) at 10
// per frame, rising at 25. At t = 6 it is at y = −60, z = 150 − 2.862215·36
// = 46.96; its apex is at t = 4.367, z = 54.59.
constexpr float kHeightAtSix = 150.0f - 2.862215f * 36.0f;

struct Reach {
    float smallest = 0, reference = 0, apexMargin = 0;
    bool fixed = true;
    int16_t heightLow = -20, heightHigh = 20;
};

class LedgeSweepTest : public PlayerTest {
public:
    ~LedgeSweepTest() override {
        if (player && player->objectBlock) memcpy(player->objectBlock + kDefaultReachSlot, &savedSlot, 4);
        if (gPlayer) gPlayer->grabSearch = 0;
        gMarkupSearchHolder = InstanceRef{};
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        g_generalGameData = savedGeneral;
    }
    // Margins of every kind here: 30 below and above, a reach of 20 around.
    void Start(const Reach& r = {}) {
        Birth();
        holder = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));  // its frame is the world's
        memcpy(&savedSlot, player->objectBlock + kDefaultReachSlot, 4);
        savedGeneral = g_generalGameData;
        general.assign(kGeneralGameDataSize, 0);  // a whole record: fall damage reads its difficulty rows
        const float margins[3] = {30.0f, 30.0f, 20.0f};
        for (uint32_t row : kLevelRows) memcpy(general.data() + row, margins, sizeof margins);
        g_generalGameData = general.data();
        SetReach(r);
    }
    void SetReach(const Reach& r) {
        memset(reach, 0, sizeof reach);
        memcpy(reach + 40, &r.smallest, 4);
        memcpy(reach + 44, &r.reference, 4);
        memcpy(reach + 48, &r.apexMargin, 4);
        reach[53] = r.fixed ? 0x80 : 0;
        memcpy(reach + 56, &r.heightLow, 2);
        memcpy(reach + 62, &r.heightHigh, 2);
        const uint32_t address = uint32_t(uintptr_t(reach));
        memcpy(player->objectBlock + kDefaultReachSlot, &address, 4);
    }
    MarkupLink* AddLine(uint32_t flags, std::vector<Vector> points) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager, &records.Line(flags, std::move(points)), 1, kMarkupAllKinds, nullptr);
        return g_markupManager->usedList.previous;
    }
    MarkupLink* AddBox(uint32_t flags, const Vector& at, const int16_t (&offsets)[6]) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        boxes.push_back(MarkupRecord{});
        MarkupRecord& r = boxes.back();
        r.flags = flags;
        r.position[0] = at.x;
        r.position[1] = at.y;
        r.position[2] = at.z;
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(g_markupManager, &r, 1, kMarkupAllKinds, nullptr);
        return g_markupManager->usedList.previous;
    }
    static void Fill(LedgeSweepQuery* query, int16_t kind = 1) {
        LedgeSweepQuery& q = *query;
        q.start = Vector(0, 0, 0);
        q.launchVelocity = Vector(0, -10, 25);
        q.extraVelocity = Vector(0, 0, 0);
        q.gravity = kGravity;
        q.launchHeading = 0.0f;
        q.minimumTime = 0.0f;
        q.minimumDistance = 20.0f;
        q.coneAngle = 0.5f;
        q.jumpKind = kind;
    }

    Records records;
    std::vector<MarkupRecord> boxes = std::vector<MarkupRecord>();  // one link at a time holds one
    MarkupManager* made = nullptr;
    Instance* holder = nullptr;
    uint32_t savedSlot = 0;
    uint8_t* savedGeneral = nullptr;
    std::vector<uint8_t> general;
    alignas(16) uint8_t reach[72];
};

}  // namespace jumptest
