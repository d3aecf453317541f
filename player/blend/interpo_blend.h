#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/blend/blend_graph.h"

struct AnimSection;
struct Instance;
struct PlayerObject;

// A near-ledge result: the link, the position along it, the nearest point,
// the edge direction and the flag word.
struct NearLedgeResult {
    const void* link;
    float position;
    Vector point;
    Vector edgeDirection;
    uint32_t flags;
};

// The player's animation-blend controller: walks her blend graph frame by
// frame, choosing which record plays and when she moves on to the next.
// One exists per player, made by PLAYER_CreateControllers and kept in her
// record.
struct InterpoBlend {
    InterpoBlend(Instance* instance, const Ptr32<BlendRecord>* records, int32_t recordCount);

    // Sets and states (blend_sets.cpp).
    void Activate();
    void Reset(bool resetLookAt);
    void StartSet(int32_t set, bool apply);
    bool SelectSetForState(int32_t localState, int32_t globalId, bool apply);
    bool HasSetForState(int32_t localState, int32_t globalId);
    int32_t LastSetState() const;
    bool Step(PlayerObject* owner);
    // The controller's side of a dispatched player message; true when it
    // consumed the message.
    bool OnMessage(uint32_t code, uintptr_t data);
    void ApplyRecord(const BlendRecord* record, bool playAnimation);
    int16_t SyncToRecord(int32_t index, bool mirror);
    int16_t GetRecordAnimation(int32_t index) const;
    bool IsJustStarted() const;
    // The flag byte (button 12, condition 0x2000; her ground contact); a
    // change while the controller is active matches its transitions again
    // at once. A missing controller is left alone.
    static void SetFlagByte(InterpoBlend* blend, bool on);
    void SetHoldFlag();
    void ClearHoldFlag();
    void RequestHoldFlag(bool on);
    void RequestLookAt(bool first, bool on, bool snap);
    void RequestSide(bool side1, bool side2);
    void ApplyLookRequests();
    void SetImpact(int32_t word);
    void SetWaterDepthClass(uint32_t code);
    void OnLostGround();
    void OnLanded();
    void SetMarkupTarget(const void* link);

    // Transition matching (blend_transitions.cpp).
    void RequestTransition(int32_t variant);
    bool Update();
    void TakeTransition(const BlendTransition* transition);
    static bool MatchButtons(const uint8_t* buttons, const uint8_t* pattern, bool strict);
    static bool PatternHasButtons(const uint8_t* pattern);
    void PressButton(int32_t position);
    void ReleaseButton(int32_t position);
    uint32_t ClassifyDirection(uint32_t mask) const;
    float RangeValue(const BlendTransition* transition) const;
    bool RangeAccepts(const BlendTransition* transition) const;

    // Steering (blend_steering.cpp).
    void SetTurn(float target, int32_t band, bool latch);
    void ApplyTurnMode();
    void UpdateLean();
    void UpdateSlopeBlend();
    void UpdateFacingOffset();
    void UpdateObstacle();
    void SetObstacleRecord(const NearLedgeResult* result);
    // The point of the edge a drop into a hang would take; far off (10000
    // to her -x) while no ledge is near.
    Vector GetEdgeTargetPoint() const { return obstacleCopy.point; }
    void EnterObstacleHold();
    void ShiftOrigin(const Vector& offset);

    const BlendRecord* RecordAt(int32_t index) const;
    AnimSection* Section() const;

