#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"
#include "world/markup/markup_format.h"

struct SweepAndPrune;
struct SapBox;
struct StreamUnitData;

// Markup: the ledges, edges and boxes of units and instance models that the
// player can grab, hang from, climb or swing on. Every registered record
// becomes a link whose edges (or box) stand as boxes in the manager's broad
// phase, grown by the margins the general data sets for its kind; the
// boxes of moving instances follow their matrices; the player asks which
// links her probe box overlaps and where their edges are.

// Kind bits of record and link flags; other link bits below.
constexpr uint32_t kMarkupHasPolyline = 0x1;
constexpr uint32_t kMarkupClosed = 0x4;
constexpr uint32_t kMarkupRope = 0x80000;  // on a link: it belongs to a swinging rope
constexpr uint32_t kMarkupFamily33 = 0x100000;
constexpr uint32_t kMarkupReleased = 0x80000000u;
// The kind mask units and instances register their markup with.
constexpr uint32_t kMarkupAllKinds = 0xFFFFFFFFu;

struct MarkupLink {
    MarkupLink* previous;
    MarkupLink* next;
    SapBox* firstBox;  // one box per edge, chained
    const MarkupRecord* record;
    Vector velocity;  // world units per frame
    InstanceRef instance;
    uint32_t flags;
    float holdTimer;     // how long she has pushed into it (walking into a ledge)
    float holdRequired;  // how long she must
    int32_t segment;
    int32_t edgeCount;
    MarkupLink** holder;  // a caller's pointer to this link, cleared when the link goes
};

struct MarkupManager {
    SweepAndPrune* broadPhase;
    MarkupLink freeList;  // sentinels
    MarkupLink usedList;
    int32_t capacity;
    MarkupLink* links;
    int32_t pairCapacity;
    MarkupLink** results;
    // The holder search's own answer, apart from the overlap search's: a
    // caller may hold one while it asks the other.
    MarkupLink** holderResults;
};

// The one manager, created at start-up.
extern MarkupManager* g_markupManager;

// Room for extraLinks + 500 links and that many boxes, and pairs. A manager
// made before is destroyed first.
MarkupManager* MARKUP_Create(int32_t extraLinks, int32_t pairs);
void MARKUP_Destroy(MarkupManager* manager);
void MARKUP_Init(MarkupManager* manager, int32_t capacity, int32_t pairs);

// Registration: the records of a unit, of an instance's current model
// (bound to the instance), or any records; only records whose flags share a
// bit with kindMask. A full pool of links or boxes refuses a record with a
// warning.
void MARKUP_AddUnit(MarkupManager* manager, StreamUnitData* unit, uint32_t kindMask);
void MARKUP_AddInstance(MarkupManager* manager, Instance* instance, uint32_t kindMask);
void MARKUP_AddRecords(MarkupManager* manager, MarkupRecord* records, int32_t count, uint32_t kindMask,
                       Instance* instance);
void MARKUP_RemoveUnit(MarkupManager* manager, StreamUnitData* unit);
void MARKUP_RemoveInstance(MarkupManager* manager, Instance* instance);
// For each record the first link of it (and of the instance, when given)
// goes; its holder is cleared.
void MARKUP_RemoveRecords(MarkupManager* manager, const MarkupRecord* records, int32_t count, const Instance* instance);
void MARKUP_FreeLink(MarkupManager* manager, MarkupLink* link);
void MARKUP_ShiftAll(MarkupManager* manager, const Vector& delta);
// The boxes of every link bound to the instance follow its matrices.
void MARKUP_RefreshInstance(MarkupManager* manager, Instance* instance);
void MARKUP_BuildLinkBoxes(MarkupManager* manager, MarkupLink* link);
void MARKUP_UpdateLink(MarkupManager* manager, MarkupLink* link);
void MARKUP_ComputeRecordBounds(const MarkupLink* link, Vector* min, Vector* max);
// Binds the links of the records that name the instance's intro to it; the
// last one bound goes to *holder.
void MARKUP_BindToInstance(MarkupManager* manager, Instance* instance, MarkupLink** holder);
void MARKUP_ReleaseHolder(MarkupManager* manager, Instance* instance, MarkupLink* link);
// The link's box becomes centre +- half extents (a moving holder keeps it
// about itself); false for no link.
bool MARKUP_UpdateBox(MarkupManager* manager, MarkupLink* link, const Vector& centre, const Vector& halfExtents);
MarkupLink* MARKUP_GetLink(MarkupManager* manager, int32_t index);
const MarkupRecord* MARKUP_GetLinkRecord(MarkupManager* manager, const MarkupLink* link);

