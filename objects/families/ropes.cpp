/*
 * Runs a rope instance around a proxy that holds the simulated rope, whose ends can be fixed, left
 * loose or held by the bodies of other objects. Init only makes the record and binds the markup;
 * Process builds the proxy on the first call at which the objects it hangs on can be found, and
 * PHYSOB_RopeBuildBetween builds one between two given points. Once it exists, Process lets go of
 * ends whose object has gone and fits the markup box to the present end points. Releases are noted
 * in the record for the save; a restore message only stores them, and the build replays them.
 */
#include "objects/families/ropes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "audio/effects/sound_data_check.h"
#include "core/resources/section_bounds.h"
#include "objects/part_sets.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kRecordDisabled = 0x2000;
// End A of the proxy is the top and end B the bottom throughout. These bits are written to the
// save, so their values must not change.
constexpr uint32_t kTopReleased = 0x1, kBottomReleased = 0x2;
constexpr uint8_t kPartZero = 255;
constexpr float kSqrtTwo = 1.414214f;
// Lengths at or below this count as zero, which keeps the markup box from dividing by them.
constexpr float kTinyLength = 1.1920929e-7f;
constexpr float kBuildJitter = 10.0f;

// An end that hangs on another object: the object (gone objects release
// the end), the instance whose body holds it and where that body was when
// the rope was built.
struct RopeEndHold {
    InstanceRef object;
    // Either one of the object's parts or the object itself; the reference above follows the
    // object, not this holder.
    Instance* holder;
    RigidBody* body;
    // Read before the rope is built and written back to the body afterwards.
    Vector position;
    Quaternion orientation;
};

// Allocated raw and zeroed, so the references start empty and the proxy null. The proxy is a block
// of its own, released by FreeProxy.
struct RopeRecord {
    PhysObHeader header;
    RopeProxy* proxy;    // null until built
    MarkupLink* markup;  // null when none is bound
    PhysObHitRecord hit;
    uint32_t ropeFlags;  // kTopReleased, kBottomReleased
    // Set by the restore message and cleared by ApplyRestore; the two saved words below mean
    // something only while it is 1.
    int32_t restorePending;
    uint32_t savedFlags;
    uint32_t savedRopeFlags;
    // The ends' objects, held while the rope is built on their bodies.
    InstanceRef attached[2];
};

// The saved layout, two words with the flags first. The query writes it and the restore message
// reads it, so both must change together.
struct RopeSave {
    uint32_t flags;
    uint32_t ropeFlags;
};
static_assert(sizeof(RopeSave) == 8);

// Null for another family or an instance without a header; callers treat that as not being a rope.
RopeRecord* Record(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyRope) && PHYSOB_Header(instance)
               ? static_cast<RopeRecord*>(instance->classData)
               : nullptr;
}

const RopeData* Data(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyRope) ? reinterpret_cast<const RopeData*>(PHYSOB_Data(instance))
                                                   : nullptr;
}

// The placement's extra record, when the instance was placed with one.
const RopePlacement* Placement(const Instance* instance) {
    const auto* block = static_cast<const uint8_t*>(instance->introBlock);
    if (!block) return nullptr;
    uint32_t kind;
    memcpy(&kind, block, sizeof kind);
    // Only these two kinds carry a rope placement. With another kind the block is ignored, and the
    // rope hangs straight down from the instance's own position.
    if (kind != kIntroBlockNumbers && kind != kIntroBlockRopeAlt) return nullptr;
    return reinterpret_cast<const RopePlacement*>(block + sizeof kind);
}

// Undoes NewProxy step by step. The object was made by placement new in a MEM_Alloc block, so the
// destructor is called by hand and the block goes back through MEM_Free.
void FreeProxy(RopeRecord* record) {
    if (!record->proxy) return;
    ROPE_DestroyProxy(record->proxy);
    record->proxy->~RopeProxy();
    MEM_Free(record->proxy);
    record->proxy = nullptr;
}

