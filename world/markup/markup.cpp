/*
 * Keeps a fixed pool of links that tie markup records to boxes in a sweep-and-prune broad phase,
 * and answers queries about them by overlap, distance, key or holder. Records come from a unit or
 * an instance's model; a registered one gets a link from the free list and either a box per
 * polyline edge or a single box. Updates move those boxes with the instance, stretched along its
 * motion, and an overlap query goes from a found box through its user data back to the link.
 * Records that name an owner by intro id are bound and released separately. MARKUP_Init must run
 * before the rest, since the lists need their sentinels.
 */
#include "world/markup/markup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/memory/stack.h"
#include "core/resources/dtp_data.h"
#include "objects/physical_objects.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "physics/sweep_and_prune.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "player/markup/path_geometry.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

// Null until MARKUP_Create succeeds, and again once MARKUP_Destroy has been given this manager;
// MARKUP_FindLink checks for null before it searches.
MarkupManager* g_markupManager;

namespace {

// MARKUP_Create adds the caller's count to this: extraLinks of 100 gives a capacity of 600.
constexpr int32_t kBaseLinks = 500;

// A box's user data holds a word, not an address: the link's index in the
// low 16 bits, the edge (or the whole-record mark) above.
void SetWord(SapBox* box, uint32_t word) {
    box->userData = reinterpret_cast<void*>(uintptr_t(word));
}

// Link 12 with edge 3 is the word 0x0003000C: the low half gives back 12 and a shift by 16 gives
// 3. A link index has to fit in 16 bits, or it would spill into the edge number.
uint32_t WordOf(const SapBox* box) {
    return uint32_t(reinterpret_cast<uintptr_t>(box->userData));
}

// MARKUP_IsOrientationValid switches on these bits together. Its cases are single bits, so a link
// with two of them set matches no case and is refused.
constexpr uint32_t kOrientationKindBits = 0x4FCC2000;
// Polylines of these kinds count one edge fewer; those of the second also
// move their first two points by half their second edge.
constexpr uint32_t kShortPolyline = 0x8400000;
constexpr uint32_t kShiftedStart = 0x400000;
// Either of these bits in an instance's flags2 is enough to make its links unusable.
constexpr uint32_t kFlags2Unusable = 0x2 | 0x20000000;
constexpr uint32_t kWholeRecordBox = 0xFFFF0000u;
constexpr float kSqrt2 = 1.414214f;
// Boxes of moving links are swept over this many frames of their motion.
constexpr float kSweepFrames = 30.0f;
constexpr float kTenDegrees = 0.17453292f;
constexpr float kFifteenDegrees = 0.2617994f;
constexpr int32_t kRopeFamily = 31;
constexpr int32_t kFamily33 = 33;

// An empty list is a sentinel that points at itself, so linking and unlinking need no null checks.
// The sentinels lie inside the manager, which must not be moved in memory once its lists are set
// up.
void InitList(MarkupLink* sentinel) {
    sentinel->previous = sentinel->next = sentinel;
}

// The link's own pointers become null, so a loop that walks a list must not step on from a link it
// has just taken out.
void Unlink(MarkupLink* link) {
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->previous = link->next = nullptr;
}

// Links join at the tail while TakeLink takes from the head, so a freed link is the last to be
// used again.
void PushBack(MarkupLink* sentinel, MarkupLink* link) {
    link->next = sentinel;
    link->previous = sentinel->previous;
    sentinel->previous->next = link;
    sentinel->previous = link;
}

int32_t IndexOf(const MarkupManager* manager, const MarkupLink* link) {
    return int32_t(link - manager->links);
}

void Warn(const char* what) {
    char text[160];
    snprintf(text, sizeof text, "WARNING: the markup has no room for %s; a record is not registered\n", what);
    HOST_DebugOutput(text);
}

// A free link moved to the used list, cleared; null when none is free.
MarkupLink* TakeLink(MarkupManager* manager) {
    MarkupLink* link = manager->freeList.next;
    if (link == &manager->freeList) return nullptr;
    // The order matters: Unlink reads the neighbours, which the clearing then wipes, and PushBack
    // has to write the new ones after that.
    Unlink(link);
    *link = MarkupLink{};
    PushBack(&manager->usedList, link);
    return link;
}

// The link's instance while it lives and the record moves with it.
Instance* Bound(const MarkupLink* link) {
    // A record that names an owner by intro id is not moved, even when an instance is bound to it:
    // the result is null and its points are used as stored.
    Instance* instance = INSTANCE_RefGet(&link->instance);
    return instance && link->record && link->record->ownerIntroId == 0 ? instance : nullptr;
}

// Null means the link's points need no transform, which Carried takes as leaving the point
// unchanged. With `previous` set it gives the matrix from before the latest motion, which
// MARKUP_UpdateLink uses to work out a velocity.
const Matrix* SegmentMatrixOf(const MarkupLink* link, bool previous = false) {
    const Instance* instance = Bound(link);
    const Matrix* m = instance ? (previous ? instance->previousMatrices : instance->matrices) : nullptr;
    return m ? &m[link->segment] : nullptr;
}

Vector Carried(const Matrix* m, const Vector& p) {
    if (!m) return p;
    Vector out;
    m->MulPoint(&out, p);
    return out;
}

// Without a polyline n is ignored and the record's position is the only point. With one, n is not
// checked; the link's edges use points 0 to edgeCount.
Vector RawPoint(const MarkupLink* link, int32_t n) {
    const MarkupRecord* record = link->record;
    if (!record->polyline) return Vector(record->position[0], record->position[1], record->position[2]);
    return MARKUP_PolylinePoints(record->polyline.Get())[n];
}

Vector Min(const Vector& a, const Vector& b) {
    return Vector(fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z));
}

