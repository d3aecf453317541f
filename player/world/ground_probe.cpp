#include "player/world/ground_probe.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_records.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/collision_mesh.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "player/look/look_at.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {


constexpr float kNearZero = 0.0001f;
constexpr float kSignificant = 1.1920929e-7f;
constexpr float kDeltaThreshold = 0.1f;
constexpr float kHalfTurn = 1.5707964f;

// A terrain face's flag byte: bit 0 marks shiny ground, bit 2 a slide
// surface, bit 5 ground stood on whatever its slope.
constexpr uint8_t kSurfaceMarked = 0x01;
constexpr uint8_t kSurfaceSlide = 0x04;
constexpr uint8_t kSurfaceAnySlope = 0x20;
// A box's collision item, its enable byte: bit 1 a slide surface, bit 2
// ground stood on whatever its slope.
constexpr uint8_t kItemSlide = 0x02;
constexpr uint8_t kItemAnySlope = 0x04;
// The object flags: the enemy class and the class whose boxes with a
// positive surface weight say nothing of plain ground (second word), and
// the carrier bit of the first word's first byte.
constexpr uint32_t kObjectClassEnemy = 0x100000;
constexpr uint32_t kObjectClassQuietBoxes = 0x200000;
constexpr uint32_t kObjectCarrier = 0x80;
// The surface id byte of each shape.
constexpr uint32_t kBoxSurfaceId = 56, kSphereSurfaceId = 20, kCapsuleSurfaceId = 44;
// The states that ride nothing.
constexpr int32_t kNoCarrierStates[] = {60, 61};
// Query 1's bit 9: an enemy keeps its carrier velocity in its record.
constexpr uint64_t kKeepsCarrierVelocity = 0x200;
// The second flag word: moved by a carrier this frame, carries someone.
constexpr uint32_t kFlag2CarrierMoved = 0x8;
constexpr uint32_t kFlag2CarriesSomeone = 0x80;
// Impacts on landing: the hit message and its type.

bool IsPlayer(const Instance* instance) {
    return instance && gPlayer && instance == g_gameTracker.playerInstance.Get();
}

