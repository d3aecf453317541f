#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"

struct TacticalModule;

// The target query record: a zero vector, two ids -1, no instance, angle
// 2 pi.
struct TargetQuery {
    Vector point;
    Instance* instance;
    int32_t ids[2];
    Instance* second;
    float angle;
};
void AI_InitTargetQuery(TargetQuery* query);

constexpr int32_t kTacticalZoneCircles = 6;
constexpr int32_t kTacticalZoneBoxes = 6;
constexpr int32_t kTacticalRoutePoints = 6;
constexpr int32_t kTacticalPairs = 16;
// Zone entries count only within this height of the candidate point.
constexpr float kTacticalZoneHeight = 320.0f;
// Set in the low byte of the profile's live level-code flags when an enemy's
// meter starts to rise, for level code to read. (The saved game's header
// holds dialogue text at that offset, so it is not the place.)
constexpr uint8_t kSavedEventMeterRising = 0x2;

// The firing line the enemy keeps to while it aims: an origin, a
// horizontal direction and the range of the lateral coordinate, which is
// (point - origin) . (-direction.y, direction.x). The aiming states cut it
// short where they were pushed or ran off the ground.
struct FiringLine {
    Vector origin;
    float directionX, directionY;
    float upper, lower;
};

// The enemy's scratch record for tactical decisions: clocks that hold a
// decision for a while, a move goal, a short route, the zone it keeps to,
// remembered pairs, activity times and a meter that rises and decays.
// Behaviour nodes, states and message handlers share it.
struct TacticalModule {
    explicit TacticalModule(Instance* owner);
    void ResetBestScores();
    // Stamps every event clock with the current time.
    void StampEventClocks();

    void SetHoldUntil(const AiClock& now, int32_t seconds);
    void SetSecondWindow(const AiClock& now, int32_t seconds);
    // With a target the goal keys on the target's unit; without, on the
    // two indices given.
    void SetMoveGoal(const Vector& point, int32_t indexA, int32_t indexB, Instance* target, int32_t value);
    void GetMoveGoal(Vector* point, int32_t* indexA, int32_t* indexB, Instance** target, uint32_t* serial) const;
    void SetTimedFlag(uint8_t flag, float seconds, int32_t value1, int32_t value2, uint8_t flag2);
    void SetPendingTarget(const Vector& point, int16_t id, int32_t value);
    void GetCandidate(Vector* pointA, float* valueA, Vector* pointB, float* valueB, float* valueC,
                      InstanceRef* instance) const;
    void SetHeldMarker(uint8_t flag, const Vector& point, int16_t markerId);
    void SetMarkerTimer(uint8_t flag, float seconds);
    void SetFocus(uint8_t flag, int32_t value, Instance* instance);

    // The zone: circles and boxes with an inner and an outer size (the
    // outer one applies while the reference point is already inside an
    // outer area), or one half-plane, never both. Markers that cannot be
    // placed add nothing.
    void ClearZone();
    void AddZoneCircle(int32_t markerId, int32_t unitId, int32_t innerRadius, int32_t secondRadius);
    void AddZoneBox(int32_t markerId, int32_t unitId, int32_t innerWidth, int32_t innerDepth, int32_t outerWidth,
                    int32_t outerDepth);
    void SetZoneHalfPlane(Instance* instance, int32_t markerId, int32_t unitId);
    bool IsPointInZone(const Vector& candidate, const Vector& reference) const;

    void AddRoutePoint(int32_t markerId, int32_t unitId, int32_t kind, int32_t id, int32_t param);
    // False for an index past the count; null outs only ask.
    bool GetRoutePoint(Vector* point, int32_t* unitId, int32_t index) const;

    void ResetRecentGoals();
    void PushRecentGoal(const Vector& point);
    // Steps back from the newest entry (0) of the first one within the
    // tolerance on every axis, -1 when none.
    int32_t FindRecentGoal(const Vector& point, float tolerance) const;

    // Pair list P strikes pairs out; list Q keys on instance references, so
    // a recycled instance slot never matches an old pair.
    void AddPairP(int32_t a, int32_t b);
    bool HasPairP(int32_t a, int32_t b) const;
    void AddPairQ(Instance* instance, int32_t key);
    bool HasPairQ(Instance* instance, int32_t key) const;