// Leaves ends, bodies and fixed flags alone, so it may run before or after they are set.
void FillFromData(RopeDescription* d, const RopeData* data) {
    d->gravity = data->gravity;
    d->carried[0] = data->carried[0];
    d->carried[1] = data->carried[1];
    d->hangingDamping = data->hangingDamping;
    d->climbSpeedDamping = data->climbSpeedDamping;
    d->insetB = data->insetB;
    d->insetA = data->insetA;
    d->density = data->density;
    d->windStrength = data->windStrength;
    d->jointSoftness = data->jointSoftness;
    d->referenceLength = data->referenceLength;
    d->sounds = data->sound.Get();
}

// Null means only that the allocation failed. The result of ROPE_InitProxy is not looked at, so a
// returned proxy may be a refused rope.
RopeProxy* NewProxy(Instance* instance, RopeRecord* record, const RopeDescription& d) {
    void* block = MEM_Alloc(sizeof(RopeProxy));
    if (!block) return nullptr;
    auto* proxy = new (block) RopeProxy();
    ROPE_ConstructProxy(proxy);
    record->proxy = proxy;
    // A refused rope is kept without joints: it is tried no further.
    ROPE_InitProxy(proxy, d);
    char what[64];
    snprintf(what, sizeof what, "built, span %.1f", proxy->span);
    PHYSOB_TraceEvent(instance, what);
    return proxy;
}

// A pending restore replays the releases the save remembers.
void ApplyRestore(RopeRecord* record) {
    // Needs a built proxy, as the releases act on it; both callers run it only after NewProxy has
    // returned one.
    if (!record->restorePending) return;
    record->header.flags = record->savedFlags;
    // Only the low byte is taken: a saved 0x102 becomes 0x2, which releases the bottom and leaves
    // the top held.
    record->ropeFlags = record->savedRopeFlags & 0xFF;
    if (record->ropeFlags & kTopReleased) ROPE_ReleaseEndA(record->proxy);
    if (record->ropeFlags & kBottomReleased) ROPE_ReleaseEndB(record->proxy);
    record->restorePending = 0;
}

// An end on another object: its body, the marker point as the end, and the
// body's pose; false when the object or a body is missing.
bool HoldEnd(const RopePlacement* placement, bool top, RopeEndHold* hold, Vector* end) {
    // On failure neither the hold nor the end is written. The holder returned by
    // PHYSOB_RopeAttachBody has a body, so the pose can be read without a further test.
    Instance* object = INSTANCE_FindByIntroId(top ? placement->topIntro : placement->bottomIntro);
    Instance* holder = object ? PHYSOB_RopeAttachBody(placement, top, object) : nullptr;
    if (!holder) return false;
    INSTANCE_RefSet(&hold->object, object);
    hold->holder = holder;
    hold->body = holder->physicsBody;
    hold->position = PHYS_GetBodyPosition(hold->body);
    hold->orientation = PHYS_GetBodyQuaternion(hold->body);
    // The marker is searched on the holder, so for an object made of parts it is the part's own
    // marker that counts.
    PHYSOB_RopeMarkerPoint(top ? placement->topMarker : placement->bottomMarker, end, holder);
    return true;
}

// Where a placement with that intro id stands, when it is loaded.
bool PlacementPosition(uint16_t introId, Vector* out) {
    // Id 0 means none. On false the output is untouched, and the caller supplies its own end
    // point.
    if (!introId) return false;
    const Intro* intro = STREAM_FindIntroInLoadedUnits(introId, nullptr);
    if (!intro) return false;
    *out = intro->position;
    out->w = 0.0f;
    return true;
}

// Her rope, when it is this one.
void ForgetPlayerRope(const Instance* instance) {
    // The player keeps a reference to the rope in use; it is emptied here before the proxy behind
    // it is freed.
    if (gPlayer && gPlayer->ropeInstance.instance == instance) gPlayer->ropeInstance = InstanceRef{};
}

