#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "player/jump_kind_record.h"

class SectionBounds;
class PlayerStateMachine;
struct Instance;
struct PathCursor;
struct PathQuery;
struct PlayerObject;

// Routines the player's states share, or that belong to no single state:
// the state change among pushed siblings, the queries the camera and the
// machine ask, the launch table by jump kind, the ballistic and take-off
// solvers, the room test at a grab point, and random numbers.

// Hands over to a pushed sibling and cancels the deferred request.
int32_t PLAYER_ReplacePushedState(PlayerStateMachine* machine, int32_t globalId, uintptr_t argument);

// Sets her collision proxy down on her body where it is now (where each
// frame's matrix pass keeps it, on her hips). For a state that moved her while the proxy
// sat still (suspended, or kept out of her moves) and hands her back to it:
// left where it was, its next move sweeps from there and drags her back.
void PLAYER_PlaceProxyWithBody(Instance* player);

// What the states that work an object (locals 38, 45 and 46) keep: the
// interaction slot they take the object from and the object, which stays
// for their Exit.
struct ObjectInteraction {
    int32_t slot;
    Instance* object;
};
// Takes the object of the slot (none while the slot holds no target), makes
// it the player object's interaction object, aligns her to it by its
// interaction record (query 72; turned round when it answers query 125),
// starts its paired animation on her (query 146, the record's byte 24) and
// hands steering to the animation (control mode 0).
void PLAYER_BeginObjectInteraction(ObjectInteraction* state, PlayerObject* owner);

// The object her grab tool holds while it is still hers and neither dead,
// a part of another nor going; otherwise the reference is forgotten and
// null returned.
Instance* PLAYER_GetGrabbedObject();
// What the held object links to (its query 221) while control flag 0x800
// is set.
Instance* PLAYER_GetGrabbedLinkedObject();
// Whether the held object can be targeted; until her targets exist, what
// g_playerGrabbedTargetable says (tests set it).
extern bool g_playerGrabbedTargetable;
bool PLAYER_IsGrabbedObjectTargetable(const Instance* object);
// The test of the pole hang's animation graph: false until the pole states
// exist.
bool PLAYER_TestAnimCondition55();
// Whether she holds a markup target at an angle more than a degree off a
// right angle (the camera asks).
bool PLAYER_IsMarkupTargetSkewed();
// The tuning curve's value at index: the first below 0, the last from the
// count on; 0 without a curve.
float PLAYER_GetTuningCurveValue(int32_t index);

// Kinds outside 1 to 26 take kind 1; kind 18 takes her launch velocity;
// kind 24 drops the horizontal parts while the stick rests. Always true.
bool PLAYER_GetJumpKindLaunch(int32_t kind, Vector* launch, Vector* alternate);

// The launch that carries her over displacement d under gravity g (below
// 0): velocity->z holds the vertical speed wanted and is raised to the
// least that reaches d's height; with *early set she arrives while still
// rising when she can. Writes the velocity and the flight time; false (and
// nothing written) when the time is not positive or g is 0.
bool PLAYER_SolveBallisticLaunch(const Vector& d, int32_t* early, Vector* velocity, float g, float* outTime);
// A launch from a start point with a velocity under gravity g.
struct TakeoffLaunch {
    Vector start;
    Vector velocity;
    float gravity;
};
// The point from which the launch reaches the target's height over the
// target: the target less the velocity times the flight time, at the
// start's height.
Vector PLAYER_SolveTakeoffPoint(const TakeoffLaunch* launch, const Vector& target, bool early);
// Whether a grab in the frame leaves room: nothing ahead at the grab
// height, nothing above her height over the point behind.
bool PLAYER_HasRoomAtGrab(const Matrix& frame);

// Her current markup target as a path cursor.
void PLAYER_SnapshotMarkupTarget(PathCursor* cursor);
struct MarkupCandidateList {
    // Clears the query's event count and the link and kind of every event.
    static void Clear(PathQuery* query);
};

// A uniform random number in [0, 1) from the shared additive generator.
float PLAYER_RandomUnit();
// low + a draw modulo (high − low + 1); low when high is below low.
int32_t PLAYER_RandomRange(int32_t low, int32_t high);

// The load check of the launch table and the tuning curve.
void PLAYER_CheckStateRoutineData(const SectionBounds& bounds, const uint8_t* tuning);
