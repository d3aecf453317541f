#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"

class PerceptionTarget;
struct MoveData;

// The working data of a current state and the parameters of a pending
// request live in tagged blocks. Each kind is a plain struct of its own;
// six tables indexed by kind initialise, clear, copy and relocate them, so
// the state machine never needs to know a state's data layout.

constexpr int32_t kStateBlockStorage = 320;
constexpr int32_t kCurrentKindCount = 29;  // 0 to 28
constexpr int32_t kRequestKindCount = 33;  // 0 to 32

// Storage first, on a 16-byte boundary, so vectors in it are aligned; kind
// 0 with size 0 means no data. Clearing only resets the tag and size.
struct alignas(16) StateParamBlock {
    uint8_t storage[kStateBlockStorage];
    int32_t kind;
    int32_t size;

    void* Data() { return storage; }
    const void* Data() const { return storage; }
};

// What a requester passes: its record and the record's kind. The copy into
// the pending block is chosen by the requested row's request kind.
struct StateParams {
    void* data;
    int32_t kind;

    void* GetData() const { return data; }
};
// The behaviour code's name for the same pair.
using EnemyStateRequest = StateParams;

// ---------------------------------------------------------------------------
// Request records. Copied into the machine's pending block, so they need to
// live only for the request call. In memory only: native pointers and weak
// references.

constexpr int32_t kRequestWait = 1;
constexpr int32_t kRequestPlayAnim = 2;
constexpr int32_t kRequestTurn = 3;
constexpr int32_t kRequestTarget = 10;
constexpr int32_t kRequestHitReaction = 8;
constexpr int32_t kRequestFlinch = 9;
constexpr int32_t kRequestDieDirectional = 11;
constexpr int32_t kRequestMoveChoice = 13;
constexpr int32_t kRequestStep = 17;
constexpr int32_t kRequestStand = 21;
constexpr int32_t kRequestWander = 15;
constexpr int32_t kRequestUseObject = 23;
constexpr int32_t kRequestCarry = 25;
constexpr int32_t kRequestType9Action = 31;

struct WaitRequest {
    int32_t animation;  // 0 keeps the current one
    int32_t duration;   // whole ticks, -1 until another state replaces it
    uint8_t flag;
};

struct PlayAnimRequest {
    Instance* owner;  // whose animation list is used
    int32_t index;
    int32_t start;
    int32_t blend;
    int32_t mode;
    uint8_t flag;
    int32_t duration;  // whole ticks
};

// The move data's turn set (its turn animations and rates).
struct TurnSet;
using TurnAnimationSet = const TurnSet*;

// The turn and move record: a value, a data record and the point.
struct TurnRequest {
    int32_t value;
    TurnAnimationSet turnSet;
    Vector point;
    int32_t flag;  // the 32-bit value after the point
};
using MoveRequest = TurnRequest;

// A perception slot with the serial its instance had, so a slot that now
// tracks another instance is not taken for the old one.
struct TargetRef {
    PerceptionTarget* slot;
    uint32_t serial;
};

// Attack and use requests: {target point, instance, perception reference,
// record, mode}.
struct TargetRequest {
    Vector point;
    InstanceRef instance;
    TargetRef target;
    const void* data;
    int32_t value;
    uint8_t flag;  // 1: the second point is set
    Vector secondPoint;
};
// The attack request (kind 10): the target (point, instance, perception
// slot, resolved slot first), the attack record (data), the mode (value:
// 1 strike without the window, 2 from an object position, 3 aimed at the
// window, 5 to 8 melee), and the alternative aim point (secondPoint) with
// its byte (flag).
using AttackRequest = TargetRequest;

struct MoveChoiceRequest {
    Vector from;         // A
    Vector to;           // B
    int32_t fromArea;    // W1
    int32_t toArea;      // W2
    const void* style;   // W3
    float limitA;        // W4
    float limitB;        // W5
    InstanceRef handle1; // R2
    InstanceRef handle2; // R1
    InstanceRef handle3; // R3
    int32_t moveCode;    // W6
    uint8_t flags[5];    // B1 to B5
    float urgency;       // W7
    float side;          // F
    int16_t holdTime;    // S
};

struct WanderRequest {
    const uint8_t* tuning;  // the +152 tuning record
};

