/*
 * Keeps the places of up to 10 stream units as static boxes, one broad phase per unit, and mirrors
 * each owner's query volume into those units, so that nearby places can be read from overlap
 * lists. AddUnit and SetCategory meet from both sides: a new unit gets boxes for the volumes in
 * use, a new category gets a box in the units in use. Claims are notes written into the overlapped
 * records by walking the pair lists, so they have to be released while the old overlaps still
 * stand. One cursor serves BeginPairs and NextPair; RemoveUnit, RemoveMember and moving a category
 * end a running iteration.
 */
#include "ai/jobs/unit_volumes.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "core/util/random.h"
#include "physics/sweep_and_prune.h"
#include "world/instance/instance.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/units/unit_format.h"

// Null until AI_CreateUnitVolumes succeeds and again after AI_DestroyUnitVolumes; the water volume
// calls test for that.
UnitVolumeRegistry* g_unitVolumes = nullptr;

namespace {

// Added to a unit's own point and area counts when its world is made. Query volumes need at most
// 24 * 4 = 96 boxes and members 8, so the 104 that can come later fit in 112.
constexpr int32_t kWorldSpareBoxes = 112;
constexpr int32_t kWorldPairs = 1008;
// A point marker stands as a cube 2 units wide, so a query box can overlap it up to 1 unit before
// it reaches the point itself.
constexpr float kPointHalfSize = 1.0f;

// Lower corner of the cube of half-size r about p; Beyond gives the upper one. A radius is thus
// tested as a cube, and an overlap towards a corner may lie farther off than r.
Vector Around(const Vector& p, float r) {
    return Vector(p.x - r, p.y - r, p.z - r, 0.0f);
}
Vector Beyond(const Vector& p, float r) {
    return Vector(p.x + r, p.y + r, p.z + r, 0.0f);
}

// Null means either that no records were asked for or that there was no memory, so the caller has
// to look at its count to tell them apart. After the zeroing, claimVolume is filled with 255,
// because 0 would name the first query volume.
VolumeRecord* Records(int32_t n) {
    if (n <= 0) return nullptr;
    void* memory = MEM_Alloc(uint32_t(n) * sizeof(VolumeRecord));
    if (!memory) return nullptr;
    memset(memory, 0, uint32_t(n) * sizeof(VolumeRecord));
    auto* records = static_cast<VolumeRecord*>(memory);
    for (int32_t i = 0; i < n; ++i) {
        records[i].active = 1;
        memset(records[i].claimVolume, kVolumeClaimFree, sizeof records[i].claimVolume);
    }
    return records;
}

void FreeRecords(VolumeRecord* records) {
    if (records) MEM_Free(records);
}

bool LargeEnough(const UnitMarker& box) {
    // Each side must be strictly longer than 300: a box of 301 by 301 by 300 is refused.
    for (int a = 0; a < 3; ++a)
        if (!(int32_t(box.boxMax[a]) - int32_t(box.boxMin[a]) > kVolumeAreaMinimum)) return false;
    return true;
}

const MarkerTableHead* AreaTable(const StreamUnitData* unit) {
    return unit->markers.Get();
}
const MarkerTableHead* PointTable(const StreamUnitData* unit) {
    return unit->virtualMarkers.Get();
}

constexpr uint32_t kPointSize = sizeof(VirtualMarker);

Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}

Vector PointPosition(const uint8_t* point) {
    float p[3];
    // Copying the first 12 bytes avoids any demand on the alignment of the marker table.
    memcpy(p, point, sizeof p);
    return Vector(p[0], p[1], p[2], 0.0f);
}

int32_t OverlapCount(const SapBox* box) {
    int32_t n = 0;
    for (const SapPair* e = box ? box->pairs : nullptr; e; e = e->next) ++n;
    return n;
}

bool ClaimsKind(const VolumeRecord* r) {
    // Query boxes carry a null user word, so the null test lets the claim loops pass over the
    // boxes of other enemies.
    return r && (r->kind == kVolumePoint || r->kind == kVolumeSlot);
}

