/*
 * Moves the player by acceleration instead of by animation. Callers fill the shared request array,
 * and once a frame PLAYER_ApplyMotion sums it into her acceleration, moves the instance in the way
 * her motion mode selects and then adds the push velocity. Summing also decays or counts down the
 * requests, so a second sum in one frame would shorten them. The remaining functions remove the
 * blocked part of a collision offset and turn directions between her frame and the world.
 */
#include "player/motion/motion.h"

#include "core/math/matrix.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

MotionRequest g_playerMotionRequests[kMotionRequestCount];
float g_playerMaxRunSpeed;
float g_playerMaxFallSpeed;

namespace {

// Without this bit in gPlayerMoveFlags the push velocity is neither applied nor decayed.
constexpr uint32_t kMoveFlagPushVelocity = 0x100000;
constexpr float kDecayScale = 4096.0f;

// Her motion modes.
enum : int32_t {
    kModeKnockedDown = 0,
    kModeGround = 3,
    kModeSettle = 4,
    kModeWaterSurface = 5,
    kModeWater = 6,
    kModeClampedA = 8,
    kModeAirborne = 10,
    kModeLevel = 11,
    kModeClampedB = 12,
};

Instance* PlayerInstance() {
    // Looked up on each call and may be null; the callers below check it.
    return g_gameTracker.playerInstance.Get();
}

// The segment whose rotation turns her local frame into the world: the
// upper body while she swims with the stick, else the root.
int32_t ReferenceSegment(const PlayerData* data) {
    return data && data->waterSteering == 1 ? 1 : 0;
}

// The factor a request of kinds 1 and 2 keeps each frame.
float Decay(float strength) {
    // 1 keeps the vector constant and 0.5 halves it each frame. Above 1 the scale changes: 1024
    // keeps 0.75, 4096 keeps nothing and 5000 is constant again.
    if (strength <= 1.0f) return strength;
    if (strength <= kDecayScale) return 1.0f - strength / kDecayScale;
    return 1.0f;
}

// Built from the Euler angles, so the direction functions work without the instance's matrices.
Matrix PlacementRotation(const Instance* player) {
    Matrix m;
    m.FromEulerZYX(Vector(player->rotation.x, player->rotation.y, player->rotation.z, 0.0f));
    return m;
}

}  // namespace

void PLAYER_SetMotionRequest(MotionRequest* request, float x, float y, float z, int16_t kind, float strength) {
    request->vector = Vector(x, y, z, 0.0f);
    request->kind = kind;
    request->strength = strength;
}

void PLAYER_ResetMotionRequests() {
    // Strength 0 is enough to make the sum skip a request, although its kind is not off.
    for (MotionRequest& r : g_playerMotionRequests) PLAYER_SetMotionRequest(&r, 0.0f, 0.0f, 0.0f, kMotionRequestLocal, 0.0f);
}

void PLAYER_ClearMotionRequests(MotionRequest* requests, int32_t count) {
    for (int32_t i = count - 1; i >= 1; --i) PLAYER_SetMotionRequest(&requests[i], 0.0f, 0.0f, 0.0f, kMotionRequestOff, 0.0f);
}

void PLAYER_SetGravity(Instance* player, float g) {
    // Must come before request 0 is set, since it clears that one too. The requests change even
    // when player is null.
    PLAYER_ResetMotionRequests();
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, g, kMotionRequestLocal, 1.0f);
    if (!player) return;
    player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    player->acceleration = Vector(0.0f, 0.0f, g, 0.0f);
}

void PLAYER_LaunchWithVelocity(Instance* player, float g, float vx, float vy, float vz) {
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, g, kMotionRequestLocal, 1.0f);
    if (player) player->velocity = Vector(vx, vy, vz, 0.0f);
}

void PLAYER_SetGravityFromData() {
    const PlayerTuning& t = g_playerTuningBlock;
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, t.Get(kTuningDataGravityY), t.Get(kTuningDataGravityZ),
                            kMotionRequestLocal, 1.0f);
}

void PLAYER_SetFallSpeedLimit(Instance*, float limit) {
    g_playerMaxFallSpeed = limit;
}