// The hit reaction (kind 8): the +72 hit settings, the direction toward the
// attacker (zero without one), the hit's +44 and +48 words, the damage after
// every scaling, the hit kind and the hit's +60 word.
struct HitReactionRequest {
    const void* tuning;
    Vector direction;
    int32_t wordA;
    int32_t wordB;
    float damage;
    int32_t hitKind;
    int32_t wordC;
};
// The upper-body flinch (kind 9): the direction toward the attacker and the
// +72 hit settings.
struct FlinchRequest {
    Vector direction;
    const void* tuning;
};
// A look or search (kind 16): the +156 alert settings, the heading and the
// side (+1, -1 or 0).
struct AlertRequest {
    const void* tuning;
    float heading;
    int32_t side;
};
// The directed step (kind 17): the step record (the +160 settings), the
// heading, a word for the tactical module (the evade attack record, or
// null), whether the step is flagged (to the left) and whether it reports.
struct StaggerRequest {
    const void* tuning;
    float heading;
    const void* attack;
    uint8_t left;
    uint8_t flag;
};
// The signal (kind 18): the +188 record, whom it is about (or none) and the
// reason.
struct SignalRequest {
    const void* tuning;
    InstanceRef about;
    int32_t reason;
};
// The grab (kind 24): the target that was struck and the angle between the
// two bodies' forward directions.
constexpr int32_t kRequestGrab = 24;
struct GrabRequest {
    Instance* target;
    float angle;
};
// The airborne launch (kind 4): the velocity and a flag.
struct LaunchRequest {
    Vector velocity;
    uint8_t flag;
};
// The directional death (kind 11): the hit's direction (zero: keep the
// heading) and whether the ragdoll starts at once.
struct DieDirectionalRequest {
    Vector direction;
    uint8_t noRagdollDelay;
};
// A pick-up, carry or throw (kind 25): the object, whom it is thrown at and
// the heading.
struct CarryRequest {
    InstanceRef object;
    InstanceRef throwTarget;
    float heading;
};
// A paired reaction (kind 29): who seized and with what. The paired action
// (kind 28) takes the same pair: its target and its partner.
struct PairedRequest {
    Instance* first;
    Instance* second;
};
// Lining up with a partner's move (kind 26): the partner, the offset of the
// point on its bone (in the bone's frame; null: the bone itself), the two
// bones (-1 none), the heading off the partner's and the step it is rounded
// to (radians), and the ticks the alignment takes. The query is set empty
// before the copy.
struct TargetQuery;
struct alignas(16) AlignRequest {
    Instance* partner;
    const Vector* partnerOffset;
    uint8_t query[48];
    int32_t partnerBone;
    int32_t ownBone;
    float angleOffset;
    float angleStep;
    int16_t duration;
};
// The aiming line (kind 14): the line record, the directional move's
// direction and whether the strafe stops at a random point of the line
// rather than at its end.
struct TuningAimLine;
struct AimLineRequest {
    const TuningAimLine* record;
    int32_t direction;
    uint8_t stopAtRandom;
};
// The type-9 charge (kind 31): its target, the instance whose position it
// starts from, and the options word (non-zero: it charges at the target).
struct Type9ActionRequest {
    Instance* target;
    Instance* origin;
    uint32_t options;
};
// The path move request (kind 12), which row 28 also keeps as its working
// data: the move order as the walk reads it.
struct PathMoveRequest {
    Vector from;                     // 0
    Vector to;                       // 16: the goal
    int32_t fromUnit;                // 32
    int32_t goalUnit;                // 36
    Ptr32<const MoveData> moveData;  // 40
    float lookDistance;              // 44: -2 never looks, -1 looks without a distance
    float giveUpSeconds;             // 48: 0 or less never gives up
    int16_t moveType;                // 52
    int16_t timeLimit;               // 54: ticks, -1 none
    InstanceRef target;              // 56: followed
    InstanceRef face;                // 72: looked at
    InstanceRef goalObject;          // 88: offered for carrying on arrival
    int16_t previousRow;             // 104
    uint8_t noFlinch;                // 106
    uint8_t flag3;                   // 107
    uint8_t useStopAnimation;        // 108
    uint8_t tellTactical;            // 109: the move is stored for replaying
    uint8_t queryStarted;            // 110: row 28's pending query
    uint8_t spare111;
};

// Request kind 20: the push and whether to return to the plain walk.
struct MoveAsideRequest {
    Vector push;
    int32_t returnToPoint;
};

// Watching an arc (kind 27): whom for, and the arc.
struct HeadingArc;
struct WatchRequest {
    InstanceRef target;
    const HeadingArc* arc;
};