Vector Max(const Vector& a, const Vector& b) {
    return Vector(fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z));
}

Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// A box around an edge grown by the margins; its bottom stays at least one
// unit below its top.
void EdgeBox(const Vector& a, const Vector& b, const Vector& down, const Vector& up, Vector* min, Vector* max) {
    *min = Minus(Min(a, b), down);
    *max = Plus(Max(a, b), up);
    if (min->z > max->z - 1.0f) min->z = max->z - 1.0f;
}

// The three level parameters are, in order, the reach below, above and to the sides; a stored 10
// comes out as about 14.14.
void Margins(uint32_t flags, float* below, float* above, float* around) {
    const float* p = MARKUP_GetLevelParams(flags);
    *below = p[0] * kSqrt2;
    *above = p[1] * kSqrt2;
    *around = p[2] * kSqrt2;
}

void RemoveBoxes(MarkupManager* manager, MarkupLink* link) {
    for (SapBox* box = link->firstBox; box;) {
        // The next box is read first, because the current one may not be touched after RemoveBox.
        SapBox* next = box->next;
        manager->broadPhase->RemoveBox(box);
        box = next;
    }
    link->firstBox = nullptr;
}

void FreeManager(MarkupManager* manager) {
    SweepAndPrune::Destroy(manager->broadPhase);
    MEM_Free(manager->links);
    MEM_Free(manager->results);
    MEM_Free(manager->holderResults);
    MEM_Free(manager);
}

// Wrapping the difference lets angles on either side of a full turn compare as close: a pitch of
// 6.2 is about 0.083 away from 0, not 6.2.
float WrappedPitchOffBy(float pitch, float offset) {
    return fabsf(MATH_WrapAnglePi(pitch - offset));
}

}  // namespace

MarkupManager* MARKUP_Create(int32_t extraLinks, int32_t pairs) {
    // The old manager goes before the new one is allocated, so links kept from it are no longer
    // valid, and a failed allocation leaves no manager at all.
    MARKUP_Destroy(g_markupManager);
    void* memory = MEM_Alloc(sizeof(MarkupManager));
    if (!memory) return nullptr;
    MarkupManager* manager = new (memory) MarkupManager{};
    MARKUP_Init(manager, extraLinks + kBaseLinks, pairs);
    g_markupManager = manager;
    return manager;
}

void MARKUP_Destroy(MarkupManager* manager) {
    if (!manager) return;
    FreeManager(manager);
    if (manager == g_markupManager) g_markupManager = nullptr;
}

void MARKUP_Init(MarkupManager* manager, int32_t capacity, int32_t pairs) {
    manager->broadPhase = SweepAndPrune::Create(capacity, pairs);
    manager->capacity = capacity;
    manager->pairCapacity = pairs;
    manager->links = static_cast<MarkupLink*>(MEM_Alloc(uint32_t(capacity) * sizeof(MarkupLink)));
    manager->results = static_cast<MarkupLink**>(MEM_Alloc(uint32_t(capacity) * sizeof(MarkupLink*)));
    manager->holderResults = static_cast<MarkupLink**>(MEM_Alloc(uint32_t(capacity) * sizeof(MarkupLink*)));
    InitList(&manager->freeList);
    InitList(&manager->usedList);
    // If the link array could not be allocated, the free list stays empty and TakeLink returns
    // null, so records are reported and skipped.
    for (int32_t i = 0; i < capacity && manager->links; ++i) {
        manager->links[i] = MarkupLink{};
        PushBack(&manager->freeList, &manager->links[i]);
    }
}

void MARKUP_AddUnit(MarkupManager* manager, StreamUnitData* unit, uint32_t kindMask) {
    MARKUP_AddRecords(manager, unit->markup, unit->markupCount, kindMask, nullptr);
}