    void StampActivity(const AiClock& t, bool flagged);
    // Stamp seconds / 5: the last time two activities came less than
    // 5 (i + 1) seconds apart; null past the last step.
    AiClock* GetActivityStamp(int32_t seconds);

    // The meter's direction; rising marks the saved game, falling ends the
    // countdown.
    void SetMeterRising(bool on);

    Instance* owner;
    // Own route.
    Vector routePoints[kTacticalRoutePoints];
    int32_t routeUnits[kTacticalRoutePoints];
    int16_t routeKinds[kTacticalRoutePoints];
    int16_t routeIds[kTacticalRoutePoints];
    int16_t routeParams[kTacticalRoutePoints];
    int32_t routeCount;
    int32_t routeIndex;
    Vector recentGoals[8];
    int32_t recentGoalIndex;
    AiClock holdClock;
    AiClock windowStart, windowEnd, windowSecondEnd;
    AiClock secondWindowStamp, secondWindowEnd;
    uint32_t goalRequestWord;
    AiClock goalRequestStamp;
    struct Goal {
        Vector point;
        int32_t indexA, indexB;
        Instance* target;
        uint32_t serial;
        int32_t value;
    } currentGoal, newGoal;
    struct BestChoice {
        Vector point;
        uint32_t words[2];
        int32_t index;
        uint32_t word;
    } bestChoice;
    AiClock eventClocks[2][16];
    Vector candidateA;
    float candidateValueA;
    Vector candidateB;
    float candidateValueB, candidateValueC;
    InstanceRef candidate;
    AiClock markerChoiceClock;
    uint8_t timedFlag, timedFlag2;
    int32_t timedExpiry;
    int32_t timedValues[2];
    float countdown;
    float meterLimit;
    float meter;
    uint8_t meterRising;
    AiClock meterStamp;
    uint8_t focusFlag;
    int32_t focusValue;
    InstanceRef focus;
    TargetQuery targetQuery;
    Vector pendingTarget;
    // The move style the pending target's move takes.
    const uint8_t* pendingStyle;
    int32_t pendingValue;
    int16_t pendingId;
    uint8_t pendingFlag;
    uint8_t heldMarkerFlag;
    Vector heldMarkerPoint;
    uint8_t markerTimerFlag;
    AiClock markerTimer;
    int16_t heldMarkerId;
    // Zones.
    int32_t circleCount;
    Vector circles[kTacticalZoneCircles];
    int16_t circleInner[kTacticalZoneCircles], circleOuter[kTacticalZoneCircles];
    int32_t boxCount;
    Vector boxes[kTacticalZoneBoxes];
    float boxHeadings[kTacticalZoneBoxes];
    int16_t boxInnerWidth[kTacticalZoneBoxes], boxInnerDepth[kTacticalZoneBoxes];
    int16_t boxOuterWidth[kTacticalZoneBoxes], boxOuterDepth[kTacticalZoneBoxes];
    int32_t halfPlaneCount;
    Vector halfPlanePoint, halfPlaneDirection;
    // Remembered pairs.
    int32_t pairsP[kTacticalPairs][2];
    int32_t pairPCount;
    uint16_t pairPMask;  // set: struck out
    AiClock pairPStamp;
    struct {
        InstanceRef instance;
        int32_t value;
    } pairsQ[kTacticalPairs];
    int32_t pairQCount;
    uint16_t pairQMask;  // set: valid
    // Activity.
    AiClock lastActivity, lastFlaggedActivity;
    AiClock activitySteps[12];
    // Random condition bits and their next rolls; the first mask's bit k
    // lets attack kind k be used.
    uint32_t conditionMasks[2];
    AiClock nextRolls[16][2];
    const uint8_t* slot10Source;
    // Tuning: the rolled count and the timer with its paired value.
    float rolledCount;
    AiClock tuningTimer;
    AiClock tuningTimerPair;
    int32_t countField;  // 16
    uint8_t byteFlags[2];  // 1, 1
    InstanceRef refs[2];
    int32_t goalIndices[2];
    // The attack kind used last (4 to 15 the combat choices). The clock the
    // last attack ended is the window start.
    int32_t lastAttackKind;
    FiringLine firingLine{};
    // Cleared when the enemy is made to hold still for a while.
    int32_t standStill;

