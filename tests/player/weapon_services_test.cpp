// What her hand-held weapon asks of her while it fires: the line it fires
// along (from her aim origin when its data says so), the correction onto her
// best target, and where her last bullet ended. The world has no floor or
// walls, so every bullet runs to the weapon's range, and where it ends shows
// the line it took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "objects/physob_queries.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/weapons/weapon.h"
#include "player/markup_slots.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/equipment_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

using namespace playertest;

constexpr int32_t kGun = 40, kOriginGun = 41, kPost = 42, kStatue = 43;
constexpr float kRange = 1000.0f;

// The statue's point id 2, 20 east, 30 south and 150 up of its root: its own
// code (the objects' query handler) answers where the point stands.
constexpr uint32_t kStatuePoint = 2;
ObjectDesc::Marker StatuePoint() {
    ObjectDesc::Marker m;
    m.point[0] = 20.0f;
    m.point[1] = -30.0f;
    m.point[2] = 150.0f;
    m.key = kStatuePoint;
    return m;
}

// A held enemy's extra part (2 unless a case says otherwise), whose point
// the statue's own code gives.
uint32_t s_heldPart = kStatuePoint;
uint64_t HeldPartQuery(Instance* instance, uint32_t code) {
    if (code == kQueryTargetSegment) return s_heldPart;
    return PHYSOB_DefaultQuery(instance, code);
}

// The last hit the statue was dealt, read as the catalogue reads it.
HitPayload s_hit;
int32_t s_hits = 0;
uint64_t RecordHit(Instance*, uint32_t code, uint32_t word) {
    if (const HitPayload* hit = MSG_Read<kMsgHit>(code, uintptr_t(word))) {
        s_hit = *hit;
        ++s_hits;
    }
    return 0;
}