// An end whose object went is let go before the rope steps again; its body
// went with it, so the release may not read it.
void ReleaseGoneEnds(RopeRecord* record) {
    for (int end = 0; end < 2; ++end) {
        InstanceRef& ref = record->attached[end];
        // Skips an end that never had an object and one whose object still lives. What remains is
        // a reference that was set but no longer resolves.
        if (!ref.instance || INSTANCE_RefGet(&ref)) continue;
        // Emptied so that the release happens once and not on every later call.
        ref = InstanceRef{};
        RopeProxy* proxy = record->proxy;
        if (end == 0) {
            // Has to be cleared before the release below, which would otherwise find a pointer to
            // a body that no longer exists.
            proxy->description.bodyA = nullptr;
            ROPE_ReleaseEndA(proxy);
        } else {
            proxy->description.bodyB = nullptr;
            ROPE_ReleaseEndB(proxy);
        }
    }
}

// A rope shorter than the shortest line she may climb cannot be grabbed:
// its markup, which her rope states look for, goes.
void ForgetShortRope(Instance* instance, RopeRecord* record) {
    if (!record->markup || !record->proxy) return;
    // Written as a negated less-than, so a span equal to the limit keeps its markup. The test runs
    // once, after the build, and uses the span of that moment.
    if (!(record->proxy->span < g_playerTuningBlock.Get(kTuningGrappleShortestClimb))) return;
    if (g_markupManager) MARKUP_ReleaseHolder(g_markupManager, instance, record->markup);
    record->markup = nullptr;
}

// Fits an axis-aligned box round the straight line between the rope's ends, lengthened at both
// ends and widened by a radius. The caller must have checked the proxy, the markup and the
// manager.
void UpdateMarkupBox(RopeRecord* record) {
    const float* params = MARKUP_GetLevelParams(kMarkupRope);
    const float extendBottom = params[0] * kSqrtTwo;
    const float extendTop = params[1] * kSqrtTwo;
    const float radius = params[2] * kSqrtTwo;
    Vector top, bottom;
    ROPE_GetEndPoints(record->proxy, &top, &bottom);
    Vector d = bottom;
    d.Sub(top);
    const float length = d.Length();
    // A rope without length has no direction to extend along, and negative extensions could use up
    // its whole length. In both cases, and for a length that is not a number, the old box stays.
    if (!(length > kTinyLength) || !(length + extendTop + extendBottom > kTinyLength)) return;
    // d points from top to bottom, so the top moves against it and the bottom along it. With the
    // top at z 200, the bottom at z 100 and an extension of 20, the top becomes 200 + 100 * 20 /
    // 100 = 220.
    top = Vector(top.x - d.x * extendTop / length, top.y - d.y * extendTop / length, top.z - d.z * extendTop / length);
    bottom = Vector(bottom.x + d.x * extendBottom / length, bottom.y + d.y * extendBottom / length,
                    bottom.z + d.z * extendBottom / length);
    Vector span = bottom;
    span.Sub(top);
    Vector e;
    // The rope may run either way along an axis, while half sizes must not be negative.
    MATH_VectorAbs(&e, span);
    const Vector centre((top.x + bottom.x) * 0.5f, (top.y + bottom.y) * 0.5f, (top.z + bottom.z) * 0.5f);
    // Each axis gets half the span plus the radius scaled by how far the rope leans away from that
    // axis. For a vertical rope of length 100, no extension and radius 10, x gets 0 + 10 * 100 /
    // 100 = 10 and z gets 50 + 0 = 50.
    const Vector half(e.x * 0.5f + radius * std::sqrt(e.y * e.y + e.z * e.z) / length,
                      e.y * 0.5f + radius * std::sqrt(e.x * e.x + e.z * e.z) / length,
                      e.z * 0.5f + radius * std::sqrt(e.x * e.x + e.y * e.y) / length);
    MARKUP_UpdateBox(g_markupManager, record->markup, centre, half);
}

}  // namespace

