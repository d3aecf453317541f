#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct AnimEntry;
struct EnemyAnimController;
struct EnemyRecord;
struct Instance;

// Services of the moving, turning and reacting states. Angles are radians,
// headings lie in [0, 2 pi), rates are degrees per tick and dt is the
// machine's step unless said otherwise.

// Animation sections of the controller.
constexpr int32_t kAnimSectionBody = 0;
constexpr int32_t kAnimSectionUpper = 1;

// The free-movement test: the +236 tuning makes the enemy move freely
// always (bit 0) or while in water (bit 1); it then neither falls nor
// lies down.
bool ENEMY_MovesFreely(Instance* instance);

// Entries are the tuning's animation-entry words: 32-bit addresses of rows
// of the enemy object's animation table; a word that names no row is
// refused with a debug line.
//
// Stores the entry as the controller's pending entry of the section and
// sets (restart: play it again even when it already plays) or clears the
// section's restart bit. A null or refused entry changes nothing. Returns
// the controller (null without an enemy record).
EnemyAnimController* ENEMY_SetRequestedAnim(Instance* instance, int32_t entry, int32_t section, bool restart);
// The row of the object's animation table the entry word names; null for 0,
// and null with a debug line for a word that names no row (data is outside
// input).
const AnimEntry* ENEMY_FindAnimEntry(Instance* instance, int32_t entry);
// The word of the entry waiting for the controller's next update (0 none).
int32_t ENEMY_GetRequestedAnim(Instance* instance, int32_t section);
// The word of the entry the section plays now (0 none).
int32_t ENEMY_GetPlayingAnim(Instance* instance, int32_t section);
// No entry pending, with the restart bit: the next update stops the section.
void ENEMY_ClearRequestedAnim(Instance* instance, int32_t section);

// Velocity and a vertical acceleration.
void ENEMY_SetVelocity(Instance* instance, const Vector& velocity, float gravity);
// Velocity and acceleration are zero: the enemy stands where it is.
void ENEMY_StopMotion(Instance* instance);
// How high a body launched upward at the instance's vertical speed rises
// under the airborne state's gravity of 3.
float ENEMY_GetLaunchApexHeight(Instance* instance);
// A flight: the velocity under the gravity; with turn and a horizontal
// speed above 1 the enemy faces along it, off by the tuned flight angle.
void ENEMY_StartBallistic(Instance* instance, const Vector& velocity, bool backward, bool turn, float gravity);
// A knock-back launch into the airborne state; a negative height takes the
// tuned height and angle.
bool ENEMY_RequestLaunch(Instance* instance, bool backward, float height, float angle);

// Plays the first entry of the angle's preference order that is present
// (on the angle's side) and returns the turn it covers (0 without one).
struct TurnSet;
float ENEMY_ChooseTurnAnim(Instance* instance, const TurnSet* turnSet, float angle, int32_t* entry);
// One frame of a turn-in-place toward the point: the planned heading moves
// at an angular speed that accelerates toward the rate the remaining time
// needs. Rates in degrees per tick (and per tick squared); frame time from
// the game tracker.
void ENEMY_UpdateTurnInPlace(Instance* instance, const Vector& target, float* plannedHeading, float* angularSpeed,
                             float acceleration, float largestRate, float* remaining);
void ENEMY_TurnHeadingDown(Instance* instance, float rate);
// Where a type-11 creature stands against the zone of its tuning's two
// markers (A, then B): -1 beyond B's y, 1 below A's y, else 1 outside the
// x span between them and 0 inside. 0 without the tuning or a marker.
int32_t ENEMY_Type11ZoneSide(Instance* instance);

// Movement modes: 1 forward, 2 backward, 3 left, 4 right. The anims are the
// record's forward, backward, left and right entries.
bool ENEMY_SelectMoveMode(Instance* instance, float facing, const int32_t* anims, float heading, bool force);
bool ENEMY_SelectMoveModeToward(Instance* instance, const Vector* point, const int32_t* anims, float heading,
                                bool force);
bool ENEMY_PlayMoveModeAnim(Instance* instance, const int32_t* anims, int32_t mode);

// The movement-animation choice of a hit reaction: the side animation when
// |side| > |forward| or forced; else a random pick of the front animation
// and its list for forward >= 0 (setting *picked, the block's random-pick
// byte), the back animation behind. out 0 when nothing fits.
// ENEMY_ChooseMoveAnim reads a reaction entry, ENEMY_ChooseMoveAnimAlt the
// reaction list's own animations.
struct ReactionEntry;
struct ReactionList;
void ENEMY_ChooseMoveAnim(int32_t* out, uint8_t* picked, const ReactionEntry* record, float side, float forward,
                          bool force);
void ENEMY_ChooseMoveAnimAlt(int32_t* out, uint8_t* picked, const ReactionList* record, float side, float forward,
                             bool force);