float Length(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class WeaponServicesTest : public PlayerTest {
public:
    // Her, two guns of range 1000 (the second fires from her aim origin)
    // and a post kind offered to her category 0 (object flag 24).
    void Start() {
        EquipmentData gun = equiptest::Weapon(2, 0, 6);
        EquipmentData origin = gun;
        origin.weaponFlags = kWeaponFiresFromAimOrigin;
        ObjectDesc post = worldtest::Object("post", kPost);
        post.flags2 = 1u << 24;
        ObjectDesc statue = worldtest::Object("statue", kStatue);
        statue.markers = {StatuePoint()};
        kit.objects = {PLAYERKIT_Object("nyra", kNyra), PLAYERKIT_WeaponObject("gun", kGun, gun, kRange),
                       PLAYERKIT_WeaponObject("origin", kOriginGun, origin, kRange), post, statue};
        Open();
        postObject = Load(kPost);
        statueObject = Load(kStatue);
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
    }
    // A gun of hers, taken in hand at a point above her.
    Instance* Held(int32_t object) {
        Instance* gun = Born(Load(object), Vector(0.0f, 0.0f, 100.0f));
        MSG_Post<kMsgAttach>(gun, MSG_PushInstancePair(nullptr, 0, 0, player, 0));
        return gun;
    }
    // One trigger pull aimed at `aim`; answers where the bullet ended.
    Vector Fire(Instance* gun, const Vector& aim) {
        auto* record = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
        memset(static_cast<void*>(record), 0, sizeof *record);
        record->aim = aim;
        gPlayer->lastShotPoint = Vector(-1.0f, -1.0f, -1.0f);
        MSG_Post<kMsgItemUse>(gun, record);
        return gPlayer->lastShotPoint;
    }
    static Instance* Best() {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        const TargetCandidate* best = PLAYER_GetCategoryBestTarget(0);
        return best ? INSTANCE_RefGet(&best->instance) : nullptr;
    }

    // A statue standing at `at`, its matrices placed.
    Instance* Statue(const Vector& at) {
        Instance* statue = Born(statueObject, at);
        statue->queryHandler = PHYSOB_DefaultQuery;
        INSTANCE_UpdateAllMatrices(g_instanceActiveList);
        return statue;
    }

    ObjectData* postObject = nullptr;
    ObjectData* statueObject = nullptr;
};

// Without a target the bullet leaves the muzzle towards the aim and runs on
// to the range: from the gun's own place, or from her aim origin when the
// gun's data asks for it. Her last shot point is where it ended.
TEST_F(WeaponServicesTest, TheBulletRunsFromTheMuzzleOrHerAimOriginToTheRange) {
    Start();
    ASSERT_EQ(Best(), nullptr);
    gPlayer->weaponAimOrigin = Vector(0.0f, 200.0f, 500.0f);
    const Vector aim(0.0f, -300.0f, 500.0f);

    Instance* origin = Held(kOriginGun);
    // From (0, 200, 500) straight along -y: 1000 on is (0, -800, 500).
    const Vector end = Fire(origin, aim);
    EXPECT_NEAR(end.x, 0.0f, 0.01f);
    EXPECT_NEAR(end.y, -800.0f, 0.01f);
    EXPECT_NEAR(end.z, 500.0f, 0.01f);

    Instance* gun = Held(kGun);
    const Vector muzzle = gun->position;
    const Vector plain = Fire(gun, aim);
    const Vector run(plain.x - muzzle.x, plain.y - muzzle.y, plain.z - muzzle.z);
    const Vector toAim(aim.x - muzzle.x, aim.y - muzzle.y, aim.z - muzzle.z);
    EXPECT_NEAR(Length(run), kRange, 0.05f) << "from the gun itself, the whole range";
    // Along the aim: the run is the aim's direction stretched to the range.
    const float k = kRange / Length(toAim);
    EXPECT_NEAR(run.x, toAim.x * k, 0.05f);
    EXPECT_NEAR(run.y, toAim.y * k, 0.05f);
    EXPECT_NEAR(run.z, toAim.z * k, 0.05f);
}

// With a best target of category 0 the bullet goes where the target stood
// when the frame began (its point less its velocity), whatever the aim.
TEST_F(WeaponServicesTest, ABestTargetTakesTheBulletWhereItStoodAtTheFramesStart) {
    Start();
    Instance* post = Born(postObject, Vector(50.0f, -300.0f, 0.0f));
    post->queryHandler = PHYSOB_DefaultQuery;
    post->velocity = Vector(20.0f, 0.0f, 0.0f);
    ASSERT_EQ(Best(), post);
    g_gameTracker.timeMult = 1.5f;
    gPlayer->weaponAimOrigin = Vector(0.0f, 0.0f, 300.0f);
    Instance* origin = Held(kOriginGun);
    const Vector end = Fire(origin, Vector(0.0f, 500.0f, 900.0f));
    // Aimed at (50 - 20 x 1.5, -300, 0) = (20, -300, 0) from (0, 0, 300):
    // the direction (20, -300, -300) / 424.74, 1000 along it.
    const float n = std::sqrt(20.0f * 20.0f + 300.0f * 300.0f * 2.0f);
    EXPECT_NEAR(end.x, 20.0f / n * kRange, 0.05f);
    EXPECT_NEAR(end.y, -300.0f / n * kRange, 0.05f);
    EXPECT_NEAR(end.z, 300.0f - 300.0f / n * kRange, 0.05f);
    g_gameTracker.timeMult = 1.0f;
}

// While the slow-motion camera runs (control flag 29), the part her focus
// holds ends the bullet at its own point when it is the part she aims at;
// otherwise the bullet runs its line. The point is the one the held
// statue's own code answers for the part: (900, 900, 0) + (20, -30, 150).
TEST_F(WeaponServicesTest, TheHeldPartEndsTheBulletOnlyUnderFlag29AndWhenAimedAt) {
    const struct {
        bool flag29;
        int32_t aimedPart;
        bool onThePart;
    } cases[] = {{true, 2, true}, {false, 2, false}, {true, 3, false}};
    Start();
    Instance* held = Statue(Vector(900.0f, 900.0f, 0.0f));
    held->queryHandler = HeldPartQuery;
    gPlayer->weaponAimOrigin = Vector(0.0f, 0.0f, 300.0f);
    Instance* origin = Held(kOriginGun);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag 29 " << c.flag29 << ", aimed part " << c.aimedPart);
        INSTANCE_RefSet(&gPlayer->focus.target, held);
        PLAYER_SetManualTarget(held, nullptr, c.aimedPart);
        if (c.flag29)
            gPlayer->controlFlags |= PLAYERCTRL_29;
        else
            gPlayer->controlFlags &= ~PLAYERCTRL_29;
        testing::internal::CaptureStderr();
        const Vector traced = Fire(origin, Vector(0.0f, -500.0f, 300.0f));
        const std::string lines = testing::internal::GetCapturedStderr();
        // The traced line itself runs 1000 along -y either way.
        EXPECT_NEAR(traced.y, -1000.0f, 0.05f);
        const char* want =
            c.onThePart ? "shot missed, end (920.0, 870.0, 150.0)" : "shot missed, end (0.0, -1000.0, 300.0)";
        EXPECT_NE(lines.find(want), std::string::npos) << lines;
    }
    gPlayer->controlFlags &= ~PLAYERCTRL_29;
    PLAYER_ClearManualTarget();
}

