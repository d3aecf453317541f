/*
 * Gives an instance a simulated rope that hangs from its position. Init makes a zeroed record and
 * binds the markup; the rope proxy comes later, on the first process call or earlier if another
 * caller strings it between two points of its own. Messages let go of either end or shift the rope
 * with the world, and releases are remembered in the record so they also hold for a rope not yet
 * strung. The same init function, called with the deinit flag set, gives the markup and proxy
 * back.
 */
#include "objects/families/hanging_rope.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/rope_proxy.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"

namespace {

// Init clears the whole record, so null pointers and zero flags are the normal state of a rope
// that is not strung yet.
struct RopeRecord {
    PhysObHeader header;
    RopeProxy* proxy;    // null until strung
    MarkupLink* markup;  // null when none is bound
    uint32_t ropeFlags;  // bit 0 the top was let go, bit 1 the bottom
};

constexpr uint32_t kMessageReleaseTop = 0x80008A;
constexpr uint32_t kMessageReleaseBottom = 0x80008B;
constexpr uint32_t kMessageWorldShift = 0x100008;
constexpr uint32_t kTopReleased = 0x1, kBottomReleased = 0x2;

// Null for another family or when the instance has no header, so the cast is reached just for
// records made by PHYSOB_RopeInit.
RopeRecord* Record(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyHangingRope) && PHYSOB_Header(instance)
               ? static_cast<RopeRecord*>(instance->classData)
               : nullptr;
}

const HangingRopeData* Data(const Instance* instance) {
    return reinterpret_cast<const HangingRopeData*>(PHYSOB_Data(instance));
}

// The order matters: the rope is torn down first, then the destructor runs by hand because the
// proxy was built with placement new, and last the block goes back to the allocator. Clearing the
// pointer makes a second call do nothing.
void FreeProxy(RopeRecord* record) {
    if (!record->proxy) return;
    ROPE_DestroyProxy(record->proxy);
    record->proxy->~RopeProxy();
    MEM_Free(record->proxy);
    record->proxy = nullptr;
}

}  // namespace

void PHYSOB_RopeInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        RopeRecord* record = Record(instance);
        if (!record) return;
        if (record->markup && g_markupManager)
            MARKUP_ReleaseHolder(g_markupManager, instance, record->markup);
        // Cleared even when there is no markup manager to release it to, so no query can hand out
        // the old link.
        record->markup = nullptr;
        FreeProxy(record);
        return;
    }
    // A rope is grabbed from far off: it never sleeps out of range.
    PHYSOB_SetActivationRange(instance, -1.0f);
    auto* record = static_cast<RopeRecord*>(MEM_Alloc(sizeof(RopeRecord)));
    if (!record) return;
    // Must come before the markup is bound, because binding is given the address of a field in
    // this record and clearing later would wipe what it stored.
    memset(static_cast<void*>(record), 0, sizeof(RopeRecord));
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    if (g_markupManager) MARKUP_BindToInstance(g_markupManager, instance, &record->markup);
    PHYSOB_SetState(instance, PHYSOB_RopeState, 0);
}

RopeProxy* PHYSOB_RopeBuildBetween(Instance* instance, const Vector& top, const Vector& bottom) {
    RopeRecord* record = Record(instance);
    const HangingRopeData* data = Data(instance);
    // A rope that is already strung is left alone and the caller gets null, not the existing
    // proxy.
    if (!record || !data || record->proxy) return nullptr;
    RopeDescription d{};
    // End A is the top and end B the bottom throughout: the insets below follow that pairing, as
    // do the release calls.
    d.endA = top;
    d.endB = bottom;
    d.gravity = data->gravity;
    d.carried[0] = data->carried[0];
    d.carried[1] = data->carried[1];
    d.hangingDamping = data->hangingDamping;
    d.climbSpeedDamping = data->climbSpeedDamping;
    d.insetB = data->insetBottom;
    d.insetA = data->insetTop;
    d.density = data->density;
    d.windStrength = data->windStrength;
    d.jointSoftness = data->jointSoftness;
    d.referenceLength = data->referenceLength;
    d.fixedA = true;
    d.fixedB = false;
    void* block = MEM_Alloc(sizeof(RopeProxy));
    if (!block) return nullptr;
    auto* proxy = new (block) RopeProxy();
    ROPE_ConstructProxy(proxy);
    record->proxy = proxy;
    // A refused rope is kept without joints: it is tried no further.
    ROPE_InitProxy(proxy, d);
    // Applies releases that arrived before stringing. If the top was let go before the first
    // process call, bit 0 is already set and the new rope starts with its top free, although
    // fixedA above is true.
    if (record->ropeFlags & kTopReleased) ROPE_ReleaseEndA(proxy);
    if (record->ropeFlags & kBottomReleased) ROPE_ReleaseEndB(proxy);
    return proxy;
}