// r = RAND_Next() % (n + 1): the default for 0, else list[r - 1].
void RANDOM_PickOrDefault(int32_t* out, int32_t fallback, const int32_t* list, int32_t n);

// 2D distance below the distance and (height < 0 or the height difference
// below it).
bool MATH_WithinXYAndHeight(const Vector& a, const Vector& b, float distance, float height);
// Clears the tactical attack bookkeeping when a hit reaction starts.
void ENEMY_ResetTacticalAttack(EnemyRecord* record);
// Off ground following: the module's active, ground and fall-start bits
// and its parent go, and the instance keeps no ground or carrier.
void ENEMY_DetachFromGround(Instance* instance);

// ---------------------------------------------------------------------------
// Paths: the hand-over at a link and the re-plan toward a moving target.
namespace stateblock {
struct Move;
}
struct NavFollowResult;

// On a link result of the path step (types 4 to 6): a link more than 30
// degrees off is turned to first (a turn-in-place beyond 45 degrees when the
// move data allows one, else a turn at its walk rate); a link ahead hands
// over to the traversal or leap state of its kind.
void ENEMY_FollowPathStep(Instance* instance, int32_t channel, stateblock::Move* block, const NavFollowResult* result);
// Requests a new path when the followed target has moved far enough from
// the block's goal (the move data's limits) and can be reached; a path
// found is loaded and becomes the block's. True when it re-planned.
bool ENEMY_ReplanToTarget(Instance* instance, stateblock::Move* block);

// ---------------------------------------------------------------------------
// Sequences, side steps, pick-ups, carrying and contact.

struct AiClock;
struct InstanceRef;

// A launch with the height and angle of the partner tuning's first set (the
// second with `second`); false without that tuning or a launch.
bool ENEMY_RequestTunedLaunch(Instance* instance, bool second);
// The partner set's start, loop and end in turn: after the start comes the
// loop (or the end without one), after the loop the end, after the end
// nothing; from any other body animation the first of the three there is.
int32_t ENEMY_NextSequenceAnim(Instance* instance, bool second);
// Plays the next entry with restart; without one the channel finishes and
// the tree is asked again. When the entry is the set's end, *timer becomes
// now plus its hold ticks.
void ENEMY_PlayNextSequenceAnim(Instance* instance, int32_t channel, bool second, AiClock* timer);
// A side step to a random target in [lower, upper - 400] kept at least 200
// from the current value: right (mode 4) below it, left above, with the
// record's anims. False when the range is 400 or less or the mode has no
// animation; else *target is set.
bool ENEMY_PickSideStep(Instance* instance, const int32_t* anims, float current, float upper, float lower,
                        float* target);
// The pick-up reach test of an enemy with a carry tuning; on success
// EnemyStatePickUp is requested on the channel for the object, aimed at the
// throw target. reach: the movement record's limit (-1 or below: not
// tested), against the distance less the tactical tuning's approach offset;
// height: its height switch (above -1: the height is tested against reach).
bool ENEMY_TryPickUp(Instance* instance, const InstanceRef& object, const InstanceRef& throwTarget, float heading,
                     float reach, float height, int32_t channel);
// With `check`, a probe from 100 above to 100 below the point; nothing
// under it interrupts the tree.
void ENEMY_CheckGroundBelow(Instance* instance, bool check, const Vector& point);
// Takes a free object out of the proximity set, wakes and pauses it and
// hangs it across the carry tuning's two bones; false when it is already
// attached, gone, or there is no carry tuning.
bool ENEMY_AttachCarried(const InstanceRef& object, Instance* instance);
// The reverse, for an object hanging on this enemy.
void ENEMY_DetachCarried(const InstanceRef& object, Instance* instance);
// The enemy's children with bodies follow their bodies.
void ENEMY_UpdateCarriedPhysics(Instance* instance);
// Lets the referenced instance go (0x800134 with 0) and clears the
// reference.
void ENEMY_ReleaseReference(InstanceRef* reference);
// A push of strength 200 from the enemy toward the target.
void ENEMY_PushTarget(Instance* instance, Instance* target, uint8_t* pushed);

// Directions of the directional moves: 1 forward, 2 backward, 3 and 4 the
// sides, 0 the record's default animation.
struct DirectionalAnims {
    int32_t fallback;
    int32_t inWater;  // the default while in water, when set
    int32_t mounted;  // played, as direction 0, while mounted
    int32_t directions[4];
};
// Whether the point 200 ahead in the mode's direction (1 ahead, 2 behind, 3
// left, 4 right) is a place the enemy may go to, seen from its best target;
// false without a best target, true for other modes.
bool ENEMY_CanFaceMode(Instance* instance, int32_t mode);
// how 0: a random direction; 1: the opposite of *direction; 2: the next. A
// direction the enemy cannot face becomes 0. Plays the direction's
// animation (the default when it has none) with restart and stores it.
void ENEMY_PlayDirectionalReaction(Instance* instance, const DirectionalAnims& anims, int32_t* direction, int32_t how);