// An object's aim point is the point its own code answers for the mode as
// point id; an id it does not carry, or no mode, gives its position plus
// its aim offset (none for a statue).
TEST_F(WeaponServicesTest, AnObjectsAimPointIsThePointItsOwnCodeAnswersForTheMode) {
    Start();
    Instance* statue = Statue(Vector(300.0f, -200.0f, 40.0f));
    const struct {
        int32_t mode;
        Vector expected;
    } cases[] = {{int32_t(kStatuePoint), Vector(320.0f, -230.0f, 190.0f)},
                 {7, Vector(300.0f, -200.0f, 40.0f)},
                 {-1, Vector(300.0f, -200.0f, 40.0f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Vector out(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(PLAYER_GetObjectTargetPoint(&out, statue, c.mode), &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-3f);
    }
}

// A blow on the target her focus holds strikes the point its own code
// answers for its extra part; a part it carries no point for strikes
// without a point.
TEST_F(WeaponServicesTest, ABlowOnTheLockedTargetStrikesItsPartsOwnPoint) {
    const struct {
        uint32_t part;
        bool hasPoint;
    } cases[] = {{kStatuePoint, true}, {9, false}};
    Start();
    Instance* gun = Held(kGun);
    Instance* held = Statue(Vector(900.0f, 900.0f, 0.0f));
    held->queryHandler = HeldPartQuery;
    held->messageHandler = RecordHit;
    INSTANCE_RefSet(&gPlayer->focus.target, held);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        s_heldPart = c.part;
        s_hits = 0;
        s_hit = HitPayload{};
        PLAYER_StrikeLockedTarget(reinterpret_cast<uintptr_t>(gun));
        ASSERT_EQ(s_hits, 1);
        EXPECT_EQ(s_hit.hasHitPoint, c.hasPoint ? 1 : 0);
        EXPECT_EQ(int32_t(s_hit.byteG), int32_t(c.part)) << "the part struck";
        if (c.hasPoint) {
            EXPECT_NEAR(s_hit.hitPoint.x, 920.0f, 1e-3f);
            EXPECT_NEAR(s_hit.hitPoint.y, 870.0f, 1e-3f);
            EXPECT_NEAR(s_hit.hitPoint.z, 150.0f, 1e-3f);
        }
    }
    s_heldPart = kStatuePoint;
    gPlayer->focus.target = InstanceRef{};
}

}  // namespace
