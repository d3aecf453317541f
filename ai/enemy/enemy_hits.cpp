/*
 * Turns blows and physical contacts into damage, alerts, voices and hit reactions for enemies.
 * ENEMY_OnContactDamage posts a hit message for a harmful touch, while ENEMY_OnContactImpact
 * applies lethal damage directly when a body strikes hard enough. ENEMY_OnHit handles a hit
 * payload in a fixed order: it raises sneak damage and alerts others, plays a voice, lets
 * ENEMY_ApplyHitDamage fill the meter and reduce the damage, and then asks the state machine for a
 * reaction. The damage is passed by pointer through these steps, so the reaction is judged by the
 * final amount.
 */
#include "ai/enemy/enemy_hits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/jobs/proximity_set.h"
#include "ai/states/services/voice_death.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "objects/physob_events.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "player/player_tuning.h"
#include "ui/hud/fade_groups.h"
#include "world/eventcode/event_module.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"

// ENEMY_ApplyHitDamage compares each new victim with this one to decide when a run of hits on one
// enemy has ended.
InstanceRef g_playerLastEnemyHit{nullptr, 0};
uint8_t g_playerHitSomething = 0;
bool g_enemyHitNotes = true;

namespace {

// A single request shared by all enemies: the next hit that MeterSkipped lets through uses it up,
// whichever enemy it lands on.
bool s_forcedMeter;
constexpr int32_t kHitReactionRow = 10;
constexpr uint32_t kEnemyLastStand = 0x40000;
constexpr int16_t kNodeTypeEngaged = 0;
constexpr int16_t kNodeTypeTimedSearch = 38;
constexpr int16_t kNodeTypeLastStand = 56;
constexpr int32_t kType9AttributeSet = 101;
constexpr int32_t kMeterFadeGroup = 26;
constexpr float kNoticeDepth = -100.0f;
constexpr float kNoticeHeight = 400.0f;

// Offsets in the +72 hit settings.
constexpr size_t kBlockKind0 = 32, kBlockKindsMixed = 180, kBlockKind8 = 476;
constexpr size_t kSneakRadius = 630, kSneakMultiplier = 636;

template <class T>
T ReadAt(const void* base, size_t offset) {
    // Copying the bytes lets a value be read at an offset without relying on its alignment or on
    // the declared type of the memory.
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
    return value;
}

// Missing data also gives 0, so such an enemy counts as type 0, the type ENEMY_OnContactImpact
// accepts.
int32_t ObjectType(const Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    return data ? data->objectType : 0;
}

const char* NameOf(const Instance* instance) {
    return instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

const char* AttackerName(const Instance* attacker) {
    if (!attacker) return "nothing";
    return attacker == g_gameTracker.playerInstance.Get() ? "player" : NameOf(attacker);
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

// The type-9 marks: the first fifth of the limit the meter crosses fires
// its event, one per hit.
void FireType9Mark(Instance* instance, float before, float after, float limit) {
    constexpr float kMarks[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (int32_t i = 0; i < 5; ++i) {
        const float mark = kMarks[i] * limit;
        // With a limit of 100, a hit that lifts the meter from 30 to 70 crosses 40 and 60 but
        // fires event 96 for 40 alone. The mark at 60 is not made up for by the next hit, because
        // that one starts at 70.
        if (before < mark && after >= mark) {
            PHYSOB_TriggerEvent(instance, uint32_t(95 + i), 255, 0, nullptr);
            return;
        }
    }
}

// True means that this hit leaves the meter alone. Passing this test also guarantees UpdateMeter
// that the 256 tuning exists, since it uses the pointer without testing it again.
bool MeterSkipped(Instance* instance, EnemyRecord* r, float damage, const Instance* attacker) {
    const int32_t type = ObjectType(instance);
    if (type == 12) {
        const EnemyType12Data* d = ENEMY_GetTypeVariant4(&r->variant);
        if (d && d->mode == 0) return true;
    }
    if (type == 11) {
        const EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
        if (d && d->busy != 0) return true;
    }
    if (damage <= 0.0f || !ENEMY_FindTuning256(r->chain.current) || r->tactical.meterRising || !attacker ||
        r->timedHoldRequest)
        return true;
    // Her mounted gun's rounds do not fill the meter.
    const int16_t mounted = g_playerTuningBlock.Get(kTuningTurretProjectileId);
    // An id of 0 means that no projectile is configured, so it must not match an attacker whose
    // object id is 0.
    return attacker->object && mounted != 0 && attacker->object->objectId == mounted;
}

// Returns whether this hit filled the meter.
bool UpdateMeter(Instance* instance, EnemyRecord* r, float damage, const Vector& direction, const HitPayload* hit,
                 const Instance* attacker) {
    if (MeterSkipped(instance, r, damage, attacker)) return false;
    const auto* t = reinterpret_cast<const TuningRolledCount*>(ENEMY_FindTuning256(r->chain.current));
    TacticalModule& tm = r->tactical;
    // The gain does not depend on the amount of damage, which MeterSkipped merely requires to be
    // above zero. It comes from the distance to the attacker, the tuned gain and the scale of the
    // hit.
    const float gain = ENEMY_MeterDistanceFactor(direction.Length(), t->distances[0], t->distances[1],
                                                 t->gainFactors[0], t->gainFactors[1]) *
                       t->meterGain * hit->scale;
    const float before = tm.meter;
    float after = before + gain;
    const int32_t type = ObjectType(instance);
    if (type == 11) {
        const EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
        // While capped, the meter stops one short of the limit, for example at 99 of 100, so the
        // filling branch below is not entered.
        if (d && d->meterCap && after >= tm.meterLimit) after = tm.meterLimit - 1.0f;
    }
    // This comes after the cap, so a forced fill also works on a type 11 enemy whose meter is
    // capped.
    if (s_forcedMeter) {
        s_forcedMeter = false;
        after = tm.meterLimit;
    }
    if (type == 9) FireType9Mark(instance, before, after, tm.meterLimit);
    bool filled = false;
    if (after >= tm.meterLimit) {
        after = tm.meterLimit;
        // From here on MeterSkipped refuses further gain, so the meter cannot fill again until
        // this state is switched off.
        tm.SetMeterRising(true);
        // The two bounds may be tuned in either order. With 40 and 20 the draw lies between 20 and
        // 40 percent, so the remaining damage factor lies between 0.8 and 0.6.
        const float a = std::clamp(t->damageReduction[0], 0.0f, 100.0f);
        const float b = std::clamp(t->damageReduction[1], 0.0f, 100.0f);
        const float reduction = RAND_FloatRange(std::min(a, b), std::max(a, b));
        r->meterDamageFactor = 1.0f - reduction * 0.01f;
        tm.countdown = t->countdown;
        // The tuning in t came from this chain, so its last field is read before the chain is
        // handed over for the change.
        if (type == 9) ENEMY_SetAttributeSet(&r->chain, instance, kType9AttributeSet, false);
        if (type == 9 || type == 10 || type == 11) HUD_TriggerFadeGroup(kMeterFadeGroup);
        filled = true;
    }
    tm.meter = after;
    return filled;
}

void NoteHit(Instance* instance, const Instance* attacker, float damage, float health, int32_t row) {
    if (!g_enemyHitNotes) return;
    char text[160];
    if (row >= 0)
        snprintf(text, sizeof text, "Enemy %s: hit by %s, damage %.1f, health %.1f, reaction row %d\n",
                 NameOf(instance), AttackerName(attacker), double(damage), double(health), int(row));
    else
        snprintf(text, sizeof text, "Enemy %s: hit by %s, damage %.1f, health %.1f, reaction none\n",
                 NameOf(instance), AttackerName(attacker), double(damage), double(health));
    HOST_DebugOutput(text);
}

const GeomOwner* OwnerRecord(const CollisionGeometry* g) {
    return g ? static_cast<const GeomOwner*>(PHYS_GetGeomData(g)) : nullptr;
}

// The instance a contact's geometry stands for: a light-weight instance's
// owner, else its own.
Instance* ContactOwner(const GeomOwner* owner) {
    return owner ? PHYS_MessageInstance(owner->instance.Get()) : nullptr;
}

constexpr int32_t kImpactHitKind = 8;

}  // namespace

// Judges the contact by its first point. firstSide tells which of the two geometries belongs to
// the enemy; the other one supplies the toucher and the damage. True means that a hit was posted.
bool ENEMY_OnContactDamage(Instance* instance, const ContactPoint* points, int32_t count, bool firstSide) {
    if (!points || count <= 0) return false;
    const ContactPoint& c = points[0];
    const CollisionGeometry* mine = firstSide ? c.firstGeometry : c.secondGeometry;
    const CollisionGeometry* other = firstSide ? c.secondGeometry : c.firstGeometry;
    const GeomOwner* otherRecord = OwnerRecord(other);
    Instance* toucher = ContactOwner(otherRecord);
    if (!toucher) return false;
    const int32_t amount = PHYS_GetGeomDamage(otherRecord);
    if (amount == 0) return false;
    Instance* self = ContactOwner(OwnerRecord(mine));
    // A geometry without an owner falls back to the instance passed in, so that the message still
    // has a receiver.
    if (!self) self = instance;
    if (toucher->status & INSTANCE_STATUS_NO_CONTACT_DAMAGE) return false;
    // Parting: the toucher is already moving away.
    const Vector& n = c.normal;
    const Vector& v = c.relativeVelocity;
    // A product of exactly zero, as when the toucher slides along the surface, still counts as a
    // touch.
    if (n.x * v.x + n.y * v.y + n.z * v.z > 0.0f) return false;
    const Vector at = c.position;
    MSG_Post<kMsgHit>(self,
                  MSG_NewHit(toucher, nullptr, 0, float(amount), 0, 0, 0, -1, 0, other->surface, -1, 0, &at,
                                      self, 0, -1, 0, nullptr, 0, 1.0f));
    return true;
}

// Handles type 0 enemies struck by a moving body. The speed of the body must reach limit[1] before
// the contact impulses are compared with limit[0].
bool ENEMY_OnContactImpact(Instance* instance, const ContactPoint* points, int32_t count, bool firstSide) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || ObjectType(instance) != 0 || !points || count <= 0) return false;
    const ContactPoint& c = points[0];
    const CollisionGeometry* other = firstSide ? c.secondGeometry : c.firstGeometry;
    const GeomOwner* otherRecord = OwnerRecord(other);
    const RigidBody* body = other ? other->body : nullptr;
    const Instance* toucher = ContactOwner(otherRecord);
    if (!toucher || !body) return false;
    // Touchers with a listener or a handler of their own deal with the
    // contact themselves.
    if (otherRecord->proxy || otherRecord->spare) return false;
    // The limits of tuning 84 win over those of tuning 80; without either, impacts do nothing.
    const auto* limits = reinterpret_cast<const TuningDeathB*>(ENEMY_FindTuning(r->chain.current, 84));
    const float* limit = limits ? limits->impactLimits : nullptr;
    if (!limit)
        if (const auto* a = reinterpret_cast<const TuningDeathA*>(ENEMY_FindTuning(r->chain.current, 80)))
            limit = a->impactLimits;
    if (!limit) return false;
    const Vector velocity = PHYS_GetBodyLinearVel(body);
    // Both sides are squared, which saves the root: with a limit of 300, a speed of 250 gives
    // 62500 against 90000 and is refused.
    if (velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z < limit[1] * limit[1])
        return false;
    if (toucher->status & INSTANCE_STATUS_NO_CONTACT_DAMAGE) return false;
    for (int32_t i = 0; i < count; ++i) {
        const float impulse = std::fabs(PHYS_GetContactImpulse(&points[i]));
        if (impulse <= limit[0]) continue;
        // The damage equals the whole remaining health. The first point above the limit decides,
        // and the break keeps a contact with several strong points from being applied more than
        // once.
        ENEMY_ApplyDamage(instance, nullptr, r->health, kImpactHitKind);
        const Vector& n = points[i].normal;
        r->ragdoll.AddImpulse(points[i].position, Vector(n.x * impulse, n.y * impulse, n.z * impulse, 0.0f));
        break;
    }
    // True means that the contact was fast enough to be examined, even if no point exceeded the
    // impulse limit.
    return true;
}

void ENEMY_SetForcedMeter() {
    s_forcedMeter = true;
}

float ENEMY_MeterDistanceFactor(float distance, float nearDistance, float farDistance, float nearFactor,
                                float farFactor) {
    // Equal or reversed distances would divide by zero or turn the slope round, so they give the
    // near factor. With distances 200 and 600 and factors 1.0 and 0.5, a hit from 400 gives t =
    // 0.5 and a factor of 0.75.
    const float t = farDistance > nearDistance
                        ? std::clamp((distance - nearDistance) / (farDistance - nearDistance), 0.0f, 1.0f)
                        : 0.0f;
    return nearFactor + t * (farFactor - nearFactor);
}

bool ENEMY_CanHitReact(const HitPayload* hit, const TuningHealth* tuning, float damage) {
    const int32_t kind = hit->kind;
    size_t block;
    switch (kind) {
        case 0: block = kBlockKind0; break;
        case 1: case 2: case 3: case 4: case 6: case 10: case 11: block = kBlockKindsMixed; break;
        case 8: block = kBlockKind8; break;
        default: return true;
    }
    const auto* b = reinterpret_cast<const HitReactionBlock*>(reinterpret_cast<const uint8_t*>(tuning) + block);
    if (!b->reacts) return false;
    return damage >= 1.0f || b->weakHits != 0;
}

// Tests whether the line from start to end passes through a rectangle fixed to one of the enemy's
// segments. Both points are brought into the segment's space, where the rectangle lies flat at one
// y value.
bool ENEMY_IsHitInZone(Instance* instance, const Vector& start, const Vector& end) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* armour = r ? reinterpret_cast<const TuningArmour*>(ENEMY_FindTuning(r->chain.current, 204)) : nullptr;
    if (!armour || armour->segment == 0) return false;
    Matrix segment;
    // The sign of the segment number selects the lookup: a positive one goes through
    // INSTANCE_SegmentMatrixAt, a negative one through INSTANCE_GetSegmentMatrix with the sign
    // removed. Zero was refused above.
    if (armour->segment > 0) {
        const Matrix* m = INSTANCE_SegmentMatrixAt(instance, armour->segment, "ENEMY_IsHitInZone");
        if (!m) return false;
        segment = *m;
    } else if (!INSTANCE_GetSegmentMatrix(instance, -armour->segment, &segment, 0)) {
        return false;
    }
    Matrix inverse;
    MATH_InvertTransform(&inverse, segment);
    Vector a, b;
    MATH_TransformPoint(&a, inverse, start);
    MATH_TransformPoint(&b, inverse, end);
    const float plane = -float(armour->planeOffset);
    const float da = a.y - plane, db = b.y - plane;
    // Points on the same side, or touching the plane, do not cross it. Past this test da and db
    // differ in sign, so the division below cannot be by zero.
    if (da * db >= 0.0f) return false;
    // With planeOffset 10 the plane is at y = -10. Points at y 20 and -40 give da 30, db -30 and s
    // 0.5; if x runs from 0 to 8, the crossing is at 4, inside a width of 10 because 2 * 4 is
    // less.
    const float s = da / (da - db);
    const float ix = a.x + s * (b.x - a.x);
    const float iz = a.z + s * (b.z - a.z);
    return float(armour->width) > 2.0f * std::fabs(ix) && float(armour->depth) > 2.0f * std::fabs(iz);
}