bool IsRound(int32_t kind) {
    return kind == kProbeHitSphere || kind == kProbeHitCapsule;
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

// A copy of the request in the message ring: the receivers of queued
// messages read it after the caller's frame is gone.
const GroundProbeRequest* RequestCopy(const GroundProbeRequest& request) {
    void* copy = MSG_Alloc(sizeof request);
    memcpy(copy, &request, sizeof request);
    return static_cast<const GroundProbeRequest*>(copy);
}

template <auto entry, class... Data>
void Post(Instance* instance, Data... data) {
    if (IsPlayer(instance))
        PLAYER_Post<entry>(data...);
    else
        MSG_Post<entry>(instance, data...);
}

const GeomOwner* OwnerOf(const ProbeResult& hit) {
    const CollisionGeometry* g = hit.geometry.Get();
    return g ? static_cast<const GeomOwner*>(g->userData) : nullptr;
}

const CollisionItem* ItemOf(const ProbeResult& hit) {
    const GeomOwner* owner = OwnerOf(hit);
    return owner ? owner->item.Get() : nullptr;
}

uint8_t FaceFlags(const ProbeResult& hit) {
    const CollisionFace* face = static_cast<const CollisionFace*>(hit.detail.Get());
    return face ? face->flags : 0;
}

uint8_t ItemFlags(const ProbeResult& hit) {
    const CollisionItem* item = ItemOf(hit);
    return item ? item->enable : 0;
}

uint32_t ObjectFlags2(const Instance* instance) {
    return instance && instance->object ? instance->object->flags2 : 0;
}

// A box of the quiet class with a positive surface weight: standing on it is
// not news.
bool QuietBox(const ProbeResult& hit) {
    const CollisionGeometry* g = hit.geometry.Get();
    return hit.kind == kProbeHitBox && g && (ObjectFlags2(hit.instance.Get()) & kObjectClassQuietBoxes) &&
           int16_t(g->surface) > 0;
}

uint8_t SurfaceId(const ProbeResult& hit) {
    if (hit.kind == kProbeHitTerrain) {
        const uint8_t* face = static_cast<const uint8_t*>(hit.detail.Get());
        return face ? face[9] : kGroundNoSurfaceId;
    }
    const CollisionItem* item = ItemOf(hit);
    const uint8_t* shape = item ? item->shape.Get() : nullptr;
    if (!shape) return kGroundNoSurfaceId;
    switch (hit.kind) {
        case kProbeHitBox:
            return shape[kBoxSurfaceId];
        case kProbeHitSphere:
            return shape[kSphereSurfaceId];
        case kProbeHitCapsule:
            return shape[kCapsuleSurfaceId];
        default:
            return kGroundNoSurfaceId;
    }
}

// The lower end of the band in which a steep slide surface counts as
// pressed: the cosine of the live heroine's slide angle, which every
// character uses; without her there is no band.
bool SlideBand(float* cosine) {
    if (!gPlayer) return false;
    *cosine = cosf(float(g_playerTuningBlock.Get(kTuningSlideBandAngle)) * kMathRadiansPerDegree);
    return true;
}

// Whether the state on top of hers is one that rides nothing.
bool InNoCarrierState() {
    const int32_t top = PLAYER_TopStateIndex();
    for (int32_t s : kNoCarrierStates)
        if (top == s) return true;
    return false;
}

// The character's placement: its heading about z at its position.
Matrix Placement(const Instance* instance) {
    Matrix m;
    m.FromEulerZYX(Vector(0.0f, 0.0f, instance->rotation.z, 0.0f));
    m.SetTranslation(instance->position);
    return m;
}

// The inverse of a rigid matrix.
Matrix RigidInverse(const Matrix& m) {
    Matrix r = MATH_IdentityMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
    const Vector t = m.Row(3);
    for (int j = 0; j < 3; ++j) r.m[3][j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
    return r;
}

const Matrix* CarrierSegment(const Instance* carrier, int32_t segment, bool previous) {
    return INSTANCE_SegmentMatrixAt(carrier, segment, nullptr, previous);
}

// Keeps the character's placement in the carrier segment's frame.
void StorePlacement(Instance* character, const Matrix& segment) {
    MATH_MatrixMultiply(&character->carrierPlacement, RigidInverse(segment), Placement(character));
}

// The character's placement the stored one gives on the segment now.
Matrix DerivedPlacement(const Instance* character, const Matrix& segment) {
    Matrix m;
    MATH_MatrixMultiply(&m, segment, character->carrierPlacement);
    return m;
}

float HeadingOf(const Matrix& m) {
    Vector e;
    MATH_MatrixToEuler(&e, m, EULER_ORDER_ZYX);
    return e.z;
}

void TellReachControllers(const Vector& offset) {
    if (!gPlayer) return;
    for (ReachController* c : gPlayer->reachControllers)
        if (c) c->ShiftOrigin(offset);
}

// Moves an instance's segments and those of everything hanging on it.
void TranslateChain(Instance* instance, const Vector& offset) {
    INSTANCE_TranslateSegments(instance, offset);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) TranslateChain(child, offset);
}

// The motion of the carrier this frame at the character.
Vector CarrierMotion(const Instance* carrier, const Instance* character, int32_t segment) {
    if (carrier->physicsBody) {
        Vector v = PHYS_GetBodyPointVelocity(carrier->physicsBody, character->position);
        v.Scale(g_gameTracker.timeMult);
        v.w = 0.0f;
        return v;
    }
    const Matrix* now = CarrierSegment(carrier, segment, false);
    const Matrix* before = CarrierSegment(carrier, segment, true);
    if (!now || !before) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return Sub(now->Row(3), before->Row(3));
}

// The damage the heroine takes landing on a moving geometry: its contact
// damage, raised by the impact when the body damages on impact and meets
// her faster than its impact speed.
float LandingDamage(const CollisionGeometry* geometry, const Instance* player) {
    const GeomOwner* owner = static_cast<const GeomOwner*>(geometry->userData);
    float damage = float(PHYS_GetGeomDamage(owner));
    const RigidBody* body = geometry->body;
    if (!body || !body->damageSwitch) return damage;
    const float vz = PHYS_GetBodyPointVelocity(body, player->position).z;
    if (!(fabsf(vz) > body->damageSpeed)) return damage;
    // The inverse mass the body shows at her feet along the up axis.
    const Vector r = Sub(player->position, body->position);
    const Vector up(0.0f, 0.0f, 1.0f, 0.0f);
    Vector rxn;
    MATH_CrossProduct(&rxn, r, up);
    Vector local = PHYS_WorldVectorToBody(body, rxn), turned;
    body->inverseInertia.MulDirection(&turned, local);
    const Vector world = PHYS_BodyVectorToWorld(body, turned);
    const float inverseMass = body->inverseMass + MATH_DotProduct(rxn, world);
    if (!(inverseMass > kSignificant)) return damage;
    const float impact = (geometry->bounce + 1.0f) * fabsf(vz) / inverseMass;
    return impact > damage ? impact : damage;
}

}  // namespace