void MARKUP_AddInstance(MarkupManager* manager, Instance* instance, uint32_t kindMask) {
    const ObjectData* object = instance->object;
    // A model index out of range means there is no markup to add; MARKUP_RemoveInstance makes the
    // same test.
    if (instance->model < 0 || instance->model >= object->modelCount) return;
    const ModelMarkup* markup = object->models[instance->model]->markup;
    if (markup) MARKUP_AddRecords(manager, markup->records, markup->count, kindMask, instance);
}

void MARKUP_AddRecords(MarkupManager* manager, MarkupRecord* records, int32_t count, uint32_t kindMask,
                       Instance* instance) {
    if (!manager || count <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        MarkupRecord& record = records[i];
        uint32_t flags = record.flags;
        int32_t edges = 0;
        if (MarkupPolyline* line = record.polyline) {
            const int32_t k = int32_t(line->count);
            Vector* points = MARKUP_PolylinePoints(line);
            flags |= kMarkupHasPolyline;
            // Five points normally give four edges, but three for the short kinds, whose last
            // point is then not part of any edge.
            edges = (flags & kShortPolyline) ? k - 2 : k - 1;
            // Three points are needed because the shift reads the second edge. With points[1] at x
            // = 0 and points[2] at x = 4, the first two points both move by 2 along x; w is kept.
            if ((flags & kShiftedStart) && k >= 3) {
                const Vector half = Scaled(Minus(points[2], points[1]), 0.5f);
                points[0] = Vector(points[0].x + half.x, points[0].y + half.y, points[0].z + half.z, points[0].w);
                points[1] = Vector(points[1].x + half.x, points[1].y + half.y, points[1].z + half.z, points[1].w);
            }
            if (edges < 1) {
                // With its flags at zero the record fails the mask test below, so a polyline
                // without an edge never gets a link.
                flags = 0;
                edges = 0;
            } else if (Minus(points[0], points[edges]).IsNearZero()) {
                // The comparison uses the end of the last counted edge, not the last stored point:
                // four points are closed when point 3 meets point 0, or point 2 in the short
                // kinds.
                flags |= kMarkupClosed;
            }
        }
        // One shared bit is enough, and the polyline and closed bits worked out above count as
        // well.
        if (!(flags & kindMask)) continue;
        MarkupLink* link = TakeLink(manager);
        if (!link) {
            Warn("another link");
            continue;
        }
        INSTANCE_RefSet(&link->instance, instance);
        link->record = &record;
        link->flags = flags;
        link->edgeCount = edges;
        // Segment 0 stands in when the record names none or there is no collision geometry, so the
        // matrix index is never negative.
        link->segment = instance && instance->collisionGeometry && record.segment >= 0 ? record.segment : 0;
        MARKUP_BuildLinkBoxes(manager, link);
        // A missing first box means the build failed as a whole, so the link goes straight back to
        // the free list and the next record is tried.
        if (!link->firstBox) {
            Warn("its boxes");
            MARKUP_FreeLink(manager, link);
        }
    }
}

void MARKUP_BuildLinkBoxes(MarkupManager* manager, MarkupLink* link) {
    const uint32_t index = uint32_t(IndexOf(manager, link));
    const MarkupRecord* record = link->record;
    // Null for static markup, in which case the points below are taken as stored.
    const Matrix* m = SegmentMatrixOf(link);
    if (record->polyline) {
        float below, above, around;
        Margins(link->flags, &below, &above, &around);
        above = fmaxf(above, 0.0f);
        below = fminf(below, above - 1.0f);
        const Vector down(fmaxf(around, 0.0f), fmaxf(around, 0.0f), fmaxf(below, 0.0f));
        const Vector up(around, around, above);
        SapBox* last = nullptr;
        for (int32_t i = 0; i < link->edgeCount; ++i) {
            Vector min, max;
            EdgeBox(Carried(m, RawPoint(link, i)), Carried(m, RawPoint(link, i + 1)), down, up, &min, &max);
            SapBox* box = manager->broadPhase->AddBox(min, max, 0);
            if (!box) {
                // A polyline is registered with all its edges or not at all: the boxes added so
                // far are taken out, and the null firstBox tells the caller.
                RemoveBoxes(manager, link);
                return;
            }
            SetWord(box, index | (uint32_t(i) << 16));
            if (last)
                last->next = box;
            else
                link->firstBox = box;
            last = box;
        }
        return;
    }
    const Vector p(record->position[0], record->position[1], record->position[2]);
    const int16_t* o = record->boxOffsets;
    const Vector a = Carried(m, Plus(p, Vector(o[0], o[1], o[2])));
    const Vector b = Carried(m, Plus(p, Vector(o[3], o[4], o[5])));
    // A turn can change which of the two corners is lower on an axis, so they are sorted again
    // after being carried.
    SapBox* box = manager->broadPhase->AddBox(Min(a, b), Max(a, b), 0);
    if (!box) return;
    SetWord(box, index | kWholeRecordBox);
    link->firstBox = box;
}

