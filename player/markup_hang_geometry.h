#pragma once

#include "core/math/vector.h"
#include "world/markup/markup.h"

struct Instance;
struct MarkupLink;
struct NearLedgeResult;
struct PathEvent;
struct PlayerMarkupReach;

// The geometry of finding, grabbing and holding markup links: the ledges
// near her, whether she grabs a link she walks into, and where her hands go
// on a link of each kind.

// Where her root goes while her hands hold the link she holds: handPoint
// becomes the held link's point at her place along it, and the root lies
// her hand offset (turned with her root) below it. Answers out; with no
// held link handPoint stays and out is handPoint less the offset.
Vector* PLAYER_RootForHandPoint(Vector* out, Vector* handPoint);

// The first ledge (kind 0x40000000) of the markup around her that lies in
// her tuning's band below her, in front of her and near enough: the link,
// the place along it, its nearest point, the edge turned a quarter turn
// clockwise and the ledge bit.
bool PLAYER_FindHangLedge(Instance* instance, NearLedgeResult* out);

// Keeps her on the link she holds after a move: with followOwner the
// owner's motion since the last frame carries her, her heading and the
// attach point; then her place along the edge is her projection on it,
// and the edge direction and the link facing are stored. With
// recomputeHeading she turns to face the link (her stored target angle
// off the facing). A corner event ahead takes her onto its link once her
// projection passes the edge's end; without one she stops at the end.
void PLAYER_FollowHeldLink(bool followOwner, bool recomputeHeading, const PathEvent* corner);

// Moves her place along the held link by her own motion since the last
// frame. Mode 0 runs along the edge and onto the next (the pending link
// takes over at an end when given); mode 2 takes the pending link and
// place over and projects her onto that edge. Other modes do nothing.
void PLAYER_MoveAlongHeldLink(int32_t mode, const PathEvent* pending);

// The heading her motion mode wants, in [0, 2π).
float PLAYER_GetWantedHeading();

// A hang target exists and the state on top hangs (kind 1 or 2).
bool PLAYER_IsHangingWithTarget();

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

// The height of a grab markup for a height value: the value kept between
// the link's lowest and highest end; the value itself without a link.
float PLAYER_GetGrabMarkupHeight(const MarkupLink* link, float value);