float Distance(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

UnitVolumeRegistry::UnitVolumeRegistry() : units{}, volumes{}, cursor{} {
    // The braces leave 0 in the cursor's unit fields, which would name units[0]; the reset puts
    // "no unit" there.
    ResetCursor();
}

UnitVolumeRegistry::~UnitVolumeRegistry() {
    // Query volumes need no step of their own, since their boxes live in the worlds that go here.
    for (UnitVolume& u : units)
        if (u.unit) RemoveUnit(u.unit);
}

void UnitVolumeRegistry::ResetCursor() {
    // A null volume means that no iteration runs. kVolumeUnits, one past the last index, stands
    // for "no unit" and can never equal the unit the cursor walks.
    cursor = Cursor{nullptr, kVolumeUnits, nullptr, kVolumeUnits, nullptr, nullptr, kVolumeUnits,
                    nullptr,  kVolumeUnits, nullptr};
}

UnitVolume* UnitVolumeRegistry::EntryOf(const StreamUnitData* unit) {
    // Null marks a free entry, so a null argument would otherwise match the first free one.
    if (!unit) return nullptr;
    for (UnitVolume& u : units)
        if (u.unit == unit) return &u;
    return nullptr;
}

UnitVolume* UnitVolumeRegistry::EntryById(int32_t unitId) {
    // Free entries have to be skipped, because their cleared unitId of 0 could match a real
    // number.
    for (UnitVolume& u : units)
        if (u.unit && u.unitId == unitId) return &u;
    return nullptr;
}

QueryVolume* UnitVolumeRegistry::VolumeOf(const Instance* owner) {
    if (!owner) return nullptr;
    for (QueryVolume& v : volumes)
        if (v.owner == owner) return &v;
    return nullptr;
}

// True also for a unit that is registered already; false, with no entry taken, when all 10 are in
// use or memory runs out. The entry keeps pointers into the unit's marker tables, so RemoveUnit
// has to come before those tables go.
bool UnitVolumeRegistry::AddUnit(StreamUnitData* unit) {
    if (!unit) return false;
    if (EntryOf(unit)) return true;
    UnitVolume* entry = nullptr;
    for (UnitVolume& u : units)
        if (!u.unit) {
            entry = &u;
            break;
        }
    if (!entry) return false;
    // The same number is the first index into the boxes of each query volume, so an entry must
    // keep its place while in use.
    const int32_t index = int32_t(entry - units);

    const MarkerTableHead* areaTable = AreaTable(unit);
    UnitMarker* areaBoxes = areaTable ? MARKER_TableRecords(areaTable) : nullptr;
    const int32_t areaBoxCount = areaTable ? int32_t(areaTable->count) : 0;
    int32_t k = 0;
    // Counted first, so that the area records are allocated once at their final size: boxes will
    // point at them and they must not move.
    for (int32_t i = 0; i < areaBoxCount; ++i)
        if (LargeEnough(areaBoxes[i])) ++k;
    const MarkerTableHead* pointTable = PointTable(unit);
    const int32_t n = pointTable ? int32_t(pointTable->count) : 0;
    const uint8_t* points = pointTable ? reinterpret_cast<const uint8_t*>(VMARKER_TableRecords(pointTable)) : nullptr;

    VolumeRecord* areas = Records(k);
    VolumeRecord* members = Records(kUnitVolumeMembers);
    VolumeRecord* pointRecords = Records(n);
    VolumeRecord* slots = Records(kUnitVolumePoints);
    SweepAndPrune* world = nullptr;
    // Records gives null for a count of 0 too, so areas and points are tested only where some were
    // wanted.
    if ((k == 0 || areas) && members && (n == 0 || pointRecords) && slots)
        world = SweepAndPrune::Create(n + k + kWorldSpareBoxes, kWorldPairs);
    if (!world) {
        FreeRecords(areas);
        FreeRecords(members);
        FreeRecords(pointRecords);
        FreeRecords(slots);
        return false;
    }
    *entry = UnitVolume{};
    entry->worldOffset = unit->geometry ? unit->worldOffset : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    entry->worldOffset.w = 0.0f;
    entry->points = points;
    entry->areaBoxes = areaBoxes;
    entry->unit = unit;
    entry->unitId = unit->unitId;
    entry->areas = areas;
    entry->members = members;
    entry->pointRecords = pointRecords;
    entry->slots = slots;
    entry->pointCount = n;
    entry->world = world;

    // Applies the same filter as the count above, so the records used match the k allocated.
    for (int32_t i = 0; i < areaBoxCount && entry->areaCount < k; ++i) {
        if (!LargeEnough(areaBoxes[i])) continue;
        VolumeRecord* r = &areas[entry->areaCount++];
        r->kind = kVolumeArea;
        r->place = &areaBoxes[i];
        Vector min, max;
        MARKER_GetWorldBox(&min, &max, &areaBoxes[i], entry->worldOffset);
        if (SapBox* box = world->AddBox(min, max, kSapStatic)) box->userData = r;
    }
    for (int32_t i = 0; i < n; ++i) {
        VolumeRecord* r = &pointRecords[i];
        r->kind = kVolumePoint;
        r->place = points + size_t(i) * kPointSize;
        const Vector p = Plus(PointPosition(points + size_t(i) * kPointSize), entry->worldOffset);
        // When no box is to be had, the record stays without one: no overlap leads to it, but
        // record i still belongs to marker i.
        if (SapBox* box = world->AddBox(Around(p, kPointHalfSize), Beyond(p, kPointHalfSize), kSapStatic))
            box->userData = r;
    }
    for (QueryVolume& v : volumes) {
        if (!v.owner) continue;
        // Categories not placed yet get a box as well; SetCategory removes it before it adds its
        // own.
        for (int32_t c = 0; c < kVolumeCategories; ++c) {
            SapBox* box = world->AddBox(Around(v.position[c], v.radius[c]), Beyond(v.position[c], v.radius[c]), 0);
            if (box) box->userData = nullptr;
            v.boxes[index][c] = box;
        }
    }
    return true;
}

void UnitVolumeRegistry::RemoveUnit(const StreamUnitData* unit) {
    UnitVolume* entry = EntryOf(unit);
    if (!entry) return;
    const int32_t index = int32_t(entry - units);
    // The iteration may stand in this unit's lists: it ends here.
    ResetCursor();
    // The world goes before the records, as its boxes point at them. Claims need no release, since
    // they vanish with the records.
    SweepAndPrune::Destroy(entry->world);
    FreeRecords(entry->areas);
    FreeRecords(entry->members);
    FreeRecords(entry->pointRecords);
    FreeRecords(entry->slots);
    *entry = UnitVolume{};
    // These boxes went with the world. The other methods take a null here as "no box in this
    // unit".
    for (QueryVolume& v : volumes)
        for (SapBox*& box : v.boxes[index]) box = nullptr;
}

void UnitVolumeRegistry::ShiftUnit(const StreamUnitData* unit, const Vector& offset) {
    UnitVolume* entry = EntryOf(unit);
    if (!entry) return;
    // Point records store no position: it is worked out from the marker plus worldOffset, so this
    // line moves them too. Slots hold a world position and are moved one by one.
    entry->worldOffset.x += offset.x;
    entry->worldOffset.y += offset.y;
    entry->worldOffset.z += offset.z;
    for (int32_t i = 0; i < kUnitVolumePoints; ++i) {
        entry->slots[i].position.x += offset.x;
        entry->slots[i].position.y += offset.y;
        entry->slots[i].position.z += offset.z;
    }
    if (entry->world) entry->world->Shift(offset);
}

// The unit is found through instance->unitId. Adding the same instance and kind again only moves
// its box, while another kind takes a record of its own. False when the unit is not registered,
// its 8 records are taken or no box is left.
bool UnitVolumeRegistry::AddMember(Instance* instance, const Vector& min, const Vector& max, uint8_t kind) {
    UnitVolume* entry = instance ? EntryById(instance->unitId) : nullptr;
    if (!entry) return false;
    for (int32_t i = 0; i < kUnitVolumeMembers; ++i)
        if (entry->members[i].instance == instance && entry->members[i].kind == kind)
            return MoveMember(instance, min, max, kind);
    VolumeRecord* r = nullptr;
    for (int32_t i = 0; i < kUnitVolumeMembers && !r; ++i)
        if (!entry->members[i].instance) r = &entry->members[i];
    if (!r || !entry->world) return false;
    r->kind = kind;
    r->instance = instance;
    r->box = entry->world->AddBox(min, max, kSapStatic);
    if (!r->box) {
        // The record has to be given back here, since a non-null instance would keep it from being
        // used again.
        r->kind = 0;
        r->instance = nullptr;
        return false;
    }
    r->box->userData = r;
    return true;
}

bool UnitVolumeRegistry::MoveMember(Instance* instance, const Vector& min, const Vector& max, uint8_t kind) {
    UnitVolume* entry = instance ? EntryById(instance->unitId) : nullptr;
    if (!entry) return false;
    for (int32_t i = 0; i < kUnitVolumeMembers; ++i) {
        VolumeRecord& r = entry->members[i];
        if (r.instance != instance || r.kind != kind) continue;
        if (entry->world && r.box) entry->world->MoveBox(r.box, min, max);
        return true;
    }
    return false;
}

// The lookup goes through instance->unitId, so the instance must still carry the number it was
// added under, or its record is not found.
void UnitVolumeRegistry::RemoveMember(Instance* instance, uint8_t kind) {
    UnitVolume* entry = instance ? EntryById(instance->unitId) : nullptr;
    if (!entry) return;
    for (int32_t i = 0; i < kUnitVolumeMembers; ++i) {
        VolumeRecord& r = entry->members[i];
        if (r.instance != instance || r.kind != kind) continue;
        r.kind = 0;
        r.instance = nullptr;
        if (entry->world && r.box) entry->world->RemoveBox(r.box);
        r.box = nullptr;
        // The pair lists the iteration may stand in changed.
        ResetCursor();
        return;
    }
}

// Only takes an entry; the boxes come from SetCategory, or from AddUnit for units registered
// later. False once all 24 are in use.
bool UnitVolumeRegistry::AddVolume(Instance* owner) {
    if (!owner) return false;
    if (VolumeOf(owner)) return true;
    for (QueryVolume& v : volumes)
        if (!v.owner) {
            v = QueryVolume{};
            v.owner = owner;
            return true;
        }
    return false;
}

void UnitVolumeRegistry::RemoveVolume(Instance* owner) {
    QueryVolume* v = VolumeOf(owner);
    if (!v) return;
    const int32_t index = int32_t(v - volumes);
    for (int32_t u = 0; u < kVolumeUnits; ++u) {
        if (!units[u].unit) continue;
        for (int32_t c = 0; c < kVolumeCategories; ++c) {
            if (!v->boxes[u][c]) continue;
            // Claims are released with the box, or they would name a volume
            // the next owner takes over.
            ReleaseClaims(u, index, c);
            units[u].world->RemoveBox(v->boxes[u][c]);
        }
    }
    if (cursor.volume == v || cursor.restartVolume == v) ResetCursor();
    *v = QueryVolume{};
}

// Writes the volume's number and category into each point or slot its box overlaps. A record has
// room for 6 claims, and a seventh is not noted. Volume numbers stay below 24, clear of the free
// mark 255.
void UnitVolumeRegistry::AddClaims(int32_t u, int32_t volume, int32_t category) {
    const SapBox* box = volumes[volume].boxes[u][category];
    for (const SapPair* e = box ? box->pairs : nullptr; e; e = e->next) {
        auto* r = static_cast<VolumeRecord*>(e->other->userData);
        if (!ClaimsKind(r)) continue;
        for (int32_t k = 0; k < kVolumeClaims; ++k)
            if (r->claimVolume[k] == kVolumeClaimFree) {
                r->claimCategory[k] = uint8_t(category);
                r->claimVolume[k] = uint8_t(volume);
                break;
            }
    }
}

// Finds the records through the box's present overlaps, so it must run before the box moves or
// goes. Both numbers have to match, because one volume can claim a record through two categories.
void UnitVolumeRegistry::ReleaseClaims(int32_t u, int32_t volume, int32_t category) {
    const SapBox* box = volumes[volume].boxes[u][category];
    for (const SapPair* e = box ? box->pairs : nullptr; e; e = e->next) {
        auto* r = static_cast<VolumeRecord*>(e->other->userData);
        if (!ClaimsKind(r)) continue;
        for (int32_t k = 0; k < kVolumeClaims; ++k)
            if (r->claimVolume[k] == volume && r->claimCategory[k] == category) {
                r->claimVolume[k] = kVolumeClaimFree;
                r->claimCategory[k] = 0;
                break;
            }
    }
}

// The first placing sets the category's mask bit, 1 << 2 = 4 for category 2; from then on a call
// is a move. True means that owner and category were valid: a unit whose world has no box left is
// passed over.
bool UnitVolumeRegistry::SetCategory(Instance* owner, const Vector& position, float radius, int32_t c, bool claims) {
    QueryVolume* v = VolumeOf(owner);
    if (!v || c < 0 || c >= kVolumeCategories) return false;
    if (v->mask & (1u << c)) return MoveCategory(owner, position, radius, c, claims);
    v->mask |= 1u << c;
    v->position[c] = position;
    v->radius[c] = radius;
    const int32_t index = int32_t(v - volumes);
    for (int32_t u = 0; u < kVolumeUnits; ++u) {
        UnitVolume& unit = units[u];
        if (!unit.unit || !unit.world) continue;
        // A unit registered after the volume gave it boxes already.
        if (SapBox* old = v->boxes[u][c]) unit.world->RemoveBox(old);
        SapBox* box = unit.world->AddBox(Around(position, radius), Beyond(position, radius), 0);
        v->boxes[u][c] = box;
        if (!box) continue;
        box->userData = nullptr;
        if (claims) AddClaims(u, index, c);
    }
    return true;
}

// The category must have been placed before. A radius of 0 or less keeps the old one, so a caller
// can move the box without knowing its size.
bool UnitVolumeRegistry::MoveCategory(Instance* owner, const Vector& position, float radius, int32_t c, bool claims) {
    QueryVolume* v = VolumeOf(owner);
    if (!v || c < 0 || c >= kVolumeCategories || !(v->mask & (1u << c))) return false;
    v->position[c] = position;
    if (radius > 0.0f) v->radius[c] = radius;
    MoveBoxes(v, c, claims);
    return true;
}

void UnitVolumeRegistry::MoveBoxes(QueryVolume* v, int32_t c, bool claims) {
    const int32_t index = int32_t(v - volumes);
    const float r = v->radius[c];
    for (int32_t u = 0; u < kVolumeUnits; ++u) {
        UnitVolume& unit = units[u];
        SapBox* box = v->boxes[u][c];
        if (!box || !unit.world) continue;
        // Release, move, add, in this order: the old claims are found through the old overlaps,
        // the new ones through the list the move leaves.
        if (claims) ReleaseClaims(u, index, c);
        unit.world->MoveBox(box, Around(v->position[c], r), Beyond(v->position[c], r));
        if (claims) AddClaims(u, index, c);
    }
    // The pair lists were rebuilt: an iteration standing in them ends.
    if (cursor.volume) ResetCursor();
}

// Starts at the first unit where the category's box overlaps something; with none the cursor stays
// reset and NextPair returns null at once. A random start also notes that first entry as the place
// to go on from after the last overlap.
void UnitVolumeRegistry::BeginPairs(Instance* owner, int32_t c, bool randomStart) {
    ResetCursor();
    QueryVolume* v = VolumeOf(owner);
    if (!v || c < 0 || c >= kVolumeCategories) return;
    int32_t j = 0;
    while (j < kVolumeUnits && !(v->boxes[j][c] && v->boxes[j][c]->pairs)) ++j;
    if (j == kVolumeUnits) return;
    cursor.volume = v;
    cursor.unit = j;
    cursor.entry = v->boxes[j][c]->pairs;
    if (!randomStart) return;
    int32_t t = 0;
    for (int32_t u = j; u < kVolumeUnits; ++u) t += OverlapCount(v->boxes[u][c]);
    // Unit j has an overlap, so t is at least 1 and the modulo is defined. With t = 5, r is 0 to
    // 4: 0 and 4 keep the plain start, 1 to 3 walk.
    const int32_t r = int32_t(uint32_t(RAND_Next()) % uint32_t(t));
    if (!(r > 0 && r < t - 1)) return;
    // Walk r steps; the end of a list is a place of its own, and from there
    // the next step goes to the next unit's first overlap.
    int32_t unit = j;
    SapPair* entry = cursor.entry;
    // With lists of 2 and 3 entries, r = 3 passes the second entry and the end of the first list
    // and lands on the first entry of the next.
    for (int32_t step = 0; step < r; ++step) {
        if (entry) {
            entry = entry->next;
            continue;
        }
        int32_t next = unit + 1;
        while (next < kVolumeUnits && !(v->boxes[next][c] && v->boxes[next][c]->pairs)) ++next;
        if (next == kVolumeUnits) return;  // the start stays where it was
        unit = next;
        entry = v->boxes[next][c]->pairs;
    }
    cursor.restartVolume = v;
    cursor.restartUnit = j;
    cursor.restartEntry = cursor.entry;
    cursor.nextStopUnit = unit;
    cursor.nextStopEntry = entry;
    cursor.unit = unit;
    cursor.entry = entry;
    cursor.stopUnit = kVolumeUnits;
    cursor.stopEntry = nullptr;
}

// c must be the category given to BeginPairs: the cursor does not keep it, yet the next unit's
// list is looked up by it. Another owner gets null and leaves the iteration as it is.
VolumeRecord* UnitVolumeRegistry::NextPair(Instance* owner, UnitVolume** unitOut, int32_t c) {
    if (!cursor.volume || cursor.volume->owner != owner || c < 0 || c >= kVolumeCategories) return nullptr;
    QueryVolume* v = cursor.volume;
    do {
        // e is the entry to report. The cursor moves on before the record of e is read, so on
        // return it already stands at the following entry.
        SapPair* e = cursor.entry;
        const int32_t a = cursor.unit;
        bool restart = false;
        if (e && e->next) {
            cursor.entry = e->next;
            restart = a == cursor.stopUnit && cursor.entry == cursor.stopEntry;
        } else {
            int32_t next = a + 1;
            while (next < kVolumeUnits && !(v->boxes[next][c] && v->boxes[next][c]->pairs)) ++next;
            if (next == kVolumeUnits) {
                restart = true;
            } else {
                cursor.unit = next;
                cursor.entry = v->boxes[next][c]->pairs;
                restart = next == cursor.stopUnit && cursor.entry == cursor.stopEntry;
            }
        }
        // With a restart place the cursor jumps there once, and clearing the restart fields makes
        // the next end final. Without one, volume becomes null here and the next call returns
        // null.
        if (restart) {
            cursor.volume = cursor.restartVolume;
            cursor.unit = cursor.restartUnit;
            cursor.entry = cursor.restartVolume ? cursor.restartEntry : nullptr;
            cursor.stopUnit = cursor.nextStopUnit;
            cursor.stopEntry = cursor.nextStopEntry;
            cursor.restartVolume = nullptr;
            cursor.restartUnit = kVolumeUnits;
            cursor.restartEntry = nullptr;
            cursor.nextStopUnit = kVolumeUnits;
            cursor.nextStopEntry = nullptr;
        }
        if (e && a >= 0 && a < kVolumeUnits) {
            auto* r = static_cast<VolumeRecord*>(e->other->userData);
            // Other query boxes (null user word) and inactive records are passed over, and the
            // loop tries the next entry.
            if (r && r->active) {
                if (unitOut) *unitOut = &units[a];
                return r;
            }
        }
    } while (cursor.volume && cursor.entry);
    return nullptr;
}

// Fills both arrays from index 0 and returns the count; later elements stay untouched. A distance
// runs from the claimant's position in the category it claimed with, so point has to be in the
// same space. An owner that claims through two categories appears twice.
int32_t UnitVolumeRegistry::GetClaimants(Instance* instances[kVolumeClaims], float distances[kVolumeClaims],
                                         const VolumeRecord* record, const Vector& point) const {
    int32_t n = 0;
    if (!ClaimsKind(record)) return 0;
    for (int32_t k = 0; k < kVolumeClaims; ++k) {
        const uint8_t vi = record->claimVolume[k];
        if (vi == kVolumeClaimFree || vi >= kVolumeQueries) continue;
        const QueryVolume& v = volumes[vi];
        if (!v.owner) continue;
        instances[n] = v.owner;
        distances[n] = Distance(v.position[record->claimCategory[k] % kVolumeCategories], point);
        ++n;
    }
    return n;
}

void AI_CreateUnitVolumes() {
    if (g_unitVolumes) return;
    void* memory = MEM_Alloc(sizeof(UnitVolumeRegistry));
    // Placement new in MEM_Alloc memory, so AI_DestroyUnitVolumes has to call the destructor
    // itself before MEM_Free.
    if (memory) g_unitVolumes = new (memory) UnitVolumeRegistry();
}

void AI_DestroyUnitVolumes() {
    if (!g_unitVolumes) return;
    g_unitVolumes->~UnitVolumeRegistry();
    MEM_Free(g_unitVolumes);
    g_unitVolumes = nullptr;
}

bool AI_AddUnitVolumeMember(UnitVolumeRegistry* registry, Instance* instance, const Vector& min, const Vector& max,
                            uint8_t kind) {
    return registry && registry->AddMember(instance, min, max, kind);
}

bool AI_AddWaterVolume(Instance* instance, const Vector& min, const Vector& max) {
    // Adding and removing must name the same kind, or RemoveMember does not find the record.
    return AI_AddUnitVolumeMember(g_unitVolumes, instance, min, max, kVolumeMember);
}

void AI_RemoveWaterVolume(Instance* instance) {
    if (g_unitVolumes) g_unitVolumes->RemoveMember(instance, kVolumeMember);
}

void AI_GetRecordPoint(Vector* out, const UnitVolume* unit, const VolumeRecord* record) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The zero set above stays for a null record, a point without its unit and the other kinds; a
    // caller cannot tell it from a place at the origin.
    if (!record) return;
    if (record->kind == kVolumePoint && unit) {
        *out = Plus(PointPosition(static_cast<const uint8_t*>(record->place)), unit->worldOffset);
    } else if (record->kind == kVolumeSlot) {
        *out = record->position;
    }
}

bool AI_IsPointInBox(const Vector& p, const Vector& min, const Vector& max) {
    // A point on a face counts as outside, so a box without extent on some axis holds nothing.
    return min.x < p.x && p.x < max.x && min.y < p.y && p.y < max.y && min.z < p.z && p.z < max.z;
}