void PHYSOB_RopeInit(Instance* instance, GameTracker*) {
    // Teardown takes this branch and returns before the allocation. The markup is released with
    // the instance as its holder, then the proxy is freed.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        RopeRecord* record = Record(instance);
        if (!record) return;
        ForgetPlayerRope(instance);
        if (record->markup && g_markupManager) MARKUP_ReleaseHolder(g_markupManager, instance, record->markup);
        record->markup = nullptr;
        FreeProxy(record);
        return;
    }
    // A rope is grabbed from far off: it never sleeps out of range.
    PHYSOB_SetActivationRange(instance, -1.0f);
    auto* record = static_cast<RopeRecord*>(MEM_Alloc(sizeof(RopeRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(RopeRecord));
    PHYSOB_InitHitRecord(&record->hit);
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    // Must follow the memset, which would wipe the bound markup pointer.
    if (g_markupManager) MARKUP_BindToInstance(g_markupManager, instance, &record->markup);
    PHYSOB_SetState(instance, PHYSOB_RopeState, 0);
}

// Ignores the placement: the top is fixed, the bottom loose, and no planes or jitter are added.
// Null is returned for a rope that already exists as well as for a failed build, so it does not
// tell the two apart.
RopeProxy* PHYSOB_RopeBuildBetween(Instance* instance, const Vector& top, const Vector& bottom) {
    RopeRecord* record = Record(instance);
    const RopeData* data = Data(instance);
    if (!record || !data || record->proxy) return nullptr;
    RopeDescription d{};
    d.endA = top;
    d.endB = bottom;
    FillFromData(&d, data);
    d.fixedA = true;
    d.fixedB = false;
    RopeProxy* proxy = NewProxy(instance, record, d);
    if (proxy) ApplyRestore(record);
    return proxy;
}

// Builds from the placement. When an object to hang on is missing it returns before anything is
// allocated, the proxy stays null, and the next Process call tries again.
RopeProxy* PHYSOB_RopeBuild(Instance* instance) {
    RopeRecord* record = Record(instance);
    const RopeData* data = Data(instance);
    if (!record || !data || record->proxy) return nullptr;
    const Vector at(instance->position.x, instance->position.y, instance->position.z);
    const Vector below(at.x, at.y, at.z - kRopeHangLength);
    const RopePlacement* placement = Placement(instance);
    if (!placement) {
        RopeProxy* proxy = PHYSOB_RopeBuildBetween(instance, at, below);
        ForgetShortRope(instance, record);
        return proxy;
    }

    RopeDescription d{};
    RopeEndHold holds[2]{};
    bool held[2] = {false, false};
    d.endA = at;
    // The mode picks one of three cases for an end: fixed sets this flag, attached sets a body
    // instead, and another mode sets neither.
    d.fixedA = placement->topMode == kRopeEndFixedMode;
    if (placement->topMode == kRopeEndAttachedMode) {
        if (!HoldEnd(placement, true, &holds[0], &d.endA)) return nullptr;
        held[0] = true;
        d.bodyA = holds[0].body;
    }
    // bottomIntro has two meanings: in attached mode it names the object that holds the end,
    // otherwise a placement whose position is the end. If that placement is not found, the rope
    // hangs straight down.
    d.fixedB = placement->bottomMode == kRopeEndFixedMode;
    if (placement->bottomMode == kRopeEndAttachedMode) {
        if (!HoldEnd(placement, false, &holds[1], &d.endB)) return nullptr;
        held[1] = true;
        d.bodyB = holds[1].body;
    } else if (!PlacementPosition(placement->bottomIntro, &d.endB)) {
        d.endB = below;
    }
    FillFromData(&d, data);
    d.carriedWords[0] = uint32_t(placement->carried0);
    // Reduced to 0 or 1: a placement value of 7 is stored as 1.
    d.carriedWords[1] = placement->carried1 != 0 ? 1u : 0u;
    d.soundSpeeds[0] = placement->soundSpeeds[0];
    d.soundSpeeds[1] = placement->soundSpeeds[1];

    RopeProxy* proxy = NewProxy(instance, record, d);
    if (!proxy) return nullptr;
    // Each placement named here adds a plane through its position, with its turned z axis as the
    // normal. An unturned one at z 300 gives the normal (0, 0, 1) and the offset 300. Id 0 and
    // placements not loaded at this moment are skipped, and they are not looked for again once the
    // rope is built.
    for (uint16_t plane : placement->planeIntro) {
        const Intro* intro = plane ? STREAM_FindIntroInLoadedUnits(plane, nullptr) : nullptr;
        if (!intro) continue;
        Matrix turn;
        turn.FromEulerZYX(intro->rotation);
        Vector normal(turn.m[2][0], turn.m[2][1], turn.m[2][2]);
        normal.Normalize();
        const float offset =
            normal.x * intro->position.x + normal.y * intro->position.y + normal.z * intro->position.z;
        ROPE_ProxyAddPlane(proxy, normal, offset);
    }
    ApplyRestore(record);
    for (int end = 0; end < 2; ++end) {
        if (!held[end]) continue;
        // From here on ReleaseGoneEnds watches this object; until now only the local hold referred
        // to it.
        record->attached[end] = holds[end].object;
        // Puts the body back to the pose HoldEnd read, whatever the build did to it, then brings
        // the instance into line with its body.
        PHYS_SetBodyPosition(holds[end].body, holds[end].position);
        PHYS_SetBodyQuaternion(holds[end].body, holds[end].orientation);
        PHYS_UpdateInstanceFromBody(holds[end].holder, holds[end].body);
    }
    ROPE_ProxyJitter(proxy, kBuildJitter);
    // Only possible now, since the span is known once the proxy has been set up.
    ForgetShortRope(instance, record);
    return proxy;
}

void PHYSOB_RopeProcess(Instance* instance, GameTracker*) {
    RopeRecord* record = Record(instance);
    if (!record) return;
    // Runs on each call until a proxy exists, which is how a rope waits for the objects it hangs
    // on.
    if (!record->proxy) PHYSOB_RopeBuild(instance);
    if (!record->proxy) return;
    ReleaseGoneEnds(record);
    if (record->markup && g_markupManager) UpdateMarkupBox(record);
    // The rope steps with every other rope in the frame's rope pass, after
    // the world step: stepping it here too would step it twice.
}

uint64_t PHYSOB_RopeQuery(Instance* instance, uint32_t code) {
    RopeRecord* record = Record(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 1: return 32;
        case kQuerySavedData: {
            // One static buffer serves all ropes, so the answer should be copied before another
            // rope is asked. The record starts 16 bytes into the block, with flags at 16 and
            // ropeFlags at 20.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, sizeof(RopeSave));
            if (!block) return 0;
            const RopeSave saved{record->header.flags, record->ropeFlags};
            memcpy(block + 16, &saved, sizeof saved);
            return MSG_Word(block);
        }
        case 82: return 0;
        // Null until the rope is built, so whoever asks has to allow for that.
        case kQueryRopeProxy: return MSG_Word(record->proxy);
        case 245:
        case 246:
        case 247:
        case 248: return PHYSOB_HitRecordQuery(&record->hit, code);
        case kQueryRopeMarkup: return MSG_Word(record->markup);
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

// Returns null for a message it used and the message itself for one it does not know.
MessagePair* PHYSOB_RopeState(Instance* instance, MessagePair* message) {
    RopeRecord* record = Record(instance);
    if (!record) return message;
    switch (message->code) {
        case kMsgResume:
            record->header.flags &= ~kRecordDisabled;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kRecordDisabled;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgMarkOn: instance->flags3 |= 0x2u; return nullptr;
        case kMsgMarkOff: instance->flags3 &= ~0x2u; return nullptr;
        case kMsgReleaseTop:
            if (record->proxy) ROPE_ReleaseEndA(record->proxy);
            // Noted apart from the proxy, because this word is what the save stores and a restored
            // rope replays.
            record->ropeFlags |= kTopReleased;
            return nullptr;
        case kMsgReleaseBottom:
            if (record->proxy) ROPE_ReleaseEndB(record->proxy);
            record->ropeFlags |= kBottomReleased;
            return nullptr;
        case kMsgRestoreState:
            if (const uint8_t* bytes = PHYSOB_RestorePayload(instance, message->data, sizeof(RopeSave))) {
                RopeSave saved;
                memcpy(&saved, bytes, sizeof saved);
                // Only stored here: the ends can be released once there is a proxy, so the build
                // applies these values.
                record->savedFlags = saved.flags;
                record->savedRopeFlags = saved.ropeFlags;
                record->restorePending = 1;
            }
            return nullptr;
        case kMsgWorldShift:
            // Twelve bytes are the three floats x, y and z. Without a proxy there are no rope
            // points to move.
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12)) {
                float shift[3];
                memcpy(shift, p, sizeof shift);
                if (record->proxy) ROPE_ShiftProxy(record->proxy, Vector(shift[0], shift[1], shift[2]));
            }
            return nullptr;
        case kMsgHit: PHYSOB_RecordHitMessage(instance, message->data, &record->hit); return nullptr;
        default: return message;
    }
}

void PHYSOB_RopeIntroData(Instance* instance, void* placement) {
    INSTANCE_ApplyModelSettings(instance, placement);
}

// Prefers the named part and falls back to the object itself when the index is out of range or the
// part has no body. Part 4 of an object with three parts thus gives the object, if that has a
// body. A result that is not null has a body, which HoldEnd relies on.
Instance* PHYSOB_RopeAttachBody(const RopePlacement* placement, bool top, Instance* object) {
    int32_t part = top ? placement->topPart : placement->bottomPart;
    if (part == kPartZero) part = 0;
    const int32_t count = int32_t(MSG_Query<kQueryPartCount>(object));
    const auto* parts = reinterpret_cast<const PartSet*>(uintptr_t(MSG_Query<kQueryPartList>(object)));
    if (part < count) {
        Instance* holder = PARTSET_PartAt(parts, part);
        if (holder && holder->physicsBody) return holder;
    }
    return object->physicsBody ? object : nullptr;
}

// Writes the point to out and returns it as well. Without collision lists, an object or a marker
// with that id, it is the instance's own position; the first match wins.
Vector PHYSOB_RopeMarkerPoint(int32_t markerId, Vector* out, const Instance* instance) {
    // A lite instance with a parent reads the parent's marker lists, but the point is still placed
    // with the instance's own position and rotation.
    const Instance* lists = instance->parent && (instance->flags & INSTANCE_FLAG_LITE) ? instance->parent : instance;
    *out = Vector(instance->position.x, instance->position.y, instance->position.z);
    if (!lists->collisionLists || !lists->object) return *out;
    for (int32_t m = 0; m < lists->object->modelCount; ++m) {
        const CollisionListHeader& list = lists->collisionLists[m];
        for (int32_t e = 0; e < list.count; ++e) {
            const CollisionItem& entry = list.entries[e];
            if (entry.kind != kItemModelPoint || !entry.shape) continue;
            const auto* marker = reinterpret_cast<const ModelPointRecord*>(entry.shape.Get());
            if (marker->id != markerId) continue;
            // Turns the marker's offset by the instance's rotation and then adds its position: an
            // offset of (0, 0, 20) on an unturned instance at (100, 0, 50) gives (100, 0, 70).
            Matrix place;
            place.FromEulerZYX(instance->rotation);
            place.m[3][0] = instance->position.x;
            place.m[3][1] = instance->position.y;
            place.m[3][2] = instance->position.z;
            place.MulPoint(out, Vector(marker->offset[0], marker->offset[1], marker->offset[2]));
            out->w = 0.0f;
            return *out;
        }
    }
    return *out;
}

void PHYSOB_CheckRopeData(const SectionBounds& bounds, const RopeData* data) {
    const float values[] = {data->gravity,      data->carried[0],    data->carried[1],      data->hangingDamping,
                            data->climbSpeedDamping, data->insetB,   data->insetA,          data->density,
                            data->windStrength, data->jointSoftness, data->referenceLength};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("rope data", "holds a setting that is not finite");
    // Zero is allowed. A value that is not a number would pass this comparison, so the loop above
    // has to test for that.
    if (data->insetA < 0.0f || data->insetB < 0.0f) bounds.Fail("rope data", "has a negative inset");
    SOUND_CheckContactList(bounds, data->sound.Get());
}