void ENEMY_ScaleHitDamage(float* damage, Instance* instance, const HitPayload* hit) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const auto* armour = reinterpret_cast<const TuningArmour*>(ENEMY_FindTuning(r->chain.current, 204));
    // Armour needs a line to test or must cover the whole body. A hit without a second point
    // therefore gets past this test only when the zone test below is skipped.
    if (armour && (hit->hasSecondPoint || armour->wholeBody == 1)) {
        float factor = 1.0f;
        if (hit->kind == 8) {
            factor = armour->kind8Percent * 0.01f;
        } else {
            switch (hit->wordL) {
                case 1:
                    factor = armour->classPercent[0] * 0.01f;
                    // The two percentages multiply: 50 for the class and 50 for the sub-kind leave
                    // a quarter, so 40 damage becomes 10. A wordE outside 0 to 3 leaves the class
                    // factor alone.
                    if (hit->wordE >= 0 && hit->wordE <= 3) factor *= armour->subKindPercent[hit->wordE] * 0.01f;
                    break;
                // Classes 2 and 3 read the array crosswise, class 2 from entry 2 and class 3 from
                // entry 1.
                case 2: factor = armour->classPercent[2] * 0.01f; break;
                case 3: factor = armour->classPercent[1] * 0.01f; break;
                default: break;
            }
        }
        // Armour can only lower damage: factors of 0.99 and above are ignored, which also spares
        // the zone test.
        if (factor < 0.99f && (armour->wholeBody == 1 || ENEMY_IsHitInZone(instance, hit->secondPoint, hit->hitPoint)))
            *damage *= factor;
    }
    if (!r->vulnerable) *damage = 0.0f;
    // UpdateMeter has already run for this hit, so the hit that fills the meter is itself reduced
    // by the factor just drawn.
    if (r->tactical.meterRising) *damage *= r->meterDamageFactor;
}

