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
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/equipment_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

constexpr int32_t kGun = 40, kOriginGun = 41, kPost = 42;
constexpr float kRange = 1000.0f;

// A held enemy's part 2, at a point of its own.
Vector s_partPoint(120.0f, -400.0f, 150.0f);
uint64_t HeldPartQuery(Instance* instance, uint32_t code) {
    if (code == 342) return 2;
    if (code == 215) return INSTANCE_GetQueryData() == 2 ? uint32_t(uintptr_t(&s_partPoint)) : 0;
    return PHYSOB_DefaultQuery(instance, code);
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
        kit.objects = {PLAYERKIT_Object("nyra", kNyra), PLAYERKIT_WeaponObject("gun", kGun, gun, kRange),
                       PLAYERKIT_WeaponObject("origin", kOriginGun, origin, kRange), post};
        Open();
        postObject = Load(kPost);
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
    }
    // A gun of hers, taken in hand at a point above her.
    Instance* Held(int32_t object) {
        Instance* gun = Born(Load(object), Vector(0.0f, 0.0f, 100.0f));
        auto* words = static_cast<uint32_t*>(MSG_Alloc(20));
        memset(words, 0, 20);
        words[4] = MSG_Word(player);
        INSTANCE_Post(gun, kMsgAttach.code, MSG_Word(words));
        return gun;
    }
    // One trigger pull aimed at `aim`; answers where the bullet ended.
    Vector Fire(Instance* gun, const Vector& aim) {
        auto* record = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
        memset(static_cast<void*>(record), 0, sizeof *record);
        record->aim = aim;
        gPlayer->lastShotPoint = Vector(-1.0f, -1.0f, -1.0f);
        INSTANCE_Post(gun, kMsgItemUse.code, MSG_Word(record));
        return gPlayer->lastShotPoint;
    }
    static Instance* Best() {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        const TargetCandidate* best = PLAYER_GetCategoryBestTarget(0);
        return best ? INSTANCE_RefGet(&best->instance) : nullptr;
    }

    ObjectData* postObject = nullptr;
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
// otherwise the bullet runs its line.
TEST_F(WeaponServicesTest, TheHeldPartEndsTheBulletOnlyUnderFlag29AndWhenAimedAt) {
    const struct {
        bool flag29;
        int32_t aimedPart;
        bool onThePart;
    } cases[] = {{true, 2, true}, {false, 2, false}, {true, 3, false}};
    Start();
    Instance* held = Born(postObject, Vector(900.0f, 900.0f, 0.0f));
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
        const char* want = c.onThePart ? "shot missed, end (120.0, -400.0, 150.0)" : "shot missed, end (0.0, -1000.0, 300.0)";
        EXPECT_NE(lines.find(want), std::string::npos) << lines;
    }
    gPlayer->controlFlags &= ~PLAYERCTRL_29;
    PLAYER_ClearManualTarget();
}

}  // namespace