uint32_t CHAR_ProbeFlags() {
    if (g_enemyGroundProbeFlag) return kProbeMaskEnemyGround;
    if (g_gameTracker.playerProbeByte) return kProbeMaskCharacter;
    return kProbeMaskGround;
}

void CHAR_PressGround(uint32_t hitSource, Instance* character, Instance* ground, float weight, const Vector& point) {
    if (!(weight > 0.0f) || !ground) return;
    const Vector force(0.0f, 0.0f, -weight, 0.0f);
    PHYS_SendHitMessage(hitSource, ground, character, &point, &force, &force, nullptr);
}

bool CHAR_IsSlideSurface(const ProbeResult& hit) {
    if (hit.kind == kProbeHitTerrain) return FaceFlags(hit) & kSurfaceSlide;
    if (hit.kind == kProbeHitBox) return ItemFlags(hit) & kItemSlide;
    return false;
}

uint32_t CHAR_ProbeGround(Instance* instance, GroundProbeRequest* request, uint32_t flags, float weight,
                          uint32_t hitSource) {
    const bool player = IsPlayer(instance);
    const Vector at = instance->position;
    const float below = fmaxf(request->reach, request->depth);

    // 1. The probe; an end above its start casts nothing.
    ProbeResult hit{};
    hit.start = Vector(at.x, at.y, at.z + request->up, 0.0f);
    hit.end = Vector(at.x, at.y, at.z - below, 0.0f);
    if (hit.end.z <= hit.start.z) {
        GameTracker& t = g_gameTracker;
        const uint32_t saved = t.gameFlags;
        if (!instance->groundSurfaceCopy) t.gameFlags |= kGameFlagNoGroundSurface;
        PHYS_LineProbe(CHAR_ProbeFlags(), &hit, instance);
        t.gameFlags = (t.gameFlags & ~kGameFlagNoGroundSurface) | (saved & kGameFlagNoGroundSurface);
    }
    const int32_t kind = hit.kind;
    Instance* owner = hit.instance.Get();
    const CollisionGeometry* geometry = hit.geometry.Get();

    // 2. How far below the start the hit (or the end) lies.
    const bool belowReach = hit.start.z - hit.end.z > request->up + request->reach;
    request->found = kMsgNoGround;

    // 3. Round and box geometries of an instance within reach.
    bool pressed = false, steep = false, quiet = false;
    if ((IsRound(kind) || kind == kProbeHitBox) && owner && !belowReach) {
        if (player) gPlayer->carrier = owner;
        if (IsRound(kind)) {
            const RigidBody* body = geometry ? geometry->body : nullptr;
            if (body) {
                CHAR_PressGround(hitSource, instance, owner, weight, body->position);
                pressed = true;
            }
            const bool enemy = ObjectFlags2(instance) & kObjectClassEnemy;
            if (enemy || (player && !body)) {
                Vector across(hit.normal.x, hit.normal.y, 0.0f, 0.0f);
                if (!(fabsf(across.x) < kNearZero && fabsf(across.y) < kNearZero)) across.Normalize();
                instance->position.x += kGroundSlideStep * across.x;
                instance->position.y += kGroundSlideStep * across.y;
                instance->position.z -= kGroundSlideStep;
            }
        } else {
            Vector point = hit.end;
            if (player) {
                const int32_t side = PLAYER_GetHeldItemHand();
                const TuningField<int32_t> field = side == 1 ? kTuningHandSegmentA : kTuningHandSegmentB;
                if (side == 1 || side == 2)
                    if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, g_playerTuningBlock.Get(field), nullptr))
                        point = m->Row(3);
            }
            CHAR_PressGround(hitSource, instance, owner, weight, point);
            quiet = QuietBox(hit);
        }
    }

    // 4. The surface decides between standing, steep and pressed.
    if (!belowReach && kind != 0) {
        bool steepRules = false;
        const bool slopeRule = (kind == kProbeHitTerrain && !(FaceFlags(hit) & (kSurfaceSlide | kSurfaceAnySlope))) ||
                               (kind == kProbeHitBox && !(ItemFlags(hit) & (kItemSlide | kItemAnySlope))) ||
                               (IsRound(kind) && (flags & kGroundRoundIsGround));
        if (kind == kProbeHitTerrain && (FaceFlags(hit) & kSurfaceSlide)) steepRules = true;
        if (kind == kProbeHitBox && (ItemFlags(hit) & kItemSlide)) steepRules = true;
        if (slopeRule && hit.normal.z > 0.0f && hit.normal.z <= request->slopeLimit) steepRules = true;
        if (steepRules) {
            if (flags & kGroundSlidePressed) {
                pressed = true;
            } else if (kind == kProbeHitTerrain || kind == kProbeHitBox) {
                request->groundInstance = owner;
                request->groundNormal = hit.normal;
                const float nz = hit.normal.z;
                float band = 0.0f;
                const bool hasBand = SlideBand(&band);
                if (hasBand && CHAR_IsSlideSurface(hit) && nz <= request->slopeLimit && nz >= band && nz < 1.0f)
                    pressed = true;
                else if (nz < request->slopeLimit && (!hasBand || nz < band) && nz > 0.0f)
                    steep = true;
            }
        }
    }

    // 5. The terrain surface kept on the instance.
    if (kind == kProbeHitTerrain) {
        instance->groundSurfaceCopy = const_cast<void*>(hit.detail.Get());
        instance->groundSurfaceCopyExtra = hit.terrainOwner.Get();
        instance->groundSurfaceMarked = (FaceFlags(hit) & kSurfaceMarked) ? 1 : 0;
    } else {
        instance->groundSurfaceCopy = nullptr;
        instance->groundSurfaceCopyExtra = nullptr;
        instance->groundSurfaceMarked = 0;
    }

    const bool ground =
        kind == kProbeHitTerrain || kind == kProbeHitBox || (IsRound(kind) && (flags & kGroundRoundIsGround));
    uint32_t result = 0;
    bool moved = false;
    if (!ground) {
        // 6. Nothing to stand on.
        if (!pressed && !steep) {
            instance->previousGround = instance->groundSurface;
            instance->groundSurface = nullptr;
            instance->groundExtra = nullptr;
            if (flags & kGroundPostMessages) {
                const Vector d = Sub(hit.end, hit.start);
                request->delta[0] = d.x;
                request->delta[1] = d.y;
                request->delta[2] = d.z;
                Post<kMsgNoGround>(instance, RequestCopy(*request));
            }
        }
        CHAR_DetachCarrier(instance);
    } else {
        // 7. Ground.
        if (flags & kGroundFillOutputs) {
            request->delta[0] = 0.0f;
            request->delta[1] = 0.0f;
            request->delta[2] = hit.end.z - at.z;
            request->groundInstance = owner;
            request->groundNormal = hit.normal;
        }
        void* face = kind == kProbeHitTerrain ? const_cast<void*>(hit.detail.Get()) : nullptr;
        if (belowReach) {
            request->found = kMsgGroundBelow;
            Post<kMsgGroundBelow>(instance, RequestCopy(*request));
            if (face) {
                if (face != instance->groundSurface) instance->previousGround = instance->groundSurface;
                instance->groundSurface = face;
                instance->groundExtra = nullptr;
            } else {
                instance->groundSurface = nullptr;
            }
            instance->groundPoint = hit.end;
            instance->flags |= INSTANCE_FLAG_GROUND_PROBED;
            CHAR_DetachCarrier(instance);
        } else {
            request->found = steep ? kMsgGroundSteep : pressed ? kMsgGroundPressed : kMsgGroundPlain;
            const bool carrier = kind == kProbeHitBox && owner && owner->object &&
                                 (owner->object->flags & kObjectCarrier) && !(player && InNoCarrierState()) &&
                                 !(flags & kGroundNeverAttach);
            // She is set onto the ground before she hears of it: the player's
            // ground messages are handled at once, and a landing handled
            // below the floor (a whole long frame's fall under it) would
            // measure its drop and place her there.
            if (!carrier && (flags & kGroundApplyDelta)) {
                float* p = &instance->position.x;
                for (int i = 0; i < 3; ++i)
                    if (fabsf(request->delta[i]) > kDeltaThreshold) p[i] += request->delta[i];
                moved = true;
            }
            if (flags & kGroundPostMessages) {
                if (steep) Post<kMsgGroundSteep>(instance, RequestCopy(*request));
                if (pressed) Post<kMsgGroundPressed>(instance, RequestCopy(*request));
                if (!steep && !pressed && !quiet) Post<kMsgGroundPlain>(instance, RequestCopy(*request));
            }
            if (steep || pressed) result |= kGroundSteepOrPressed;
            if (carrier)
                result |= CHAR_AttachToCarrier(owner, instance, hit.segment, hit.end, flags, geometry, quiet);
            else
                CHAR_DetachCarrier(instance);
            instance->groundNormal = kind == kProbeHitSphere ? Vector(0.0f, 0.0f, 1.0f, 0.0f) : hit.normal;
            instance->groundPoint = instance->position;
            instance->flags |= INSTANCE_FLAG_GROUND_PROBED;
            if (face) {
                if (face != instance->groundSurface) instance->previousGround = instance->groundSurface;
                instance->groundSurface = face;
                instance->groundExtra = hit.terrainOwner.Get();
            } else {
                instance->groundSurface = nullptr;
            }
            result |= kGroundSupports;
        }
    }

    // 8. The surface id, and whether the delta held her.
    instance->groundSurfaceId = SurfaceId(hit);
    if (player) gPlayer->carrierSupport = moved ? 1 : 0;
    return result;
}