void ENEMY_ApplyHitDamage(float* damage, Instance* instance, const Vector& direction, const HitPayload* hit) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The source is looked up afresh, without ENEMY_OnHit's switch from a projectile to the
    // player. MeterSkipped needs the projectile itself to compare its object id.
    Instance* attacker = ENEMY_MessageInstance(hit->source.Raw());
    // The meter sees the damage before armour and invulnerability, so a blow that ends up harmless
    // can still fill it.
    const bool filled = UpdateMeter(instance, r, *damage, direction, hit, attacker);
    ENEMY_ScaleHitDamage(damage, instance, hit);
    if (r->timedHoldRequest)
        if (const auto* hold = reinterpret_cast<const TuningTimedHold*>(ENEMY_FindTuning(r->chain.current, 260)))
            *damage *= hold->damageFactor;

    // Hitting a different enemy ends the previous one's run of hits, so this must be read before
    // the reference is set to the new victim below.
    Instance* previous = INSTANCE_RefGet(&g_playerLastEnemyHit);
    if (previous && previous != instance)
        if (EnemyRecord* pr = ENEMY_GetRecord(previous)) pr->hitCount = 0;
    // The count is 16 bits wide and restarts at 0 after 32767 instead of overflowing.
    r->hitCount = r->hitCount == 32767 ? 0 : int16_t(r->hitCount + 1);
    g_playerHitSomething = 1;
    const int32_t type = ObjectType(instance);
    if (type == 9 && ENEMY_GetType9Data(&r->variant) && ENEMY_FindTuning(r->chain.current, 240) && filled)
        r->meterNotices[0] = r->meterNotices[1] = 1;
    INSTANCE_RefSet(&g_playerLastEnemyHit, instance);

    r->tactical.StampActivity(AI_Clock, hit->kind != 0);
    if (hit->hasHitPoint) r->lastHitPoint = hit->hitPoint;

    if (type == 10 && r->tree.GetActiveNodeType() == kNodeTypeLastStand) {
        // The outcome is worked out before the damage is applied: 30 damage against 30 health
        // leaves 0 and takes the fatal branch.
        if (r->health - *damage > 0.0f) {
            PHYSOB_TriggerEvent(instance, 126, 255, 0, nullptr);
        } else {
            PHYSOB_TriggerEvent(instance, 127, 255, 0, nullptr);
            r->flags |= kEnemyLastStand;
        }
    }
    // Returning from this branch also skips the meter notices and the meter reset below.
    if (type == 11 || type == 12) {
        // Their health falls through their own rules; only the debug switch
        // kills them outright.
        if (ENEMY_OneHitKill()) ENEMY_ApplyDamage(instance, hit, *damage, hit->kind);
        return;
    }
    if (type != 9 && type != 10 && filled) r->meterNotices[0] = r->meterNotices[1] = 1;
    // A fatal blow empties the meter and ends its raised state, even if the same blow has just
    // filled it.
    if (r->health - *damage <= 0.0f) {
        r->tactical.SetMeterRising(false);
        r->tactical.meter = 0.0f;
    }
    ENEMY_ApplyDamage(instance, hit, *damage, hit->kind);
}