void MARKUP_UpdateLink(MarkupManager* manager, MarkupLink* link) {
    // Starting from zero keeps an old velocity from stretching the boxes of a link whose instance
    // has gone or has no known motion.
    link->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Instance* instance = INSTANCE_RefGet(&link->instance);
    const bool polyline = link->record && link->record->polyline;
    // A physics body's own velocity comes first. Otherwise only a polyline gets one, from how far
    // its first point moved since the previous matrices; the time test also keeps the division
    // below from dividing by zero.
    if (instance && instance->physicsBody) {
        link->velocity = PHYS_GetBodyLinearVel(instance->physicsBody);
    } else if (polyline && Bound(link) && instance->previousMatrices && g_gameTracker.timeMult > 0.0f) {
        const Vector now = Carried(SegmentMatrixOf(link), RawPoint(link, 0));
        const Vector before = Carried(SegmentMatrixOf(link, true), RawPoint(link, 0));
        // A first point that moved 1 unit with a timeMult of 0.5 gives a velocity of 2, and the
        // sweep below becomes 60 units.
        link->velocity = Scaled(Minus(now, before), 1.0f / g_gameTracker.timeMult);
    }
    const Vector sweep = Scaled(link->velocity, kSweepFrames);
    if (!polyline) {
        Vector min, max;
        MARKUP_ComputeRecordBounds(link, &min, &max);
        if (link->firstBox)
            manager->broadPhase->MoveBox(link->firstBox, Min(min, Plus(min, sweep)), Max(max, Plus(max, sweep)));
        return;
    }
    float below, above, around;
    Margins(link->flags, &below, &above, &around);
    const Vector down(around, around, below), up(around, around, above);
    const Matrix* m = SegmentMatrixOf(link);
    for (SapBox* box = link->firstBox; box; box = box->next) {
        // The edge number comes from the box's word, so the right two points are found without
        // counting along the chain.
        const int32_t edge = int32_t(WordOf(box) >> 16);
        const Vector a = Carried(m, RawPoint(link, edge)), b = Carried(m, RawPoint(link, edge + 1));
        // The box covers the edge where it is now and where the sweep would take it, so it reaches
        // ahead of the motion without letting go of the present place. The margins are added
        // outside that.
        Vector min = Minus(Min(Min(a, b), Min(Plus(a, sweep), Plus(b, sweep))), down);
        Vector max = Plus(Max(Max(a, b), Max(Plus(a, sweep), Plus(b, sweep))), up);
        // Keeps the box at least one unit tall: a top at 10 and a bottom at 9.5 become 10 and 9.
        if (min.z > max.z - 1.0f) min.z = max.z - 1.0f;
        manager->broadPhase->MoveBox(box, min, max);
    }
}

void MARKUP_ComputeRecordBounds(const MarkupLink* link, Vector* min, Vector* max) {
    const MarkupRecord* record = link->record;
    const Vector p(record->position[0], record->position[1], record->position[2]);
    const int16_t* o = record->boxOffsets;
    const Instance* instance = Bound(link);
    // Without matrices the stored offsets already are the lower and upper corners, so no corner
    // has to be turned.
    if (!instance || !instance->matrices) {
        *min = Plus(p, Vector(o[0], o[1], o[2]));
        *max = Plus(p, Vector(o[3], o[4], o[5]));
        return;
    }
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the number pick the lower or upper offset on x, y and z: corner 5
        // takes the upper x, the lower y and the upper z. After a turn any of the eight may be the
        // outermost.
        const Vector c = Plus(p, Vector(o[(corner & 1) ? 3 : 0], o[(corner & 2) ? 4 : 1], o[(corner & 4) ? 5 : 2]));
        const Vector w = Carried(&instance->matrices[0], c);
        *min = corner ? Min(*min, w) : w;
        *max = corner ? Max(*max, w) : w;
    }
}

void MARKUP_RemoveUnit(MarkupManager* manager, StreamUnitData* unit) {
    const MarkupRecord* first = unit->markup;
    // Neither the link she holds nor the one she last let go of may outlive
    // the unit's records.
    auto inUnit = [&](const MarkupLink* link) {
        // A link belongs to the unit when its record lies within the unit's record array; a null
        // link does not.
        return link && link->record >= first && link->record < first + unit->markupCount;
    };
    if (gPlayer && inUnit(static_cast<const MarkupLink*>(gPlayer->markupTarget))) {
        gPlayer->markupTarget = nullptr;
        PLAYER_ClearPreviousTarget();
    }
    if (gPlayer && inUnit(gPlayer->prevMarkupLink)) PLAYER_ClearPreviousTarget();
    MARKUP_RemoveRecords(manager, unit->markup, unit->markupCount, nullptr);
}