uint32_t CHAR_AttachToCarrier(Instance* carrier, Instance* character, int32_t segment, const Vector& hitPoint,
                              uint32_t flags, const void* geometry, bool noAttach) {
    const bool player = IsPlayer(character);
    // 1. The carrier's motion this frame at the character.
    const Vector motion = CarrierMotion(carrier, character, segment);
    Vector displacement(0.0f, 0.0f, 0.0f, 0.0f);
    float turn = 0.0f;
    bool replace = false;  // the placement on the segment is taken again
    const Matrix* now = CarrierSegment(carrier, segment, false);
    if (!noAttach) {
        const bool fresh = carrier->intro &&
                           (character->carrierIntroId != carrier->introId || character->carrierSegment != segment);
        if (fresh) {
            // 2. A new carrier: she is set onto its surface.
            displacement.z = hitPoint.z - character->position.z;
            if (Instance* old = INSTANCE_FindByIntroId(character->carrierIntroId))
                old->flags2 &= ~kFlag2CarriesSomeone;
            carrier->flags2 |= kFlag2CarriesSomeone;
            character->velocity.z = 0.0f;
            character->acceleration.z = 0.0f;
            character->carrierIntroId = carrier->introId;
            character->carrierSegment = uint8_t(segment);
            replace = true;
            if (player) {
                gPlayer->carrierMotion = motion;
                const CollisionGeometry* g = static_cast<const CollisionGeometry*>(geometry);
                if (g) {
                    const float damage = LandingDamage(g, character);
                    if (damage > 0.0f)
                        PLAYER_Post<kMsgHit>(MSG_NewHit(carrier, character, 0, damage, 0, 0, 0, -1, 0, 0, -1, 0,
                                                        nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f));
                }
            }
        } else {
            // 3. The same carrier: it moves her by its motion (the heroine
            // by what it changed since her follow step moved her).
            displacement = motion;
            if (player) {
                displacement = Sub(motion, gPlayer->carrierMotion);
                gPlayer->carrierMotion = motion;
            }
            if (now) {
                const Matrix* before = CarrierSegment(carrier, segment, true);
                const float scale = fmaxf(1.0f, now->Row(3).Length());
                bool significant = motion.Length() > kSignificant * scale;
                if (before)
                    for (int i = 0; i < 3 && !significant; ++i)
                        for (int j = 0; j < 3 && !significant; ++j)
                            significant = fabsf(now->m[i][j] - before->m[i][j]) > kSignificant;
                if (significant) {
                    replace = true;
                    const float derived = HeadingOf(DerivedPlacement(character, *now));
                    turn = MATH_WrapAnglePi(derived - character->rotation.z);
                    if (fabsf(turn) > kHalfTurn || character->rotation.z != character->previousRotation.z) turn = 0.0f;
                }
            }
        }
    }
    // 4. The move.
    const bool moves = displacement.x != 0.0f || displacement.y != 0.0f || displacement.z != 0.0f || turn != 0.0f;
    if (flags & kGroundApplyDelta) {
        character->position.Add(displacement);
        character->position.w = 0.0f;
        character->rotation.z = MATH_WrapAngle2Pi(character->rotation.z + turn);
        if (player) TellReachControllers(displacement);
        if (!(flags & kGroundNoSegmentMove)) TranslateChain(character, displacement);
    }
    if (now && replace) StorePlacement(character, *now);
    if (flags & kGroundPostMessages) Post<kMsgCarried>(character);
    if (moves) character->flags2 |= kFlag2CarrierMoved;
    return kGroundCarried;
}