void ENEMY_PlayHitVoice(Instance* instance, int32_t kind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    VocalBinding& b = r->vocal;
    // The voice data may still be waiting to be looked up, so the data and entry pointers are read
    // after this call.
    if (b.pendingId) AI_LookupObjectData(&b, instance, b.pendingId);
    const auto* data = static_cast<const VocalVariantData*>(b.data);
    const auto* entry = static_cast<const uint8_t*>(b.entry);
    if (!data || !entry) return;
    int32_t which;
    switch (kind) {
        case 6: case 11: which = 0; break;
        case 2: case 3: case 4: case 10: which = 1; break;
        default: which = 2; break;
    }
    int32_t pair[2];
    // The chosen number selects both the offset of the voice pair in the entry and the matching
    // chance in data.
    std::memcpy(pair, entry + kVocalHitPairOffsets[which], sizeof pair);
    ENEMY_PlayVoiceChance(instance, data->hitChances[which], pair);
}

// Gives perception an estimated place and not the attacker's real one: a point a tuned reach away
// from the enemy, in the attacker's direction.
void ENEMY_NoticeAttacker(Instance* instance, Instance* attacker) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !attacker) return;
    Vector p = instance->position;
    if (const auto* settings = reinterpret_cast<const PerceptionSettings*>(ENEMY_FindTuning040(r->chain.current))) {
        const Vector d = Sub(attacker->position, instance->position);
        const float planar = std::sqrt(d.x * d.x + d.y * d.y);
        // An attacker straight above or below has no planar direction, and dividing by 0 would
        // spoil the point, so the enemy's own position is kept.
        if (planar > 0.0f) {
            const float reach = float(ReadAt<int16_t>(settings, 34));
            // For an attacker 300 away in x and 400 in y, the planar distance is 500; a reach of
            // 250 moves the point by 150 and 200. It ends 100 below the enemy, and the upper point
            // 300 above.
            p.x += d.x / planar * reach;
            p.y += d.y / planar * reach;
            p.z += kNoticeDepth;
        }
    }
    const Vector upper(p.x, p.y, p.z + kNoticeHeight, 0.0f);
    r->perception.NoteTarget(attacker, p, upper, true);
}