void MARKUP_RemoveInstance(MarkupManager* manager, Instance* instance) {
    const ObjectData* object = instance->object;
    if (instance->model < 0 || instance->model >= object->modelCount) return;
    const ModelMarkup* markup = object->models[instance->model]->markup;
    if (markup) MARKUP_RemoveRecords(manager, markup->records, markup->count, instance);
}

void MARKUP_RemoveRecords(MarkupManager* manager, const MarkupRecord* records, int32_t count,
                          const Instance* instance) {
    if (!manager) return;
    for (int32_t i = 0; i < count; ++i) {
        for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next) {
            // For unit markup the instance is null and the record alone decides. Instances of one
            // model share its records, so there the instance has to match too.
            if (link->record != &records[i] || (instance && link->instance.instance != instance)) continue;
            // The owner's pointer is cleared before the link is freed, or it would go on naming a
            // link that may be handed out for another record.
            if (link->holder) *link->holder = nullptr;
            link->holder = nullptr;
            MARKUP_FreeLink(manager, link);
            // Leaving the loop is required: the freed link is now on the free list, and following
            // its next pointer would never come back to the used list's sentinel.
            break;
        }
    }
}

void MARKUP_FreeLink(MarkupManager* manager, MarkupLink* link) {
    RemoveBoxes(manager, link);
    // The released mark stays until TakeLink clears the link, so MARKUP_GetLinkFlags refuses a
    // pointer someone still holds, but only until the link is taken again.
    link->flags |= kMarkupReleased;
    Unlink(link);
    PushBack(&manager->freeList, link);
}

void MARKUP_ShiftAll(MarkupManager* manager, const Vector& delta) {
    // Shifts the broad phase's boxes only; the records' positions and polyline points are not
    // touched here.
    if (manager) manager->broadPhase->Shift(delta);
}

void MARKUP_RefreshInstance(MarkupManager* manager, Instance* instance) {
    if (!manager) return;
    for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next)
        if (INSTANCE_RefGet(&link->instance) == instance) MARKUP_UpdateLink(manager, link);
}

// An instance without an intro id binds nothing: the records of static
// markup name none.
void MARKUP_BindToInstance(MarkupManager* manager, Instance* instance, MarkupLink** holder) {
    if (instance->introId == 0) return;
    for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next) {
        if (!link->record || link->record->ownerIntroId != instance->introId) continue;
        INSTANCE_RefSet(&link->instance, instance);
        // Taking the flags from the record again drops the mark left by an earlier
        // MARKUP_ReleaseHolder, so the link can be used once more.
        link->flags = link->record->flags & ~kMarkupReleased;
        if (PHYSOB_IsFamily(instance, kRopeFamily)) link->flags |= kMarkupRope;
        if (PHYSOB_IsFamily(instance, kFamily33)) link->flags |= kMarkupFamily33;
        // The link keeps the address of the owner's pointer, not its value. That address has to
        // stay valid until MARKUP_ReleaseHolder or the record's removal clears it.
        link->holder = holder;
        *holder = link;
    }
}

bool MARKUP_UpdateBox(MarkupManager* manager, MarkupLink* link, const Vector& centre, const Vector& halfExtents) {
    if (!manager || !link) return false;
    const Vector min(centre.x - halfExtents.x, centre.y - halfExtents.y, centre.z - halfExtents.z);
    const Vector max(centre.x + halfExtents.x, centre.y + halfExtents.y, centre.z + halfExtents.z);
    // Only the first box is moved, and one is made if there is none yet, so this suits links that
    // have a single box.
    if (link->firstBox) {
        manager->broadPhase->MoveBox(link->firstBox, min, max);
        return true;
    }
    SapBox* box = manager->broadPhase->AddBox(min, max, 0);
    if (!box) return false;
    SetWord(box, uint32_t(IndexOf(manager, link)) | kWholeRecordBox);
    link->firstBox = box;
    return true;
}

void MARKUP_ReleaseHolder(MarkupManager* manager, Instance*, MarkupLink* link) {
    if (!link->holder || *link->holder != link) return;
    // Copied first, because releasing the link clears its holder field, while the loop still
    // compares against it and the last line writes through it.
    MarkupLink** holder = link->holder;
    // An owner of several records bound them all with its one holder, which
    // names the last: every one lets go, or a record removed later would
    // write through a holder that went with its owner.
    auto release = [](MarkupLink* l) {
        l->instance = InstanceRef{};
        l->holder = nullptr;
        l->flags |= kMarkupReleased;
    };
    if (manager) {
        for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next)
            if (l->holder == holder) release(l);
    } else {
        release(link);
    }
    *holder = nullptr;
}