    // Fields, in the order of the record they come from.
    bool enabled = true;
    bool active = false;
    bool holdFlag = false;
    bool inTransition = false;
    bool applyNow = false;
    bool flagByte = false;
    bool obstacleHold = false;
    bool upperAnimPlaying = false;
    bool mirrored = false;
    bool turnLatched = false;
    bool useRecordTurn = false;
    bool slopeInitialised = false;
    bool setChanged = false;
    bool obstacleHasTarget = false;
    uint32_t transitionCount = 0;
    uint32_t holdCountdown = 0;
    int32_t impactWord = 0;
    int32_t requestedVariant = -1;
    int32_t rangeValue9 = 720;
    uint32_t lookRequests = 0;
    int32_t obstacleStance = 0;
    int32_t obstacleKind = 0;
    int32_t obstacleResult = 0;
    float obstacleTimer = 0.0f;
    int32_t waterDepthClass = 0;
    float countdown = 0.0f;
    Instance* instance;
    const Ptr32<BlendRecord>* records;
    int32_t recordCount;
    const BlendRecord* current = nullptr;
    const BlendTransition* pending = nullptr;
    const BlendTransition* deferred = nullptr;
    const BlendRecord* defaultRecord = nullptr;
    int32_t currentSet = 0;
    int32_t requestedSet = 0;
    int32_t lastSet = 0;
    int32_t turnMode = 16;
    float lean = 0.0f;
    float leanTarget = 0.0f;
    Vector slopeSamples[2] = {};
    int32_t slopeIndex = -1;
    float slopeBlend = 0.0f;
    float slopeTarget = 0.0f;
    float facingOffset = 0.0f;
    float facingTarget = 0.0f;
    float facingHeading = 0.0f;
    float headingSnapshot = 0.0f;
    float stickHeading = 0.0f;
    int32_t speedBand = 1;
    int32_t latchedSpeedBand = 0;
    float latchedTarget = 0.0f;
    float obstacleHeading = 0.0f;
    float referenceHeading = 0.0f;
    float heading = 0.0f;
    float targetHeading = 0.0f;
    float turnDelta = 0.0f;
    float relativeAngle = 0.0f;
    float turnStart = 0.0f;
    float turnAccumulator = 0.0f;
    float phase = 0.0f;
    float blendX = 0.0f;
    float blendY = 0.0f;
    Vector smoothedDirection = {};
    uint32_t directionBits = 0;
    uint32_t conditions = 0;
    uint32_t latchedConditions = 0;
    uint8_t buttons[kBlendButtonCount];
    float edgeTimer = 0.0f;
    NearLedgeResult obstacleCopy = {nullptr, 0.0f, {-10000.0f, 0.0f, 0.0f, 0.0f}, {}, 0};
    const void* markupTarget = nullptr;
    const ObstacleRecord* obstacleRecord = nullptr;
    int16_t currentIndex = -1;
    int16_t transitionIndex = -1;
    int16_t animGraphState = -1;
    int16_t framesInTransition = 0;
    int16_t framesSince = 0;
    float timeInTransition = 0.0f;
    float timeSince = 0.0f;
    // The aiming states' upper-body turn toward the aim point, whole degrees
    // (read while turnValueOn is set).
    int32_t turnValue = 0;
    bool turnValueOn = false;

private:
    void DefaultFallback();
    // The blend-in is over: the curve, the turn mode and the look requests
    // of its end.
    void EndBlendIn();
    // A timed turn of mode 1 that waited for the blend-in to end gives way;
    // true when it did.
    bool EndWaitingTurn();
    // A request that was honoured is forgotten by a record that plays an
    // animation.
    void ForgetRequest();
    // Prints the change of the current record for a headless run.
    void NoteRecord(const BlendRecord* next) const;
    int32_t IndexOf(const BlendRecord* record) const;
    void TimedTurn(float cap);
};

// The state argument of the markup hang: the near-ledge result and its
// kind, cut from the message ring.
struct MarkupArgument {
    const NearLedgeResult* result;
    int32_t kind;
};
uintptr_t PLAYER_MakeMarkupArgument(int32_t kind, const NearLedgeResult* result);

// The machine's base local state, and the global state pushed on top of
// it (-1 none or without a machine).
int32_t BLEND_BaseLocalState();
int32_t BLEND_TopGlobalId();

// Forgets the pair HasSetForState last found (a new table, a new test).
void BLEND_ForgetStateCache();

// Button byte encoding.
constexpr uint8_t kButtonUp = 0x01;
constexpr uint8_t kButtonDown = 0x02;
constexpr uint8_t kButtonPressed = 0x04;
constexpr uint8_t kButtonReleased = 0x08;
constexpr uint8_t kButtonUndetermined = 0x40;
constexpr uint8_t kButtonStale = 0x80;