RopeProxy* PHYSOB_RopeBuild(Instance* instance) {
    const HangingRopeData* data = Data(instance);
    if (!data) return nullptr;
    const Vector top = instance->position;
    // Only z changes: an instance at z 1000 with length 300 gets its bottom end at z 700, straight
    // below the top.
    return PHYSOB_RopeBuildBetween(instance, top, Vector(top.x, top.y, top.z - data->length));
}

void PHYSOB_RopeProcess(Instance* instance, GameTracker*) {
    RopeRecord* record = Record(instance);
    // Tried on each call until a proxy exists, so a failed allocation is attempted again on the
    // next one.
    if (record && !record->proxy) PHYSOB_RopeBuild(instance);
    // The rope steps with every other rope after the world step.
}

uint64_t PHYSOB_RopeQuery(Instance* instance, uint32_t code) {
    RopeRecord* record = Record(instance);
    // Before stringing this answers 0; asking does not build the rope.
    if (record && code == kQueryRopeProxy) return uint64_t(uintptr_t(record->proxy));
    if (record && code == kQueryRopeMarkup) return uint64_t(uintptr_t(record->markup));
    return PHYSOB_DefaultQuery(instance, code);
}

MessagePair* PHYSOB_RopeState(Instance* instance, MessagePair* message) {
    RopeRecord* record = Record(instance);
    if (!record) return message;
    switch (message->code) {
        case kMessageReleaseTop:
            if (record->proxy) ROPE_ReleaseEndA(record->proxy);
            // Recorded whether or not a rope exists, since PHYSOB_RopeBuildBetween reads these
            // bits when it strings one.
            record->ropeFlags |= kTopReleased;
            return nullptr;
        case kMessageReleaseBottom:
            if (record->proxy) ROPE_ReleaseEndB(record->proxy);
            record->ropeFlags |= kBottomReleased;
            return nullptr;
        case kMessageWorldShift:
            // Twelve bytes are three floats, copied out because the payload is a plain byte
            // pointer. With no proxy there are no rope points to move, and the message still
            // counts as handled.
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12)) {
                float shift[3];
                memcpy(shift, p, 12);
                if (record->proxy) ROPE_ShiftProxy(record->proxy, Vector(shift[0], shift[1], shift[2]));
            }
            return nullptr;
        default:
            return message;
    }
}

RopeProxy* PHYSOB_RopeProxyOf(const Instance* instance) {
    const RopeRecord* record = Record(instance);
    return record ? record->proxy : nullptr;
}

MarkupLink* PHYSOB_RopeMarkupOf(const Instance* instance) {
    const RopeRecord* record = Record(instance);
    return record ? record->markup : nullptr;
}

void PHYSOB_CheckRopeData(const SectionBounds& bounds, const HangingRopeData* data) {
    const float values[] = {data->gravity,      data->carried[0],  data->carried[1],       data->hangingDamping,
                            data->climbSpeedDamping, data->insetBottom, data->insetTop,    data->density,
                            data->windStrength, data->jointSoftness, data->referenceLength, data->length};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("rope data", "holds a setting that is not finite");
    // Written as a negated comparison so that a NaN would fail it as well as zero and negative
    // lengths.
    if (!(data->length > 0.0f)) bounds.Fail("rope data", "has a length that is not positive");
    if (data->insetTop < 0.0f || data->insetBottom < 0.0f) bounds.Fail("rope data", "has a negative inset");
    // Equality fails too: length 100 with insets 40 and 60 leaves no rope between them, while 40
    // and 50 leave 10 and pass.
    if (data->insetTop + data->insetBottom >= data->length) bounds.Fail("rope data", "has insets that fill its length");
}