MarkupLink* MARKUP_GetLink(MarkupManager* manager, int32_t index) {
    // Null for an index outside the pool; an index inside it may still belong to a free link.
    return index >= 0 && index < manager->capacity ? &manager->links[index] : nullptr;
}

const MarkupRecord* MARKUP_GetLinkRecord(MarkupManager*, const MarkupLink* link) {
    return link->record;
}

// A probe has a link and a box but no record, so MARKUP_FindOverlapping never reports one probe to
// another. The caller gives it back with MARKUP_FreeLink.
MarkupLink* MARKUP_AddProbeLink(MarkupManager* manager, const Vector& centre, const Vector& extents) {
    MarkupLink* link = TakeLink(manager);
    if (!link) {
        HOST_DebugOutput("WARNING: the markup has no free link for a probe\n");
        return nullptr;
    }
    SapBox* box = manager->broadPhase->AddBox(Minus(centre, extents), Plus(centre, extents), 0);
    if (!box) {
        MARKUP_FreeLink(manager, link);
        return nullptr;
    }
    SetWord(box, uint32_t(IndexOf(manager, link)) | kWholeRecordBox);
    link->firstBox = box;
    return link;
}

// Moves the probe's box to the new place and leaves it there. The answer is the broad phase's
// alone: neither flags nor records are looked at, unlike in MARKUP_FindOverlapping.
bool MARKUP_TestSegment(MarkupManager* manager, MarkupLink* link, const Vector& centre, const Vector& extents) {
    if (!link || !link->firstBox) return false;
    manager->broadPhase->MoveBox(link->firstBox, Minus(centre, extents), Plus(centre, extents));
    return manager->broadPhase->OverlapsAny(link->firstBox);
}

// The result is the manager's own array, which the next call overwrites and the caller must not
// free. A polyline can be listed more than once, because the links are added per overlapping box.
// With nothing found the result is null and the count 0.
MarkupLink** MARKUP_FindOverlapping(MarkupManager* manager, MarkupLink* link, int32_t* count, uint32_t excludeMask,
                                    uint32_t includeMask) {
    *count = 0;
    if (!link || !link->firstBox) return nullptr;
    const uint32_t bytes = uint32_t(manager->capacity) * sizeof(SapBox*);
    SapBox** boxes = static_cast<SapBox**>(MEM_ScratchAlloc(bytes));
    const int32_t found = manager->broadPhase->Overlapping(link->firstBox, boxes, manager->capacity);
    for (int32_t i = 0; i < found; ++i) {
        MarkupLink* owner = MARKUP_GetLink(manager, int32_t(WordOf(boxes[i]) & 0xFFFF));
        if (!owner || !owner->record || !MARKUP_GetLinkFlags(owner)) continue;
        // One excluded bit rejects a link and one included bit admits it, so an includeMask of 0
        // finds nothing.
        if ((owner->flags & (excludeMask | kMarkupReleased)) || !(owner->flags & includeMask)) continue;
        manager->results[(*count)++] = owner;
    }
    MEM_ScratchFree(bytes);
    return *count ? manager->results : nullptr;
}

bool MARKUP_IsLinkActive(const MarkupLink* link) {
    return Bound(link) != nullptr;
}

const Matrix* MARKUP_GetLinkMatrix(const MarkupLink* link) {
    return link ? SegmentMatrixOf(link) : nullptr;
}

// Uses an array of its own, so its result survives a call to MARKUP_FindOverlapping but not the
// next call to this function. The masks work in the same way there and here.
MarkupLink** MARKUP_FindLinksOfHolder(MarkupManager* manager, const Instance* holder, uint32_t excluded,
                                      uint32_t required, int32_t* count) {
    *count = 0;
    if (!manager || !holder || !manager->holderResults) return nullptr;
    for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next) {
        if (INSTANCE_RefGet(&link->instance) != holder || !link->record || !MARKUP_GetLinkFlags(link)) continue;
        if ((link->flags & (excluded | kMarkupReleased)) || !(link->flags & required)) continue;
        if (*count >= manager->capacity) break;
        manager->holderResults[(*count)++] = link;
    }
    return *count ? manager->holderResults : nullptr;
}

MarkupLink* MARKUP_ValidateLink(const MarkupManager* manager, const void* pointer) {
    if (!manager || !manager->links) return nullptr;
    // The pointer is only computed with, never read through. One below the array wraps to a very
    // large offset and fails the range test, and one into the middle of a link fails the remainder
    // test.
    const uintptr_t offset = uintptr_t(pointer) - uintptr_t(manager->links);
    if (offset >= sizeof(MarkupLink) * uint32_t(manager->capacity) || offset % sizeof(MarkupLink) != 0) return nullptr;
    return &manager->links[offset / sizeof(MarkupLink)];
}