// ---------------------------------------------------------------------------
// Current-block kinds: the working data a state keeps while current. Bytes
// a kind's init zeroes are the fields named `cleared*`; vectors that follow
// the world when it shifts are Vector fields listed by the kind's relocate.
// Kinds whose states come later keep their contents as plain bytes.

namespace stateblock {

struct None {};
struct Launch { uint8_t cleared[52]; uint8_t rest[44]; };                          // 1
struct Idle { uint8_t cleared[48]; };                                              // 2
struct Wait { uint8_t cleared[48]; uint32_t extra; };                              // 3
// The attack block (rows 16, 17, 18, 20 and 22). The clocks are deadlines:
// the aim limit, the window opening (the firing time-out while firing), the
// window closing (the next shot), the companion-aim end and the melee
// state's turn limit, strike restart and strike timer. The target is the
// request's; the turn fields are those of a turn-in-place.
struct Attack {                                                                    // 4
    AiClock aimLimit;            // 0
    AiClock window;              // 8
    AiClock closing;             // 16
    AiClock companionEnd;        // 24
    AiClock turnUntil;           // 32
    AiClock strikeRestart;       // 40
    Vector targetPoint;          // 48: follows the world when it shifts
    InstanceRef targetInstance;  // 64
    TargetRef targetSlot;        // 80
    const void* record;          // 96: the attack record
    int32_t mode;                // 104
    int32_t shotsLeft;           // 108
    Vector alternativePoint;     // 112
    Vector turnPoint;            // 128
    AiClock strikeTimer;         // 144
    float turnPlanned;           // 152: the heading the turn animation reaches
    float turnSpeed;             // 156
    float turnRemaining;         // 160: ticks
    float turnLargestRate;       // 164
    float turnAcceleration;      // 168
    float targetHeight;          // 172
    float turnTime;              // 176: the melee turn's duration; above 0 it does not turn
    uint8_t strikeAfterTurn;     // 180
    uint8_t hitLanded;           // 181
    uint8_t useAlternative;      // 182
    uint8_t strikeDone;          // 183
    uint8_t turnAnimated;        // 184
};
struct MoveChoice {                                                                // 5
    Vector from; Vector to; uint8_t a[16]; uint32_t clearedChoice; uint8_t rest[60];
};
// The move block: points[0] the path's start, points[1] its goal, points[2]
// and points[3] a link's ends (or where a side step began); the goal's unit,
// the move data, the followed target, the walk's flags and look data, the
// give-up clock, the gait, the face and goal-object references, the move
// type, the clocks and the time limit.
struct Move {                                                                      // 6
    uint8_t cleared[48]; Vector points[4]; int32_t goalUnit; Ptr32<const MoveData> moveData; uint8_t a[8];
    InstanceRef target; uint32_t flags;
    int32_t previousRow; float lookDistance; float pathHeading; float lookHeading; float turnSpeed;
    AiClock lookUntil; int32_t firstSide; int32_t secondSide; AiClock asideUntil; InstanceRef goalObject;
    uint32_t giveUpMark; float giveUpSeconds; uint32_t spare216; int32_t gait; InstanceRef face; uint8_t spare240[4];
    int32_t moveType; AiClock gaitClock; AiClock deadline; int16_t timeLimit; uint8_t spare266;
    uint8_t useStopAnimation; uint8_t spare268[4];
};
struct HitReaction { uint8_t cleared[48]; uint8_t rest[12]; };                     // 7
struct Paired { uint8_t a[16]; uint8_t clearedPartner[16]; uint8_t rest[16]; };   // 8, 9
struct Flinch { uint8_t cleared[48]; uint32_t rest; };                             // 10
struct AimLine {                                                                   // 11
    uint8_t cleared[48]; uint8_t a[16]; uint32_t clearedWord; uint8_t b[12]; Vector aimPoint;
    uint8_t c[40]; uint8_t clearedMarks[16]; uint8_t d[8];
};
struct Wander { uint8_t cleared[48]; uint8_t rest[48]; };                          // 12
struct Search { uint8_t cleared[48]; uint8_t rest[64]; };                          // 13
struct Step { uint8_t cleared[48]; uint8_t a[16]; Vector stepPoint; uint8_t rest[16]; };  // 14
struct Signal { uint8_t cleared[48]; uint8_t rest[12]; };                          // 15
struct UseObject { Vector point; uint8_t clearedTarget[16]; uint8_t rest[48]; };  // 16
struct RandomTurn { Vector point; uint8_t rest[16]; };                             // 17
struct Grab { uint8_t bytes[48]; };                                                // 18
struct Carry { uint8_t a[16]; uint8_t clearedCarried[16]; uint8_t rest[96]; };     // 19
struct PlayAnim { uint8_t cleared[48]; uint32_t rest; };                           // 20
struct IdleVariant { uint8_t cleared[48]; uint32_t rest; };                        // 21
struct Align {                                                                     // 22
    uint8_t a[8]; uint8_t clearedPartner[16]; uint8_t b[8]; Vector alignPoint; uint8_t c[16];
    uint8_t clearedMarks[8]; uint8_t d[40];
};
struct Watch { uint8_t clearedTarget[16]; uint8_t rest[16]; };                     // 23
struct AwaitPartner { uint8_t clearedPartner[8]; uint32_t rest; };                 // 24
struct Airborne { uint8_t backward; };                                             // 25
struct StandTurn { uint8_t bytes[48]; };                                           // 26
// The charge of object type 9: whom at, what happened on the way, its
// clocks, and the points its distances run from.
struct Type9Action {                                                               // 27
    InstanceRef target; uint32_t zero; uint8_t targetMode;
    struct Marks {
        uint8_t broke, struck, stunned, charging;
        AiClock chargeClock, strikeClock;
    } cleared;
    float startDistanceSq; Vector startPoint; Vector chargeStart;
};
struct Spare { uint8_t bytes[8]; };                                                // 28

// Request kinds whose requesters come later, as plain bytes with their
// moved vectors and zeroed fields named.
template <int N> struct Bytes { uint8_t bytes[N]; };
struct PathMove { Vector from; Vector to; uint8_t rest[80]; };                     // 12, 13
struct TwoPoints { Vector a; Vector b; };                                          // 19

}  // namespace stateblock

