#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The player's analogue sticks: a PlayerStick turns one stick into the
// directions the states steer by. The raw deflection reaches it through
// PLAYER_FeedStick, which shapes it through the processor's response curves;
// the processor keeps a heading, its deflection and four quadrants relative
// to two screen axes. Every processor joins one list; processors share two
// heading slots, one per stick.

// A response curve: the values at count equally spaced inputs from 0 to 1.
struct PlayerStickCurve {
    int32_t count;
    float values[6];
};

// The eight curves every processor may point at.
enum PlayerCurve : int32_t {
    PLAYERCURVE_NONE,
    PLAYERCURVE_ONE,
    PLAYERCURVE_ZERO,
    PLAYERCURVE_EASE_IN_A,
    PLAYERCURVE_EASE_OUT_A,
    PLAYERCURVE_SMOOTH,
    PLAYERCURVE_EASE_IN_B,
    PLAYERCURVE_EASE_OUT_B,
    PLAYERCURVE_COUNT
};

// A stick preset, 96 bytes of the player object's data (the array at +48).
struct PlayerStickPreset {
    float weights1[4];  // the frame axes A, B, C weighted for the first axis; the fourth is not read
    float weights2[4];
    float offset1[4];   // added to the first segment's start
    float offset2[4];
    uint8_t mode;       // PLAYERSTICK_*
    uint8_t fromFramePoint[2];  // a segment starts at the frame point (1) or the camera's focus (0)
    uint8_t setupBytes[4];
    uint8_t unread[25];
};
static_assert(sizeof(PlayerStickPreset) == 96);

constexpr uint8_t PLAYERSTICK_FIXED = 0;
constexpr uint8_t PLAYERSTICK_CAMERA = 1;   // axes from the weighted frame axes, turned to the camera
constexpr uint8_t PLAYERSTICK_SCREEN = 2;   // the screen images of two world segments
constexpr uint8_t PLAYERSTICK_OFF = 3;      // the owner sets the heading
constexpr uint32_t PLAYERSTICK_LOCKED = 0x2;  // flags: the heading is locked

struct PlayerStick {
    explicit PlayerStick(int32_t slot);
    ~PlayerStick();
    PlayerStick(const PlayerStick&) = delete;
    PlayerStick& operator=(const PlayerStick&) = delete;

    float x = 0.0f, y = 0.0f;  // after the response curves
    float heading = 0.0f;      // [0, 2 pi)
    float angle = 0.0f;        // the stick's own direction plus pi
    float headingOffset = 0.0f;  // heading minus the slot heading, (-pi, pi]
    float deflection = 0.0f;     // at most 1
    float change = 0.0f;         // of the shaped stick since the previous input
    float lockedReference = 0.0f;
    const PlayerStickCurve* curveX;
    const PlayerStickCurve* curveY;
    PlayerStickPreset preset;
    PlayerStick* previous = nullptr;
    PlayerStick* next = nullptr;
    int32_t slot;
    uint32_t flags = 0;
    int32_t quadrant = 0;  // 0 centred; 1 +axis1, 2 -axis1, 4 +axis2, 3 -axis2
    float lastDirection;   // at the last classification; 4 pi: none
    Vector axis1, axis2;
    Vector frameAxisA, frameAxisB, frameAxisC, framePoint;
    float thresholds[4] = {0.08726646f, 0.0f, 0.0f, 0.0f};  // [0]: 5 degrees
    int32_t thresholdIndex = 0;
    float extraAngle = 0.0f;  // the heading of axis1
};

// The stick list's bookkeeping: its head, the raw deflections of both sticks
// (current and previous) and the two heading slots.
struct PlayerStickList {
    PlayerStick* head;
    int32_t words[2];
    float raw[2][4];  // per stick: x, previous x, y, previous y
    float headingSlots[2];
    PlayerStickCurve curves[PLAYERCURVE_COUNT];
};
extern PlayerStickList g_playerStickList;

void PLAYER_SetupStick(PlayerStick* stick, const PlayerStickPreset* preset);
void PLAYER_RecomputeStickHeading(PlayerStick* stick);
void PLAYER_SetStickSlotHeading(PlayerStick* stick, float heading, bool refresh);
void PLAYER_UnlockStickHeading(PlayerStick* stick);
void PLAYER_StickProcess(PlayerStick* stick, bool force);
// The point's place on the screen, scaled to the projection; false (out
// untouched) for a point at or behind the eye, which has none.
bool PLAYER_ProjectStickPoint(const Vector& point, Vector* out);
// When exactly one end lies behind the eye, both move along the segment so
// that it lies 12 units in front.
void PLAYER_ClipSegmentToNearPlane(Vector* a, Vector* b);
// The frame the states give a processor: three axes and a point.
void PLAYER_SetStickFrame(PlayerStick* stick, const Vector& a, const Vector& b, const Vector& c, const Vector& point);

// Raw input and response curves.
void PLAYER_FeedStick(PlayerStick* stick, float x, float y);
void PLAYER_ApplyStickCurves(PlayerStick* stick);
float PLAYER_ApplyResponseCurve(const PlayerStickCurve* curve, float v);

// The list: curves, resets and the heading of a processor.
void PLAYER_ResetCurves();
void PLAYER_ResetStickProcessors();
void PLAYER_UnlinkStickProcessor(PlayerStick* stick);
void PLAYER_LockStickHeading(PlayerStick* stick);
bool PLAYER_IsStickInMode3(const PlayerStick* stick);
float PLAYER_GetStickWorldHeading(const PlayerStick* stick);