void ENEMY_StartReactionTimer(EnemyRecord* r, const AiClock& start, int32_t seconds) {
    r->reactionWindowStart = start;
    r->reactionWindowEnd.SetPlusSeconds(start, seconds);
}

HitReactionRequest* ENEMY_BuildHitReaction(HitReactionRequest* out, const Vector& direction, int32_t wordA,
                                           int32_t wordB, float damage, int32_t kind, int32_t wordC,
                                           const TuningHealth* tuning) {
    *out = HitReactionRequest{tuning, direction, wordA, wordB, damage, kind, wordC};
    return out;
}

bool ENEMY_RequestHitReaction(Instance* instance, int32_t row, HitReactionRequest* request) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // These parameters are local, as is the request ENEMY_OnHit passes in, so the pointers given
    // to the state machine are valid only during the call.
    const StateParams params{request, kRequestHitReaction};
    return r->stateMachine.RequestPrimary(instance, row, &params);
}

void ENEMY_OnHit(Instance* instance, const HitPayload* hit, bool reactionsAllowed) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !hit) return;
    NodeTypePath path;
    path.Push(kNodeTypeEngaged);
    path.Push(kNodeTypeTimedSearch);
    // The tree node gets the untouched payload before this function changes the enemy's record.
    r->tree.SendToNodeByTypePath(path, instance, kMsgHit, hit);

    float damage = hit->amount;
    Vector direction(0.0f, 0.0f, 0.0f, 0.0f);
    const auto* h72 = reinterpret_cast<const TuningHealth*>(ENEMY_FindTuning072(r->chain.current));
    Instance* player = g_gameTracker.playerInstance.Get();
    Instance* attacker = ENEMY_MessageInstance(hit->source.Raw());
    PerceptionTarget* slot = nullptr;
    if (attacker) {
        // The direction is taken before the attacker may be replaced by the player, so the meter
        // distance and the reaction follow the place of the prop or projectile.
        direction = Sub(attacker->position, instance->position);
        // Blows of props and projectiles are hers.
        if (!(attacker->object->flags & kObjectCharacter) && attacker != player && player) attacker = player;
        // Looked up before ENEMY_NoticeAttacker, so that the sneak test below sees what the enemy
        // knew before this blow.
        slot = r->perception.FindSlot(attacker);
    }
    if (attacker && attacker == player) {
        bool sneak = false;
        // A sneak attack needs a living enemy that has not seen the player, with no slot counting
        // as unseen, and the player within the tuned planar radius.
        if (r->health > 0.0f && (!slot || !(slot->flags & kTargetSeen)) && h72 &&
            AI_IsWithinDistance2D(instance->position, player->position, float(ReadAt<int16_t>(h72, kSneakRadius)))) {
            // Only the local copy grows: an amount of 10 with a multiplier of 3 goes on as 30,
            // while the payload keeps 10.
            damage *= ReadAt<float>(h72, kSneakMultiplier);
            auto* pair = static_cast<InstancePairMessage*>(MSG_Alloc(sizeof(InstancePairMessage)));
            pair->first = instance;
            pair->second = player;
            AI_Broadcast<kMsgAllyAttacked>(instance, pair);
            if (const auto* alert = reinterpret_cast<const TuningAlert*>(ENEMY_FindTuning156(r->chain.current))) {
                ENEMY_StartReactionTimer(r, AI_Clock, alert->windowSeconds);
                INSTANCE_RefSet(&r->reactionCause, player);
                r->reactionTuning = reinterpret_cast<const uint8_t*>(alert);
            }
            sneak = true;
        }
        ENEMY_NoticeAttacker(instance, attacker);
        // A sneak attack has already sent its own broadcast. Without a slot there is no stored
        // position to report, so no noise is sent.
        if (!sneak && slot) {
            void* noise = MSG_InitContact(MSG_Alloc(48), instance, slot->Target(), slot->position, slot->point, 0, 0);
            AI_Broadcast<kMsgNoise>(instance, static_cast<const NoiseMessage*>(noise));
        }
        AI_Broadcast<kMsgAttackerKnown>(instance, instance);
    }
    ENEMY_PlayHitVoice(instance, hit->kind);
    ENEMY_ApplyHitDamage(&damage, instance, direction, hit);

    if (ObjectType(instance) == 8)
        if (const EnemyType8Data* d = ENEMY_GetType8Data(&r->variant); d && hit->wordL == 2 && hit->wordE == 1 &&
                                                                      d->triggers[0] > 0)
            EVENT_CallUnitTrigger(instance->unitId, d->triggers[0]);

    int32_t row = -1;
    // The meter state is read after the damage step, so a blow that fills the meter without
    // killing causes no hit reaction. The test of h72 must come before ENEMY_CanHitReact, which
    // reads from it.
    if (!r->tactical.meterRising && h72 && reactionsAllowed && ENEMY_CanHitReact(hit, h72, damage) &&
        AI_Clock.HasReached(r->hitReactionGate)) {
        HitReactionRequest request;
        ENEMY_BuildHitReaction(&request, direction, hit->wordB, hit->wordC, damage, hit->kind, hit->wordD, h72);
        // If the state machine refuses, row stays -1 and the debug note reports no reaction.
        if (ENEMY_RequestHitReaction(instance, kHitReactionRow, &request)) row = kHitReactionRow;
    }
    NoteHit(instance, attacker, damage, r->health, row);
}