// The player's probe boxes.
MarkupLink* MARKUP_AddProbeLink(MarkupManager* manager, const Vector& centre, const Vector& extents);
bool MARKUP_TestSegment(MarkupManager* manager, MarkupLink* link, const Vector& centre, const Vector& extents);
// The usable links with records whose boxes overlap the probe's first box,
// whose flags meet includeMask and miss excludeMask; null when none.
MarkupLink** MARKUP_FindOverlapping(MarkupManager* manager, MarkupLink* link, int32_t* count, uint32_t excludeMask,
                                    uint32_t includeMask);

// Questions on a link.
bool MARKUP_IsLinkActive(const MarkupLink* link);
// The matrix of the segment that carries an active link's points; null for
// a link whose points are world points.
const Matrix* MARKUP_GetLinkMatrix(const MarkupLink* link);
// The links bound to the holder, in list order, that have a record, may be
// used now, miss excluded | 0x80000000 and meet required; null and count 0
// when there is no holder or none matches. The array is the manager's and
// holds until the next call.
MarkupLink** MARKUP_FindLinksOfHolder(MarkupManager* manager, const Instance* holder, uint32_t excluded,
                                      uint32_t required, int32_t* count);
// Whether the link may be used now; false for none.
bool MARKUP_GetLinkFlags(const MarkupLink* link);
// The link when it is one of the manager's links (not a pointer into one),
// else null.
MarkupLink* MARKUP_ValidateLink(const MarkupManager* manager, const void* pointer);
void* MARKUP_GetLinkData(const MarkupRecord* record);
Vector* MARKUP_GetLinkPoint(const MarkupLink* link, Vector* out, int32_t n);
bool MARKUP_GetEdgeEnds(const MarkupLink* link, int32_t edge, Vector* a, Vector* b);
// The larger and the smaller height of a link's first and last point (world
// space); 0 for a link without edges.
float MARKUP_GetLinkTopHeight(const MarkupLink* link);
float MARKUP_GetLinkBottomHeight(const MarkupLink* link);
// The link's first point in world space.
Vector* MARKUP_GetLinkFirstPoint(Vector* out, const MarkupLink* link);
// The point of a bar (a link of one segment, its first point the bar's
// centre, its second one end) nearest to point: the projection along the
// bar, kept within the bar's length either side of the centre, its height
// point's own between the bar's height there and the link's top (world
// space). A link without points answers its record's position.
Vector* MARKUP_GetNearestBarPoint(Vector* out, const MarkupLink* link, const Vector& point);
void MARKUP_GetLinkNormal(const MarkupLink* link, Vector* out);
bool MARKUP_IsOrientationValid(const MarkupLink* link, int32_t edge);
MarkupLink* MARKUP_FindByKey(MarkupManager* manager, int32_t markupId, int32_t introId);
// The same on the one manager, for level code.
MarkupLink* MARKUP_FindLink(int32_t markupId, int32_t introId);
MarkupLink* MARKUP_FindNearest(MarkupManager* manager, uint32_t kindMask, int32_t key, const Vector& point,
                               float maxDistance);
// {below, above, around} of the kind (flags AND 0x6FCC0000; any other value
// takes the default row); zeros without general data.
const float* MARKUP_GetLevelParams(uint32_t kindMask);
// The player's reach for the kind (flags AND 0x6F4E2000; any other value
// takes the default row) from her object's data block; 0 without a player.
int32_t MARKUP_GetPlayerReach(uint32_t kindMask);
