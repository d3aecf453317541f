/*
 * Tells sensing instances what they can perceive, in two stages. One walk of the active list
 * gathers perceivers, with their eye matrices, and targets, with their kinds, into two scratch
 * lists. Then every gathered perceiver gets a start message, a record for each target that passes
 * the kind and range tests, and an end message. Gathering first lets a perceiver be tested against
 * targets that come after it in the active list.
 */
#include "world/instance/perception.h"

#include <cmath>
#include <cstring>

#include "core/memory/stack.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

// Queries: the eye matrix (or null), whether the instance is not a target,
// and its kind mask.
constexpr uint32_t kPlayerKind = 1;
constexpr int32_t kListEntries = 208;

struct Perceiver {
    // Kept by pointer, not copied: the matrix must stay valid until the perceiver's turn in the
    // second loop.
    Ptr32<const Matrix> eye;
    Ptr32<Instance> instance;
};
struct Target {
    uint32_t kinds;
    Ptr32<Instance> instance;
};
static_assert(sizeof(Perceiver) == 8 && sizeof(Target) == 8);

const Matrix* EyeOf(Instance* instance) {
    return MSG_Query<kQueryEyeMatrix>(instance);
}

// The handler check comes before both queries. The player is refused because the pass has already
// put it in entry 0. A kind mask of 0 also refuses.
bool IsTarget(Instance* instance, const Instance* player, uint32_t* kinds) {
    if ((instance->flags & INSTANCE_FLAG_DEAD) || (instance->flags2 & INSTANCE_FLAG2_ASLEEP) || instance == player ||
        instance->targetRadius < 0.0f || !instance->queryHandler || INSTANCE_Query(instance, kQueryUntargetable))
        return false;
    *kinds = uint32_t(INSTANCE_Query(instance, kQueryKind));
    return *kinds != 0;
}

void Perceive(Instance* perceiver, const Matrix& eye, const Target* targets, int32_t targetCount) {
    MSG_Post<kMsgPerceptionStart>(perceiver);
    Matrix inverse = MATH_IdentityMatrix;
    MATH_TransposeRotation(&inverse, eye);
    // A mask of exactly 1 stops after entry 0; a mask of 3 goes through the whole list and keeps
    // targets whose kinds share either bit.
    const int32_t considered = perceiver->senseMask == kPlayerKind && targetCount > 0 ? 1 : targetCount;
    for (int32_t i = 0; i < considered; ++i) {
        Instance* target = targets[i].instance;
        if (target == perceiver || !(targets[i].kinds & perceiver->senseMask)) continue;
        const Matrix* reference = EyeOf(target);
        // A target without an eye matrix is placed by its first matrix; one with neither is
        // skipped.
        if (!reference) reference = target->matrices;
        if (!reference) continue;
        PerceptionRecord record;
        if (!INSTANCE_InRange(perceiver, target, Vector(reference->m[3][0], reference->m[3][1], reference->m[3][2]),
                              &record, inverse))
            continue;
        // Allocated only after the range test, so a target out of range takes no message memory.
        auto* payload = static_cast<PerceptionRecord*>(MSG_Alloc(sizeof record));
        *payload = record;
        MSG_Post<kMsgPerceived>(perceiver, payload);
    }
    MSG_Post<kMsgPerceptionEnd>(perceiver);
}

}  // namespace

void INSTANCE_PerceptionPass() {
    TRACE_NoteCall("INSTANCE_PerceptionPass");
    Instance* player = g_gameTracker.playerInstance;
    Perceiver* perceivers = static_cast<Perceiver*>(MEM_ScratchAlloc(kListEntries * sizeof(Perceiver)));
    Target* targets = static_cast<Target*>(MEM_ScratchAlloc(kListEntries * sizeof(Target)));
    int32_t perceiverCount = 0, targetCount = 0;
    // Target 0 is the player, the only one a sense mask of 1 looks at.
    if (player) targets[targetCount++] = Target{kPlayerKind, player};
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->flags2 & INSTANCE_FLAG2_FROZEN) continue;
        if ((instance->flags2 & INSTANCE_FLAG2_SENSES) && !(instance->flags2 & INSTANCE_FLAG2_ASLEEP) &&
            perceiverCount < kListEntries) {
            if (const Matrix* eye = EyeOf(instance)) perceivers[perceiverCount++] = Perceiver{eye, instance};
        }
        uint32_t kinds;
        if (targetCount < kListEntries && IsTarget(instance, player, &kinds))
            targets[targetCount++] = Target{kinds, instance};
    }
    // With no player the first target is not the player's place.
    for (int32_t i = 0; i < perceiverCount; ++i) {
        Instance* perceiver = perceivers[i].instance;
        if (perceiver->senseMask == kPlayerKind && !player) {
            MSG_Post<kMsgPerceptionStart>(perceiver);
            MSG_Post<kMsgPerceptionEnd>(perceiver);
            continue;
        }
        Perceive(perceiver, *perceivers[i].eye, targets, targetCount);
    }
    MEM_ScratchFree(kListEntries * sizeof(Target));
    MEM_ScratchFree(kListEntries * sizeof(Perceiver));
}

// Distance is measured from the perceiver's position, though the direction is turned into its eye
// frame. An offset of (3, 4, 12) gives distance 13, horizontal distance 5 and height difference
// 12; a sense range of 13 refuses it and leaves out untouched.
bool INSTANCE_InRange(const Instance* perceiver, Instance* target, const Vector& position, PerceptionRecord* out,
                      const Matrix& inverse) {
    const Vector d(position.x - perceiver->position.x, position.y - perceiver->position.y,
                   position.z - perceiver->position.z);
    const float distance = d.Length();
    if (distance >= perceiver->senseRange) return false;
    inverse.MulDirection(&out->localDirection, d);
    out->targetPosition = position;
    out->target = target;
    out->distance = distance;
    out->horizontalDistance = sqrtf(d.x * d.x + d.y * d.y);
    out->heightDifference = d.z;
    return true;
}