// Says whether the link can be used now, not what its flags are. A link with no live instance
// counts as usable as long as it is not released.
bool MARKUP_GetLinkFlags(const MarkupLink* link) {
    // Level code asks with what its own search found, which may be nothing.
    if (!link || (link->flags & kMarkupReleased)) return false;
    const Instance* instance = INSTANCE_RefGet(&link->instance);
    if (!instance) return true;
    if (instance->flags2 & kFlags2Unusable) return false;
    // A hidden instance takes away only the links that move with it; a record that names its owner
    // by intro id stays usable.
    return !(MARKUP_IsLinkActive(link) && (instance->flags & INSTANCE_FLAG_HIDDEN));
}

void* MARKUP_GetLinkData(const MarkupRecord* record) {
    return record && record->linkDataId ? SECTION_GetDTPData(record->linkDataId) : nullptr;
}

Vector* MARKUP_GetLinkPoint(const MarkupLink* link, Vector* out, int32_t n) {
    *out = Carried(SegmentMatrixOf(link), RawPoint(link, n));
    return out;
}

// Looks at the two ends of the link only: with heights 3, 9 and 7 along it the answer is 7. A link
// without edges gives 0.
float MARKUP_GetLinkTopHeight(const MarkupLink* link) {
    if (link->edgeCount <= 0) return 0.0f;
    Vector first, last;
    MARKUP_GetLinkPoint(link, &first, 0);
    MARKUP_GetLinkPoint(link, &last, link->edgeCount);
    return first.z > last.z ? first.z : last.z;
}

float MARKUP_GetLinkBottomHeight(const MarkupLink* link) {
    if (link->edgeCount <= 0) return 0.0f;
    Vector first, last;
    MARKUP_GetLinkPoint(link, &first, 0);
    MARKUP_GetLinkPoint(link, &last, link->edgeCount);
    return first.z < last.z ? first.z : last.z;
}

Vector* MARKUP_GetLinkFirstPoint(Vector* out, const MarkupLink* link) {
    return MARKUP_GetLinkPoint(link, out, 0);
}

Vector* MARKUP_GetNearestBarPoint(Vector* out, const MarkupLink* link, const Vector& point) {
    Vector centre, end;
    MARKUP_GetLinkPoint(link, &centre, 0);
    if (link->edgeCount <= 0) {
        *out = centre;
        return out;
    }
    MARKUP_GetLinkPoint(link, &end, 1);
    Vector along = Minus(end, centre);
    const float length = along.Length();
    float t = 0.0f;
    if (length > 0.0f) {
        along = Vector(along.x / length, along.y / length, along.z / length, 0.0f);
        // The distance of the point along the bar's direction, measured from the first point and
        // negative on the far side of it. If both points coincide this is skipped and the first
        // point is the answer.
        t = (point.x - centre.x) * along.x + (point.y - centre.y) * along.y + (point.z - centre.z) * along.z;
        // The bar is taken to reach equally far both ways from its first point. With that at x =
        // 0, the second at x = 2 and the asked point at x = -5, t becomes -2.
        t = fminf(fmaxf(t, -length), length);
    }
    *out = Vector(centre.x + along.x * t, centre.y + along.y * t, centre.z + along.z * t);
    // Along an upright bar she holds at her own height, never above its top.
    out->z = fmaxf(fminf(point.z, MARKUP_GetLinkTopHeight(link)), out->z);
    return out;
}

bool MARKUP_GetEdgeEnds(const MarkupLink* link, int32_t edge, Vector* a, Vector* b) {
    // A rope's ends come from its proxy, not the polyline, and the edge number is ignored. The
    // higher end is always returned first, so callers can rely on the order.
    if (link->flags & kMarkupRope) {
        Instance* rope = INSTANCE_RefGet(&link->instance);
        Vector p, q;
        const RopeProxy* proxy = rope ? MSG_Query<kQueryRopeProxy>(rope) : nullptr;
        if (!proxy) return false;
        ROPE_GetEndPoints(proxy, &p, &q);
        *a = p.z >= q.z ? p : q;
        *b = p.z >= q.z ? q : p;
        return true;
    }
    const int32_t n = link->edgeCount;
    if (n <= 0) return false;
    // An edge out of range is brought to the nearest one: with three edges, 7 becomes 2 and -1
    // becomes 0.
    if (edge < 0) edge = 0;
    if (edge >= n) edge = n - 1;
    MARKUP_GetLinkPoint(link, a, edge);
    MARKUP_GetLinkPoint(link, b, edge + 1);
    return true;
}