void CHAR_FollowCarrier(Instance* character) {
    const bool player = IsPlayer(character);
    Instance* carrier = player ? gPlayer->carrier : INSTANCE_FindByIntroId(character->carrierIntroId);
    if (!carrier) return;
    Vector velocity(0.0f, 0.0f, 0.0f, 0.0f);
    if (player) {
        velocity = gPlayer->carrierMotion;
    } else if (MSG_Query<kQueryKind>(character) & kKeepsCarrierVelocity) {
        if (const EnemyRecord* record = ENEMY_GetRecord(character)) velocity = record->carrierMotion;
    }
    character->position.Add(velocity);
    character->position.w = 0.0f;
    if (player) TellReachControllers(velocity);
    if (!player || character->carrierIntroId == 0 || carrier->introId != character->carrierIntroId) return;
    // Her heading follows the turn of the carrier segment this frame, which
    // the placement kept on it derives.
    const Matrix* now = CarrierSegment(carrier, character->carrierSegment, false);
    const Matrix* before = CarrierSegment(carrier, character->carrierSegment, true);
    if (now && before)
        character->rotation.z =
            MATH_WrapAngle2Pi(character->rotation.z + MATH_WrapAnglePi(HeadingOf(*now) - HeadingOf(*before)));
}

Instance* CHAR_DetachCarrier(Instance* character) {
    Instance* released = nullptr;
    if (IsPlayer(character)) {
        released = gPlayer->carrier;
        gPlayer->previousCarrier = gPlayer->carrier;
        gPlayer->carrier = nullptr;
        if (!INSTANCE_RefGet(&gPlayer->trackedTarget)) gPlayer->carrierMotion = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (MSG_Query<kQueryKind>(character) & kKeepsCarrierVelocity) {
        if (EnemyRecord* record = ENEMY_GetRecord(character)) record->carrierMotion = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (Instance* stored = INSTANCE_FindByIntroId(character->carrierIntroId)) {
        stored->flags2 &= ~kFlag2CarriesSomeone;
        if (!released) released = stored;
    }
    character->carrierIntroId = 0;
    return released;
}