void PLAYER_SetRunSpeedLimit(Instance*, float limit) {
    g_playerMaxRunSpeed = limit;
}

void PLAYER_SumMotionRequests(int32_t count, MotionRequest* requests, Vector* out, PlayerData* data,
                              Instance* player) {
    Vector sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        MotionRequest& r = requests[i];
        // A counted request whose frames have run out stops: a strength that
        // is not whole never lands on exactly 0.
        if (r.kind == kMotionRequestOff || r.strength == 0.0f || r.vector.IsNearZero()) continue;
        if (r.kind == kMotionRequestCounted && r.strength < 0.0f) continue;
        const Vector& v = r.vector;
        if (r.kind == kMotionRequestWorld) {
            // Acceleration is kept in her local frame, so a world request is turned by the inverse
            // of the reference segment's rotation, which for a rotation is its transpose. Without
            // matrices it is taken unturned.
            const Matrix* m = player && player->matrices ? &player->matrices[ReferenceSegment(data)] : nullptr;
            Vector turned = v;
            if (m) {
                Matrix back = MATH_IdentityMatrix;
                MATH_TransposeRotation(&back, *m);
                back.MulDirection(&turned, v);
            }
            sum.x += turned.x;
            sum.y += turned.y;
            sum.z += turned.z;
        } else {
            sum.x += v.x;
            sum.y -= v.y;
            sum.z += v.z;
        }
        // Counted requests act at full size until they run out, so they skip the decay below.
        if (r.kind == kMotionRequestCounted) {
            r.strength -= 1.0f;
            continue;
        }
        // Decay follows the sum, so a request acts in full on its first frame: 8 at strength 0.5
        // gives 8, then 4, then 2.
        const float d = Decay(r.strength);
        r.vector.x *= d;
        r.vector.y *= d;
        r.vector.z *= d;
        // A decaying vector would only creep toward 0, so a tiny one is ended here.
        if (r.vector.IsNearZero()) {
            r.vector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            r.strength = 0.0f;
        }
    }
    sum.y = -sum.y;
    *out = sum;
}

void PLAYER_ApplyMotion(PlayerData* data, Instance* player, int32_t motionMode) {
    if (!player || !player->matrices) return;
    const float dt = g_gameTracker.timeMult;
    // The same segment the sum uses, so the acceleration is in the frame she is moved in.
    const int32_t segment = ReferenceSegment(data);
    // Called only by the modes that integrate; in the others the requests neither decay nor count
    // down.
    auto sum = [&] {
        PLAYER_SumMotionRequests(kMotionRequestCount, g_playerMotionRequests, &player->acceleration, data, player);
    };
    switch (motionMode) {
        case kModeKnockedDown:
        case kModeWaterSurface:
        case 7:
        case 9:
        case kModeAirborne:
            sum();
            INSTANCE_MoveInSegmentFrame(player, dt, segment, 0);
            break;
        case kModeSettle: {
            sum();
            INSTANCE_MoveInSegmentFrame(player, dt, segment, 0);
            INSTANCE_ClampVelocity(player, 0.0f, 0.0f, 0.0f);
            const Vector& a = player->acceleration;
            // The exact test can hold because the sum skips vectors near zero. A constant nonzero
            // request 0 keeps it from holding.
            if (a.x == 0.0f && a.y == 0.0f && a.z == 0.0f) {
                PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, 0.0f, kMotionRequestLocal, 0.0f);
                PLAYER_Post<kMsgMotionStopped>();
            }
            break;
        }
        case kModeWater:
        case kModeLevel:
            sum();
            INSTANCE_MoveInSegmentFrame(player, dt, segment, 1);
            break;
        case kModeClampedA:
        case kModeClampedB:
            sum();
            INSTANCE_MoveCapped(player, Vector(0.0f, 0.0f, 0.0f, 0.0f), dt, g_playerMaxRunSpeed, g_playerMaxFallSpeed);
            break;
        default:  // 1 to 3 move by the animation; above 12 nothing moves her
            break;
    }
    // Reached after every motion mode, so a push also acts while the animation moves her.
    if (!data || !(gPlayerMoveFlags & kMoveFlagPushVelocity) || data->pushVelocity.IsNearZero()) return;
    // The decay comes before the push: 8 with a decay of 0.25 pushes by 6, then 4.5. At 1 or more
    // the push is zeroed and the call below adds nothing.
    if (data->pushDecay > 0.0f && data->pushVelocity.Length() > 0.0f) {
        if (data->pushDecay >= 1.0f)
            data->pushVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        else
            data->pushVelocity.Scale(1.0f - data->pushDecay);
    }
    PLAYER_ApplyPushVelocity(player, &data->pushVelocity, dt);
}