void MARKUP_GetLinkNormal(const MarkupLink* link, Vector* out) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const MarkupPolyline* line = link->record ? link->record->polyline.Get() : nullptr;
    // Fewer than three points span no plane, so the normal stays zero.
    if (!line || line->count < 3) return;
    const Vector p0 = RawPoint(link, 0), p1 = RawPoint(link, 1), p2 = RawPoint(link, 2);
    // Taken from the corner at the second point, in the record's own space; listing the points in
    // reverse would flip it. It is turned by the segment's matrix afterwards.
    MATH_CrossProduct(out, Minus(p2, p1), Minus(p0, p1));
    out->Normalize();
    if (const Matrix* m = SegmentMatrixOf(link)) {
        Vector turned;
        m->MulDirection(&turned, *out);
        *out = turned;
    }
}

bool MARKUP_IsOrientationValid(const MarkupLink* link, int32_t edge) {
    if (!MARKUP_GetLinkFlags(link)) return false;
    Vector a, b, normal;
    // Some kinds are accepted in any position; others need a normal or an edge near a given pitch,
    // within ten or fifteen degrees. An edge whose ends cannot be read is refused.
    switch (link->flags & kOrientationKindBits) {
        case 0x2000:
        case 0x40000:
        case 0x80000:
        case 0x1000000:
            return true;
        case 0x400000:
        case 0x8000000:
            MARKUP_GetLinkNormal(link, &normal);
            return WrappedPitchOffBy(MATH_PitchOfVector(normal), 0.0f) <= kTenDegrees;
        case 0x2000000:
            return MARKUP_GetEdgeEnds(link, edge, &a, &b) &&
                   WrappedPitchOffBy(MATH_PitchBetweenPoints(b, a), 0.0f) <= kTenDegrees;
        case 0x4000000:
            return MARKUP_GetEdgeEnds(link, edge, &a, &b) &&
                   WrappedPitchOffBy(MATH_PitchBetweenPoints(b, a), kMathHalfPi) <= kTenDegrees;
        case 0x800000:
            return MARKUP_GetEdgeEnds(link, edge, &a, &b) &&
                   WrappedPitchOffBy(MATH_PitchBetweenPoints(a, b), 0.0f) <= kFifteenDegrees;
        case 0x40000000:
            return MARKUP_GetEdgeEnds(link, edge, &a, &b) &&
                   WrappedPitchOffBy(MATH_PitchBetweenPoints(b, a), 0.0f) <= kFifteenDegrees;
        default:
            return false;
    }
}

MarkupLink* MARKUP_FindByKey(MarkupManager* manager, int32_t markupId, int32_t introId) {
    for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next) {
        if (!link->record || link->record->markupId != markupId) continue;
        // With introId 0 the first link with the markup id will do. Otherwise a live instance must
        // carry the intro id, so a record that only names its owner is not found until it is
        // bound.
        if (introId == 0) return link;
        const Instance* instance = INSTANCE_RefGet(&link->instance);
        if (instance && instance->introId == introId) return link;
    }
    return nullptr;
}

MarkupLink* MARKUP_FindLink(int32_t markupId, int32_t introId) {
    return g_markupManager ? MARKUP_FindByKey(g_markupManager, markupId, introId) : nullptr;
}

MarkupLink* MARKUP_FindNearest(MarkupManager* manager, uint32_t kindMask, int32_t key, const Vector& point,
                               float maxDistance) {
    MarkupLink* nearest = nullptr;
    float best = maxDistance;
    for (MarkupLink* link = manager->usedList.next; link != &manager->usedList; link = link->next) {
        // Unlike when records are added, here a link must have all the bits of the mask.
        if ((link->flags & kindMask) != kindMask || !link->record) continue;
        if (key != 0) {
            const Instance* instance = INSTANCE_RefGet(&link->instance);
            // With a key the first match is returned and the distance does not matter. A record's
            // named owner counts even before an instance is bound to it.
            if ((instance && instance->introId == key) || link->record->ownerIntroId == key) return link;
            continue;
        }
        if (maxDistance < 0.0f) continue;
        Vector p;
        const float d = MATH_Distance(*MARKUP_GetLinkPoint(link, &p, 0), point);
        // A link exactly at maxDistance still counts, and of two equally near ones the later in
        // the list wins. Distance is measured to the link's first point only.
        if (d <= best) {
            best = d;
            nearest = link;
        }
    }
    return nearest;
}

const float* MARKUP_GetLevelParams(uint32_t kindMask) {
    // Zeros stand in while the general data is not loaded, so callers can read three floats
    // without a null check.
    static const float s_none[3] = {0.0f, 0.0f, 0.0f};
    if (!g_generalGameData) return s_none;
    return reinterpret_cast<const float*>(g_generalGameData + MARKUP_LevelParamsOffset(kindMask));
}

int32_t MARKUP_GetPlayerReach(uint32_t kindMask) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player || !player->objectBlock) return 0;
    int32_t value;
    // Copied byte by byte, so the offset into the object block need not be aligned for an integer.
    memcpy(&value, player->objectBlock + MARKUP_PlayerReachOffset(kindMask), 4);
    return value;
}
