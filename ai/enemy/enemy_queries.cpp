/*
 * Answers numbered questions about an enemy with one 64-bit word, which may be a flag, a number or
 * an address. A delivered query goes to the state machine first, then to the record's callback;
 * the callback installed here is one large switch that passes codes it does not know to the
 * instance's default. Some codes take an argument from the shared query data: either a plain value
 * or the address of a caller's record to fill, in which case the returned word only says whether
 * it was filled. Many answers come from the tuning record current at that moment, so they can
 * change when the tuning is reselected.
 */
#include "ai/enemy/enemy_queries.h"

#include <cstdio>
#include <cstring>

#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "audio/dialogue/dialogue_manager.h"
#include "player/equipment/equipment.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_fades.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"
#include "ai/enemy/enemy_services.h"
#include "core/math/matrix.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/targets/target_lists.h"
#include "world/messages/message_ring.h"

namespace {

constexpr uint64_t kAnswerDying = 0x40000000;
constexpr uint64_t kAnswerNoHealth = 0x4000000;
constexpr uint32_t kEnemyPaused = 0x1;
constexpr uint32_t kEnemyScriptAnim = 0x100;
constexpr uint32_t kEnemyScripted = 0x200;
constexpr uint32_t kGameFlagAiOff = 0x4000;

uint64_t Word(const void* p) {
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

// Looked up anew on each call because chain.current changes with the tuning refresh. The result
// can be null, so callers test it before reading.
const TuningHealth* Health72(const EnemyRecord* r) {
    return reinterpret_cast<const TuningHealth*>(ENEMY_FindTuning072(r->chain.current));
}

// Queries 83, 242, 251 and 330 all choose their target through this call; other arguments here
// would change all four.
PerceptionTarget* BestTarget(EnemyRecord* r) {
    return r->perception.GetBestTarget(0x7FFFFFFF, false);
}

// The mark of animation section 0 that the animation system sets and a
// start clears.
bool AnimationDone(Instance* instance) {
    return INSTANCE_IsAnimLayerBitClear(instance, 0) != 0;
}

void* QueryOutput(size_t size, uint32_t code);
bool HeldByHer(Instance* instance);

// Query 193: whether a point id of the tuning's two names this enemy as
// one to aim at; while her held-target override is on, the enemy she
// holds is refused.
uint64_t PointIdAllowed(Instance* instance, const EnemyRecord* r, uint32_t id) {
    const TuningHealth* h = Health72(r);
    // Without the tuning the answer is 0 even while the override is on.
    if (!h) return 0;
    const bool named = int32_t(id) == h->overrideValues[0] || int32_t(id) == h->overrideValues[1];
    // Override off: a named id gives 1, any other 0. Override on: an id that is not named gives 1
    // as well, and so does a named one on an enemy she does not hold.
    if (!PLAYER_TestControlFlag29()) return named ? 1 : 0;
    // Her held-target override turns the answer round: only the points of
    // the enemy she holds are refused.
    return named && HeldByHer(instance) ? 0 : 1;
}

// The world point of a model hook: its segment's matrix applied to its
// offset; false for a segment the instance does not have.
bool HookPoint(Vector* out, Instance* instance, const ModelMarker& hook) {
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, hook.segment, "enemy model hook");
    if (!m) return false;
    // The fourth component is 1 so that the matrix's translation applies to the offset.
    MATH_TransformPoint(out, *m, Vector(hook.point[0], hook.point[1], hook.point[2], 1.0f));
    return true;
}

// The first hook of any of the object's models that `match` takes.
template <class Match>
const ModelMarker* FindHook(const Instance* instance, Match match) {
    // Every model of the object is searched in order, not just instance->model, so a hook may name
    // a segment the instance lacks; HookPoint then fails. The result points into the model's own
    // marker array and is not a copy.
    const ObjectData* object = instance->object;
    for (int32_t m = 0; object && m < object->modelCount; ++m) {
        const ObjectModel* model = OBJECT_GetModel(object, m);
        if (!model || !model->markers) continue;
        for (int32_t k = 0; k < model->markerCount; ++k)
            if (match(model->markers[k])) return &model->markers[k];
    }
    return nullptr;
}

void WriteVector(float* out, const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

float DistanceSquared(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Query 215: the point of a point id, taken from the tuning's two named
// segments (the one nearer her aim) or else from the model's hooks.
uint64_t PointOfId(Instance* instance, const EnemyRecord* r) {
    // Callers hand any word here; only a record in game memory is read.
    auto* request = reinterpret_cast<ModelPointRequest*>(const_cast<uint8_t*>(
        PHYSOB_Payload(instance, 215, INSTANCE_GetQueryData(), sizeof(ModelPointRequest))));
    if (!request) return 0;
    const int32_t id = int32_t(request->id);
    if (const TuningHealth* h = Health72(r); h && (id == h->overrideValues[0] || id == h->overrideValues[1])) {
        // Either named id leads to the same choice between both segments; which of the two ids
        // matched plays no part. A negative key means no segment: keys 5 and -1 give 5, and two
        // negative keys leave segment 0.
        const int32_t a = h->overrideKeys[0], b = h->overrideKeys[1];
        int32_t segment = 0;
        if (a >= 0 && b >= 0) {
            const Matrix* ma = INSTANCE_SegmentMatrixAt(instance, a, "enemy query 215");
            const Matrix* mb = INSTANCE_SegmentMatrixAt(instance, b, "enemy query 215");
            Instance* player = g_gameTracker.playerInstance.Get();
            const Matrix* aim = player ? INSTANCE_SegmentMatrixAt(
                                             player, g_playerTuningBlock.Get(kTuningUpperSegment), "her aim segment")
                                       : nullptr;
            segment = b;
            // Row 3 holds a matrix's translation. Segment b stands unless all three matrices exist
            // and a is strictly nearer, so a tie goes to b.
            if (ma && mb && aim &&
                DistanceSquared(ma->Row(3), aim->Row(3)) < DistanceSquared(mb->Row(3), aim->Row(3)))
                segment = a;
        } else if (a >= 0 || b >= 0) {
            segment = a >= 0 ? a : b;
        }
        const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, "enemy query 215");
        if (!m) return 0;
        WriteVector(request->point, m->Row(3));
        return 1;
    }
    const ModelMarker* hook =
        FindHook(instance, [&](const ModelMarker& marker) { return int32_t(marker.key) == id; });
    Vector world;
    if (!hook || !HookPoint(&world, instance, *hook)) return 0;
    WriteVector(request->point, world);
    return 1;
}

// Whether the target she holds with her special aim is this enemy.
bool HeldByHer(Instance* instance) {
    if (!gPlayer || !gPlayer->lockRecord.slot) return false;
    // The casts check nothing: the slot's pointer must be the HandleOwner base of a TargetRecord.
    const auto* held =
        static_cast<const TargetRecord*>(static_cast<HandleOwner*>(gPlayer->lockRecord.slot->pointer.Get()));
    return held && INSTANCE_RefGet(&held->instance) == instance;
}

// The caller's record a query fills: from level code only when it lies in
// memory level code may write.
void* QueryOutput(size_t size, uint32_t code) {
    void* out = reinterpret_cast<void*>(uintptr_t(INSTANCE_GetQueryData()));
    if (!out) return nullptr;
    // Only calls from level code have their address tested, over the full size, so size must cover
    // every byte the caller of this function will write.
    if (EVENT_InLevelCodeService()) {
        char who[32];
        snprintf(who, sizeof who, "Enemy query %u", unsigned(code));
        if (!EVENT_IsWritable(out, size, who)) return nullptr;
    }
    return out;
}

}  // namespace

int32_t ENEMY_HealthForDisplay(float health) {
    // The cast below drops the fraction, so 0.4 would show as 0 on an enemy that still has health.
    // As it stands 0.4 gives 1, 2.9 gives 2 and -3 gives 0.
    if (health > 0.0f && health <= 1.0f) return 1;
    return health > 0.0f ? int32_t(health) : 0;
}

uint64_t ENEMY_HandleQuery(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return INSTANCE_DefaultQuery(instance, code);
    const EnemyData* data = ENEMY_GetData(instance);
    switch (code) {
        case 0:
            // The two bits are independent; an enemy that is dying with no health left answers
            // 0x44000000.
            return (ENEMY_IsDyingOrDead(instance) ? kAnswerDying : 0) | (r->health <= 0.0f ? kAnswerNoHealth : 0);
        // This is bit 9, the answer that goes with keeping carrierMotion in the record.
        case 1: return 0x200;
        case 11: {
            const uint8_t* look = ENEMY_FindTuning(r->chain.current, 36);
            return look ? Word(INSTANCE_SegmentMatrixAt(instance, int8_t(look[1]), "enemy query 11")) : 0;
        }
        // While the enemy is not vulnerable this is 0 whatever its health.
        case 29: return r->vulnerable ? uint64_t(ENEMY_HealthForDisplay(r->health)) : 0;
        case 83: {
            PerceptionTarget* best = BestTarget(r);
            return best ? Word(best->Target()) : 0;
        }
        // Listed so that these codes get a plain 0 and INSTANCE_DefaultQuery is not asked.
        case 85: case 207: case 213: case 214: case 239: case 240: return 0;
        case 171: return ENEMY_IsDyingOrDead(instance) ? 1 : 0;
        case 193: return PointIdAllowed(instance, r, INSTANCE_GetQueryData());
        case 204: return data ? uint32_t(data->spare4) : 0;
        case 205: return data ? uint32_t(data->objectType) : 0;
        // A setId of -1 goes out as 0xFFFFFFFF with the upper half zero, so a caller has to narrow
        // the word to 32 bits to see -1.
        case 206: return uint32_t(r->chain.setId);
        case 211: {
            // Each enemy keeps its own answer: a shared one gave one enemy
            // the offset of the enemy asked before it.
            const ObjectData* object = instance->object;
            // Reading matrices[1] needs a model with at least two segments. If a check fails, the
            // previous offset stands, at first (0, 0, 200). The caller gets the address of the
            // record's field, which the next query 211 may overwrite.
            if (instance->matrices && object && instance->model >= 0 && instance->model < object->modelCount)
                if (const ObjectModel* model = object->models[instance->model].Get(); model && model->segmentCount > 1) {
                    const Matrix& m = instance->matrices[1];
                    r->segmentOffset = Vector(m.m[3][0] - instance->position.x, m.m[3][1] - instance->position.y,
                                              m.m[3][2] - instance->position.z, 0.0f);
                }
            return Word(&r->segmentOffset);
        }
        case 215: return PointOfId(instance, r);
        case 242: return BestTarget(r) ? 1 : 0;
        case 243: return (g_gameTracker.gameFlags & kGameFlagAiOff) || (r->flags & kEnemyPaused) ? 1 : 0;
        case 251: {
            const PerceptionTarget* best = BestTarget(r);
            return best && (best->flags & kTargetSeenClear) ? 1 : 0;
        }
        case 301: return data ? data->speakerData.Raw() : 0;
        case 302: case 303: case 304:
            return data && data->speakerData ? uint64_t(uint32_t(g_dialogueManager.Query(instance, code))) : 0;
        case 323: return INSTANCE_GetFade(instance) < 0.1f ? 1 : 0;
        case 324: case 327: return 640;
        case 325: return 160;
        case 326: return 800;
        case 330: {
            Vector point;
            if (!ENEMY_GetAimPoint(&point, instance, BestTarget(r), nullptr)) return 0;
            // The caller copies it before the scratch ring wraps.
            auto* xyz = static_cast<float*>(MSG_Alloc(12));
            xyz[0] = point.x;
            xyz[1] = point.y;
            xyz[2] = point.z;
            return MSG_Word(xyz);
        }
        case 331: return r->stateMachine.channels[0].current == kStateRowSignal ? 1 : 0;
        case 334:
            // The order decides when both flags are set: a scripted enemy reports whether its
            // animation is done, and only without that flag does kEnemyScriptAnim answer 1
            // outright.
            if (r->flags & kEnemyScripted) return AnimationDone(instance) ? 1 : 0;
            if (r->flags & kEnemyScriptAnim) return 1;
            return r->stateMachine.channels[0].current == kStateRowPlayAnim && AnimationDone(instance) ? 1 : 0;
        case 340: {
            const TuningHealth* h = Health72(r);
            // The byte is read as signed and then widened as 32 bits: 0xFF becomes -1 and leaves
            // as 0xFFFFFFFF.
            return h ? uint64_t(uint32_t(int32_t(reinterpret_cast<const int8_t*>(h)[642]))) : 0;
        }
        case 341: {
            const TuningHealth* h = Health72(r);
            return h ? uint64_t(uint32_t(int32_t(h->overrideKeys[0]))) : 0;
        }
        case 342: {
            const TuningHealth* h = Health72(r);
            return h ? uint64_t(uint32_t(h->overrideValues[0])) : 0;
        }
        case 343: {
            // Room for a whole Vector is asked for because WriteVector stores four floats. The
            // record is left untouched when no hook is found.
            auto* out = static_cast<float*>(QueryOutput(sizeof(Vector), code));
            if (!out) return 0;
            const ModelMarker* hook = FindHook(instance, [](const ModelMarker& marker) { return marker.targetBits & 1u; });
            Vector world;
            if (!hook || !HookPoint(&world, instance, *hook)) return 0;
            WriteVector(out, world);
            return 1;
        }
        case 345: {
            // The health pairs: their count and where they start.
            const TuningHealth* h = Health72(r);
            if (!h || h->pairCount < 1) return 0;
            auto* out = static_cast<uint32_t*>(QueryOutput(8, code));
            if (!out) return 0;
            out[0] = uint32_t(h->pairCount);
            // The pairs are not copied: the caller gets their 32-bit address and reads them in
            // place in the tuning.
            out[1] = PTR32_Address(TUNING_HealthPairs(h));
            return 1;
        }
        case 347: {
            const auto* alert = reinterpret_cast<const TuningAlert*>(ENEMY_FindTuning156(r->chain.current));
            if (!alert) return 0;
            auto* out = static_cast<int32_t*>(QueryOutput(sizeof alert->lookWords, code));
            if (!out) return 0;
            std::memcpy(out, alert->lookWords, sizeof alert->lookWords);
            return 1;
        }
        case 349: case 350: return ENEMY_IsFreeForInteraction(instance) ? 1 : 0;
        default: return INSTANCE_DefaultQuery(instance, code);
    }
}

uint64_t ENEMY_DeliverQuery(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return 0;
    uint64_t answer = 0;
    // The return value tells whether a state answered, so a state's answer of 0 is final and does
    // not reach the callback.
    if (r->stateMachine.DispatchQuery(&answer, instance, code)) return answer;
    return r->queryCallback ? r->queryCallback(instance, code) : 0;
}

void ENEMY_SetDefaultQueryHandler(EnemyRecord* record) {
    // Until this runs queryCallback is null, and a delivered query that no state answers gives 0.
    // A handler set later replaces this one entirely.
    record->queryCallback = ENEMY_HandleQuery;
}