    // Drops the stand-still word and the pending move order, so that no
    // order given before a hold or an attack walks the enemy off afterwards.
    void ResetStandOrder() {
        standStill = 0;
        pendingFlag = 0;
    }
};

// The clocks all enemies share, reset by each new tactical module.
extern AiClock AI_GlobalHoldUntil;
extern AiClock AI_GlobalCategoryClocks[16];
AiClock* AI_GetGlobalHoldUntil();

// Shared condition tests and time services of the enemies' tactical
// decisions.

// Radius squared strictly above the planar distance squared: a radius of 0
// never holds.
bool AI_IsWithinDistance2D(const Vector& a, const Vector& b, float radius);
// Whether the enemy can play the animation of that row: it exists and
// turns or moves the root (an animation without root motion stands for
// one the model lacks).
bool ENEMY_CanPlayAnim(Instance* instance, int32_t row);
// The same for an animation-entry record (its first word is the row); false
// for null.
bool ENEMY_CanPlayAnimOrNull(Instance* instance, const int16_t* entry);
// The player aims (control flag 0x2000000) and her weapon target is this
// instance.
bool AI_IsPlayerAimingAt(Instance* instance);
// Three pairs of references to animation rows, null ones absent: some pair
// has both rows moving the root.
bool AI_TestConditionPairs(const Ptr32<int16_t>* pairs, Instance* instance);
bool ENEMY_IsCurrentState(Instance* instance, int32_t channel, int32_t row);
bool AI_BitIsClear(const uint32_t* bits, int32_t bit);
void AI_SetTimeWindow(TacticalModule* module, const AiClock& now, int32_t category, int32_t a, int32_t b,
                      bool setGlobal, int32_t globalSeconds);
// The x between +116 and +120 of the record and the y between +124 and
// +128, bounds included, in either order.
bool AI_PointInTunedRect(const uint8_t* record, const Vector& point);

// Move goals of the enemy's module: a goal whose target changed since it
// was chosen (and that names no index B) is dropped.
void ENEMY_RequestMoveGoal(Instance* instance, const Vector& point, int32_t indexA, int32_t indexB, Instance* target,
                           uint32_t serial, int32_t value);
void ENEMY_CommitMoveGoal(Instance* instance);

// Route lookups at the module's route index; without an own route the
// enemy's attack wave answers with its members.
bool ENEMY_GetRoutePoint(Vector* point, int32_t* unitId, Instance* instance);
int32_t ENEMY_GetRouteKind(Instance* instance);
int32_t ENEMY_GetRouteId(Instance* instance);
int32_t ENEMY_GetRouteParam(Instance* instance, bool enabled);

// Markers of the enemy's attack wave for it to go to, in the wave's order,
// skipping excluded ones and those within 160 of the nav mesh: toward its
// best target, the first less than half way there in a region joined to
// the enemy's; by reach, the first whose region is joined to the target's
// (or, while the marker-choice clock runs, is not). By reach also gives
// the marker's yaw as (0, 0, yaw).
bool ENEMY_FindMarkerTowardTarget(Vector* point, int32_t* unitId, int32_t* markerId, Instance* instance);
bool ENEMY_FindMarkerByReach(Vector* point, Vector* rotation, int32_t* unitId, int32_t* markerId,
                             Instance* instance);
// What enemies do at the marker (its kind byte) of that id in the enemy's
// unit; id -1 takes the marker toward the best target. 255 for none.
uint8_t ENEMY_GetMarkerByte46(int32_t markerId, Instance* instance);

class EnemyPerception;
class PerceptionTarget;
// Notes the instance in the perception as standing at the point, its aim
// point 400 units higher; its slot.
PerceptionTarget* AI_NoteTargetAt(EnemyPerception* perception, Instance* instance, const Vector& point);

// Reach and engage: whether the enemy can get to its best target, and
// whether it may engage it from where it keeps.
bool ENEMY_CanReachBestTarget(Instance* instance);
bool ENEMY_CanEngageBestTarget(Instance* instance, float seconds);