void PLAYER_ApplyPushVelocity(Instance* player, const Vector* pushVelocity, float frameTime) {
    const float wanted[3] = {pushVelocity->x * frameTime, pushVelocity->y * frameTime, pushVelocity->z * frameTime};
    // Where she stood before this frame's movement, from the root matrix when there is one.
    const Vector before = player->previousMatrices ? player->previousMatrices[0].Row(3) : player->previousPosition;
    float moved[3] = {player->position.x - before.x, player->position.y - before.y, player->position.z - before.z};
    float diff[3];
    for (int i = 0; i < 3; ++i) diff[i] = wanted[i] - moved[i];
    // When the movement as a whole goes against the push, half the gap is closed: moved −4 and
    // wanted 10 differ by 14, so 7 is added and she ends at +3. Clearing moved lets the test below
    // pass for either sign.
    if (moved[0] * wanted[0] + moved[1] * wanted[1] + moved[2] * wanted[2] < 0.0f) {
        for (int i = 0; i < 3; ++i) {
            diff[i] *= 0.5f;
            moved[i] = 0.0f;
        }
    }
    // Indexes y and z from x, so the three must stay adjacent floats in Vector.
    float* position = &player->position.x;
    // Otherwise only a shortfall is filled: moved 4 of 10 adds 6, while moved 12 is left alone.
    for (int i = 0; i < 3; ++i)
        if ((moved[i] >= 0.0f && diff[i] > 0.0f) || (moved[i] <= 0.0f && diff[i] < 0.0f)) position[i] += diff[i];
}

void PLAYER_ApplyCollisionOffset(Instance* player, PlayerData* data) {
    if (!player || !data || (data->contactFlags & PLAYERSTATUS_IN_WATER)) return;
    const Vector& o = data->externalPush;
    const Vector& n = data->contactNormal;
    const float nn = MATH_DotProduct(n, n);
    // With no contact normal there is nothing to divide by, and the offset is not applied at all.
    if (nn == 0.0f) return;
    // Dividing by the squared length spares the normal from being a unit vector: offset (3, 0, 2)
    // and normal (0, 0, 2) give k = 1, which leaves (3, 0, 0).
    const float k = MATH_DotProduct(o, n) / nn;
    player->position.x += o.x - n.x * k;
    player->position.y += o.y - n.y * k;
    player->position.z += o.z - n.z * k;
}

void PLAYER_WorldToLocal(Vector* out, const Vector* v) {
    const Instance* player = PlayerInstance();
    if (!player) {
        *out = *v;
        return;
    }
    Matrix m = PlacementRotation(player), back = MATH_IdentityMatrix;
    // The transpose undoes the rotation, which makes this the inverse of PLAYER_LocalToWorld.
    MATH_TransposeRotation(&back, m);
    back.MulDirection(out, *v);
}

void PLAYER_LocalToWorld(Vector* out, const Vector* v) {
    const Instance* player = PlayerInstance();
    if (!player) {
        *out = *v;
        return;
    }
    PlacementRotation(player).MulDirection(out, *v);
}

void PLAYER_GetTotalVelocity(Vector* out) {
    Vector world(0.0f, 0.0f, 0.0f, 0.0f);
    // Her velocity is stored in her local frame, so it is turned before the carrier's is added.
    // Without a player that part stays 0.
    if (const Instance* player = PlayerInstance()) PLAYER_LocalToWorld(&world, &player->velocity);
    Vector carrier(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_GetCarrierVelocity(&carrier, nullptr);
    *out = Vector(world.x + carrier.x, world.y + carrier.y, world.z + carrier.z, 0.0f);
}