// ---------------------------------------------------------------------------
// The six tables, indexed by kind.
using StateBlockInitFn = void (*)(StateParamBlock* block);
using StateBlockClearFn = void (*)(StateParamBlock* block);
using StateBlockRelocateFn = void (*)(StateParamBlock* block, const Vector& offset);
using RequestBlockCopyFn = void (*)(StateParamBlock* block, const StateParams* params);

extern const StateBlockInitFn StateBlockInitTable[kCurrentKindCount];
extern const StateBlockClearFn StateBlockClearTable[kCurrentKindCount];
extern const StateBlockRelocateFn StateBlockRelocateTable[kCurrentKindCount];
extern const RequestBlockCopyFn RequestBlockCopyTable[kRequestKindCount];
extern const StateBlockClearFn RequestBlockClearTable[kRequestKindCount];
extern const StateBlockRelocateFn RequestBlockRelocateTable[kRequestKindCount];

// The bytes a kind holds (its struct's size), for tests and the fuzz seed.
int32_t STATE_CurrentKindSize(int32_t kind);
int32_t STATE_RequestKindSize(int32_t kind);

// ---------------------------------------------------------------------------
// Record fillers shared by the states: each fills a request record whole,
// so no field is left from an earlier use of the record.

// The move record (kind 3) with its value after the point.
void ENEMY_InitMoveRequestWithValue(MoveRequest* r, TurnAnimationSet data, const Vector& position, int32_t value);
// A direction and a record (the head of kind 9).
void ENEMY_InitPositionRecord(FlinchRequest* r, const Vector& position, const void* data);
// A position and a value (the head of kind 20).
void ENEMY_InitPositionValueRecord(MoveAsideRequest* r, const Vector& position, int32_t value);
// Two positions (kind 19).
void ENEMY_InitTwoPointRecord(stateblock::TwoPoints* r, const Vector& a, const Vector& b);
// The path move (kind 12), field by field; the pending-query byte is clear.
void ENEMY_InitPathMoveRequest(PathMoveRequest* r, const Vector& from, const Vector& to, int32_t fromUnit,
                               int32_t goalUnit, const MoveData* moveData, float lookDistance, float giveUpSeconds,
                               int16_t moveType, int16_t timeLimit, const InstanceRef& target,
                               const InstanceRef& face, const InstanceRef& goalObject, int16_t previousRow,
                               uint8_t noFlinch, uint8_t flag3, uint8_t useStopAnimation, uint8_t tellTactical);
