#pragma once

#include "core/math/vector.h"
#include "world/markup/markup.h"

struct Instance;
struct MarkupLink;
struct NearLedgeResult;
struct PlayerMarkupReach;

// The geometry of finding, grabbing and holding markup links: the ledges
// near her, whether she grabs a link she walks into, and where her hands go
// on a link of each kind.

// The root is taken at the hand point, and no ledge lies below a hang: the
// hang states that need more come with the climbing states.
Vector PLAYER_RootForHandPoint(const MarkupLink* link, const Vector& handPoint);
bool PLAYER_FindLedgeBelowHang(Instance* instance, Vector* out);

class SectionBounds;
// The check of her object's reach-record slots as it loads: each names a
// whole record inside the file, or none.
void PLAYER_CheckReachRecords(const SectionBounds& bounds, const uint8_t* tuning);

// Her reach record for the link's kind; null without one.
const PlayerMarkupReach* PLAYER_GetReachRecord(const MarkupLink* link);

// Whether she faces the link at the point: the point must lie behind her
// (against her y axis she looks down -y) and the link's kind must allow her
// heading. fromPlayer clear: the direction runs from her to the point and
// the edge heading is turned round.
bool PLAYER_FacesLink(const Vector& point, const Instance* instance, const MarkupLink* link, float edgeHeading,
                      bool fromPlayer);

// The ledges (kinds 0x40800000) of the markup around her whose height gap
// lies in her tuning's band: the nearest two horizontally, the one more
// squarely across her first. Answers how many it found (0 to 2).
int32_t PLAYER_FindNearLedges(Instance* instance, NearLedgeResult* best, NearLedgeResult* second);

// Walking into a link: 1 once she has pushed toward it, facing it and
// within its reach record's limits, for the hold time the record asks.
int32_t PLAYER_CanGrabLink(MarkupLink* link);

// Keeps her hands inside the link's ends and off its corners by the
// record's margins (none without a record).
void PLAYER_ClampHandsToLink(const MarkupLink* link, int32_t edge, Vector* first, Vector* second,
                             const PlayerMarkupReach* record);

// Where her hands go on a link of its kind for a grab point, facing along
// direction.
Vector* PLAYER_GetHandPointForKind(Vector* out, const Vector& grabPoint, const MarkupLink* link,
                                   const Vector& direction);
