#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// The camera has sixteen numbered modes; 1 and 8 to 10 are requests that
// become 2 and 3 when entered.
enum CameraMode : int16_t {
    CAMERA_MODE_FOLLOW = 0,
    CAMERA_MODE_RECENTRE = 1,
    CAMERA_MODE_FOLLOW_RECENTRED = 2,
    CAMERA_MODE_TRACK = 3,
    CAMERA_MODE_PATH = 4,
    CAMERA_MODE_LOOK = 5,
    CAMERA_MODE_ORBIT = 6,
    CAMERA_MODE_STILL = 7,
    CAMERA_MODE_TRACK_STICK = 8,
    CAMERA_MODE_TRACK_ALTERNATE = 9,
    CAMERA_MODE_TRACK_STICK_ALTERNATE = 10,
    CAMERA_MODE_STREAMED_CINE = 11,
    CAMERA_MODE_CINE = 12,
    CAMERA_MODE_AIM = 13,
    CAMERA_MODE_HELD_OBJECT = 14,
    CAMERA_MODE_FROZEN = 15,
};
constexpr int32_t kCameraModeCount = 16;

// Bits of Camera::flags.
constexpr uint32_t CAMERA_FLAG_CUT = 0x800;
constexpr uint32_t CAMERA_FLAG_CUT_SETTLE = 0x1000;
constexpr uint32_t CAMERA_FLAG_RECENTRE = 0x2000;
constexpr uint32_t CAMERA_FLAG_STARTED = 0x8000;
constexpr uint32_t CAMERA_FLAG_TARGET_AIMS = 0x10000;
constexpr uint32_t CAMERA_FLAG_OVERRIDE_ENDED = 0x20000;
constexpr uint32_t CAMERA_FLAG_AIM_TURNS = 0x40000;
constexpr uint32_t kCameraCutFlags = CAMERA_FLAG_CUT | CAMERA_FLAG_CUT_SETTLE;

// Bits of Camera::signalFlags the camera reads.
constexpr uint32_t CAMERA_SIGNAL_NO_STICK_TURN = 0x4;
constexpr uint32_t CAMERA_SIGNAL_NO_OVERRIDE = 0x200;

// Camera::viewKinds: bit 4 says the eye is under the water surface; its
// readers test the high four bits. The low bits are the yaw range kind.
constexpr uint8_t kCameraUnderWaterBits = 0xF0;
constexpr uint8_t kCameraUnderWater = 0x10;

constexpr uint8_t kCameraNoPendingMode = 255;
constexpr float kCameraStartProjection = 512.0f;
constexpr float kCameraStartDistance = 1800.0f;

struct SplineSet;

// An instance the camera keeps across frames: it answers the instance only
// while the record still carries the serial it had when it was set, so one
// removed since, or another born into its pool slot, is never followed.
struct CameraInstanceRef {
    Ptr32<Instance> instance;
    uint32_t serial;

    CameraInstanceRef& operator=(Instance* p);
    // Null once the instance is gone.
    Instance* Get() const;
    operator Instance*() const { return Get(); }
    Instance* operator->() const { return Get(); }
};
static_assert(sizeof(CameraInstanceRef) == 8);

// A point set of a marker camera: three points (eye, track, look) with the
// key-track sets of their intros, the presence bit of each point and the
// intros' tags (-1 none).
struct CameraPointSet {
    Vector points[3];
    Ptr32<SplineSet> splines[3];
    uint8_t present;
    uint8_t spare;
    int16_t tags[3];
};

// The tuning of a marker camera: 31 words.
struct CameraMarkerTuning {
    float sideShift, sideRange, riseShift, riseRange;
    float climbMaxDistance;  // 2400 when 0
    float minDistance;
    float climbRise;       // 1800 when 0, -10000 for 0
    float maxDistance;     // 0 none
    float eyeSpeed;        // 60 when 0
    float eyeSmoothing;    // 6144 when 0, used over 256
    float focusSpeed;      // 512 when 0
    float focusSmoothing;  // 1024 when 0, used over 256
    // Values the camera keeps for other readers: parameters 418, 426 to 435,
    // 224 and 379.
    float stored[13];
    float turnRate;  // parameter 424
    float leanWeight;
    CameraInstanceRef leanInstance;
    int32_t blendTime;
    float spare;
};
static_assert(sizeof(CameraMarkerTuning) == 31 * 4);

// What a camera marker or a level signal supplies for the marker modes 3
// and 4.
struct CameraMarkerBlock {
    CameraPointSet sets[2];
    CameraMarkerTuning tuning;
    float distance, pitch, yaw;  // copies the camera carries along
    int32_t unitId;              // the unit of the first point's intro
    int16_t mode;
    int16_t blendTime;
    uint8_t cut;
    uint8_t lockInput;
    int16_t fadeFrames;
    int32_t leadFactor;
};

// What pushing a marker mode saves, so that popping back resumes it.
struct CameraModeState {
    Vector position, focus, desiredPosition, desiredFocus;
    Vector angles, targetAngles;
    Vector focusVelocity, focusAcceleration;
    float targetDistance, distance, focusSpeed;
    Vector lookAngles;
    CameraPointSet sets[2];
    CameraMarkerTuning tuning;
    uint8_t useAlternateSet;
    uint8_t spare[3];
    int32_t currentUnitId;
    int32_t markerUnitId;
    float markerLimit;
    int32_t blendTime;
    float markerValue;
};

// Five recent focus positions and slope angles of the follow camera.
constexpr int32_t kCameraSlopeHistory = 5;

// The game's one camera. Level code is handed its address.
struct Camera {
    // View.
    Vector position;
    Vector viewPoint;  // position plus the frame's shake and bob
    // The five world planes by columns: a point times frustumA gives its
    // distances to the near plane and two side planes, times frustumB to the
    // other two.
    Matrix frustumA;
    Matrix frustumB;
    Matrix savedFrustum[2];
    Matrix worldToScreen;  // world to view scaled for the 512 by 448 drawing space
    Matrix screenBasis;    // its rotation with the translation of position
    Matrix worldToView;
    Matrix viewToWorld;
    Vector viewForward;
    Vector sidePlanes[4];
    Vector rotation;  // x pitch, y roll, z yaw
    Vector freePosition;
    Vector savedPosition;
    float viewLeft, viewRight, viewTop, viewBottom;
    float farDistance;
    float projectionDistance;
    float projectionTarget;
    float projectionRate;
    float scaleX, scaleY;
    float scaleXCopy;
    float aspect;
    Vector freeRotation;

    // Mode.
    uint32_t flags;
    uint32_t signalFlags;
    int16_t mode;
    int16_t holdWords[2];  // look and aim holds
    int16_t modeStackTop;  // -1 empty
    int32_t modeStack[3];
    int16_t distanceStackTop;
    float distanceStack[3];
    float savedPitch, savedRoll, savedYaw, savedSpare;
    float savedDistance;
    CameraModeState modeState[3];
    CameraMarkerBlock deferredMarker;
    uint8_t deferredValid;
    CameraMarkerBlock marker;
    uint8_t pendingMode;
    uint8_t returnToMarker;
    uint8_t lockInput;
    uint8_t cut;
    int16_t fadeFrames;
    float leadFactor;
    CameraPointSet sets[2];  // the active point sets of modes 3 and 4
    CameraMarkerTuning markerTuning;
    uint8_t useAlternateSet;
    uint8_t pathDone;
    float controlYaw;  // the yaw the player's stick directions are taken relative to
    int32_t markerUnitId;  // the unit of the active marker camera

    // Target and follow.
    CameraInstanceRef target;
    Vector targetPosition, targetPreviousPosition;
    Vector targetRotation, targetPreviousRotation;
    // The focus point's offset from the target: x and y, and its height.
    float targetOffsetX, targetOffsetY, targetHeight;
    Vector focus;
    Vector desiredFocus;
    Vector desiredPosition;
    Vector angles;        // pitch, roll, yaw
    Vector targetAngles;  // wanted follow angles
    Vector anglesAtChange;
    float distance, targetDistance;
    float focusSpeed;
    int32_t blendTime;
    Vector focusVelocity, focusAcceleration;
    Vector eyeVelocity, eyeAcceleration;
    float distanceVelocity, distanceAcceleration;
    float pitchVelocity, pitchAcceleration;
    float yawVelocity, yawAcceleration;
    float wantedYaw;
    float limitedPitch;
    float pitchBias;
    float pitchOffset;
    float limitedDistance;
    float requestedDistance;
    float followDelay;
    int16_t turnWord;
    int16_t turnAmount;
    int16_t blendAngles;
    int16_t overrideCounter;
    int16_t turnCounter;
    uint8_t pitchPending, yawPending, distancePending, distanceChanged;
    uint8_t pitchAtLimit;
    uint8_t targetStill;
    uint8_t targetInWater, targetWasInWater;
    float pendingYaw;
    Vector markerAnchor;
    float markerBlend, markerBlendVelocity, markerBlendAcceleration;
    float fromPitch, fromYaw, fromDistance, fromLimits[2];
    float fromVelocities[4];
    Vector slopePositions[kCameraSlopeHistory];
    float slopeAngles[kCameraSlopeHistory];
    int32_t slopeIndex;
    float curveHeight, curveTilt;
    float pitchTilt, yawTilt, pitchTiltVelocity, yawTiltVelocity, tiltAcceleration;
    float targetSideSpeed;
    float targetSpeed, targetVerticalSpeed, targetStep, targetForwardSpeed;
    float signalHeight;
    float stickPitchStep;
    float stickTurnPitchStep;
    uint8_t stickTurnActive;
    uint8_t spareStick[3];
    float extraSmoothing;
    float lastFocusHeight;
    float lastProbeDistance;
    int32_t collisionState;
    int16_t collisionSide;  // 0 none; 1 and 2 the two ways of turning from a wall
    int16_t collisionCount;
    uint8_t collisionCounted;  // counted this frame
    uint32_t playerFlags;  // the player's state as the camera sees it, rebuilt every frame
    uint32_t previousPlayerFlags;
    float centreGoal;  // -1000: none
    float secondYawGoal;
    float centreVelocity, centreAcceleration;
    float lastStick[2];
    // The look and aim views: angles relative to the player's facing (pitch,
    // roll, yaw), the look view's closest distance and the focus it began at.
    Vector lookAngles;
    float lookDistance;
    Vector savedFocus;
    int16_t aimLock;  // 1 while the player keeps a target locked
    float lookSpeed, lookPitchVelocity, lookYawVelocity, lookAcceleration;
    // What the followed instance's look input turns: the twist accumulates,
    // the heading share is this frame's.
    float lookTwist, lookHeadingShare;
    float aimPitch;

    // Settings-derived values.
    float minDistance, maxDistance;
    float pitchMin, pitchMax;  // degrees of the settings' sense
    float curveAbove, curveBelow;
    float yawMin, yawMax, yawMargin;  // radians
    float yawFollow, yawFollowMax;
    float yawTurnRate;
    float pitchReturn;
    float focusHeight;
    float tiltBase, tiltSecond;
    float settingsPitch, settingsYaw;
    int16_t curveDistance[4], curvePitch[4], curveZoom[4], curveHeights[4], curveTilts[4];
    float markerBlendSpeed;
    int16_t trackValues[4];
    float aimPitchLimit, aimDistance;
    CameraInstanceRef secondTarget;
    float secondTargetRange;
    uint8_t transitionFlags;
    uint8_t viewKinds;
    uint8_t lookKinds;
    uint8_t distanceKinds;
    float transitionRate;
    float transitionT;
    // The stick's view offsets of mode 3: the largest yaw and pitch offsets
    // in units of pi/4096, and their largest change a frame in units of
    // pi/8192. No settings record holds them: the general data gives them.
    float stickYawSpeed, stickPitchSpeed, stickOffsetSpeed;
    uint8_t settingsApplied;
    uint8_t spareSettings[3];

    // Effects.
    float rollTarget, roll, rollRate;
    float wantedTimeScale;
    int16_t shakeTable[64][4];
    // Shake times are ticks, two per frame; the elapsed ticks index the table.
    int16_t shakeTime;
    int16_t shakeElapsed;
    float shakeIntensity;  // units of 1/4096 of the table's values
    int16_t shakeFadeIn, shakeFadeOut;

    // Near-collision radius and the general data's limits, taken at start.
    float nearRadius;
    float pitchLimits[4][2];
    float collisionDistances[2];
};

// In static storage, below 4 GB: level code is handed its address.
extern Camera g_camera;

// The camera's values beside the record.
struct CameraModuleState {
    uint8_t hasPendingMarker;
    uint8_t fadeDone;
    float viewPitchOffset, viewYawOffset;  // added to the view by mode 3 and the stick
    float viewPitchVelocity, viewYawVelocity, viewPitchAcceleration, viewYawAcceleration;
    float pullSpeed, pullVelocity, pullAcceleration;
    float projectionVelocity, projectionAcceleration;
    float heldZoom, heldZoomRate;
    float aimBlend, heldBlend;  // frames left of the aim and held-object blends
    uint8_t giveWay;  // a marker camera gave way to the stick (2: without returning to it)
    float heldProjectionBase;  // the projection target when mode 14 was entered
    float markerDistance;
    float lead, leadVelocity, leadAcceleration;
    float aimPitch;
    float heightOffset, heightVelocity, heightAcceleration;
    float lowestFocusHeight;
    Vector previousEye;
};
extern CameraModuleState g_cameraModule;

// --- Record, modes and mode stack -------------------------------------------------

void CAMERA_Init(Camera* camera);
void CAMERA_SetMode(Camera* camera, int32_t mode);
void CAMERA_PushMode(Camera* camera, int32_t mode);
void CAMERA_PopMode(Camera* camera);
// 1 distance, 2 pitch, 4 yaw, 0x100 the mode.
void CAMERA_SaveSettings(Camera* camera, int32_t flags);
void CAMERA_RestoreSettings(Camera* camera, int32_t flags);
void CAMERA_SetTarget(Camera* camera, Instance* instance);
// The camera's free target: a record with only a position and a rotation
// (no object, no handlers) that code places where the camera should follow,
// for views no character stands at. It lasts as long as the camera.
Instance* CAMERA_GetFreeTarget();
float CAMERA_GetTargetHeight(const Camera* camera);
void CAMERA_ReleaseTarget(Camera* camera, Instance* instance);
void CAMERA_ClearTargetFlag(Camera* camera, Instance* instance);
void CAMERA_EndOverrideMode(Camera* camera);
void CAMERA_HoldLook();
void CAMERA_CancelOverrideMode();
void CAMERA_HoldAim();
void CAMERA_CancelAimMode();
void CAMERA_EndOverrideModeOf(Camera* camera);
void CAMERA_EnterLookMode(Camera* camera);
void CAMERA_EnterAimMode(Camera* camera, Instance* instance);
void CAMERA_SetFlagBits(Camera* camera, int32_t bits);
void CAMERA_ClearFlagBits(Camera* camera, int32_t bits);
void CAMERA_SetBlendTime(Camera* camera, int32_t frames);
// Angles in 4096 units per turn.
void CAMERA_SetPitch(Camera* camera, int32_t angle);
void CAMERA_SetDistance(Camera* camera, int32_t distance);
void CAMERA_SetYaw(Camera* camera, int32_t angle);
void CAMERA_SetSignalHeight(Camera* camera, int32_t value);
void CAMERA_SetRoll(int32_t angle, int32_t frames);
float CAMERA_GetYawDegrees();
float CAMERA_GetPitchDegrees();
bool CAMERA_IsPathDone(const Camera* camera);
void CAMERA_ClearMarkerBlock(CameraMarkerBlock* block);
void CAMERA_SnapshotFollowState(Camera* camera);
void CAMERA_SetYawEverywhere(Camera* camera, float yaw);
void CAMERA_SetStickTurnActive(Camera* camera);
void CAMERA_ClearStickTurn(Camera* camera);
// The unit the camera reports for its view (the track camera's marker
// unit), -1 when it reports none.
int32_t CAMERA_GetViewUnitId(const Camera* camera);
// A debugger line on each mode change (with the eye and focus).
void CAMERA_NoteModeChange(const Camera* camera);

// --- Per-frame update ----------------------------------------------------------------

// What the camera reads of the pad and mouse each frame; the player's input
// fills it.
struct CameraPadInput {
    float rightX, rightY;  // -1 to 1
    float leftX, leftY;
    float mouseX, mouseY;
    bool leftStickMoved;
    bool recentrePressed;
    bool zoomIn, zoomOut;  // the debug zoom's two buttons
};
extern CameraPadInput g_cameraPad;

// The cinematic sources that move the camera in modes 11 and 12; the
// cinematics install them (null: the camera stays).
using CameraCineStep = void (*)(Camera* camera);
extern CameraCineStep g_cameraStreamedCineStep;
extern CameraCineStep g_cameraCineStep;

void CAMERA_Update(Camera* camera);
uint32_t CAMERA_ComputePlayerFlags(Camera* camera);
// The player's camera input.
void CAMERA_FollowTarget(Camera* camera, Instance* player);
void CAMERA_CenterBehindTarget(Camera* camera, int32_t clearLook = 0);
// The two view offsets the stick turns, with their smoothing.
void CAMERA_ClearViewOffsets();
void CAMERA_UpdateRoll(Camera* camera);
// The frame factor the update runs with (the game's, 1 for 1/30 s).
float CAMERA_FrameFactor();

// Player flags the camera derives every frame.
constexpr uint32_t CAMPLAYER_HANG = 0x80;
constexpr uint32_t CAMPLAYER_CLIMB = 0x100;
constexpr uint32_t kCamPlayerHangOrClimb = 0x180;
constexpr uint32_t CAMPLAYER_HOLDING = 0x200;
constexpr uint32_t CAMPLAYER_LOW_FOCUS = 0x400;
constexpr uint32_t CAMPLAYER_STICK_OFFSETS = 0x400000;
constexpr uint32_t CAMPLAYER_FULL_RECENTRE = 0x4000000;
constexpr uint32_t CAMPLAYER_LOCKED = 0x10000000;

// --- Follow camera -------------------------------------------------------------------

void CAMERA_FollowCameraUpdate(Camera* camera);
void CAMERA_ComputeFocus(Camera* camera, Vector* out);
void CAMERA_TargetPoint(Camera* camera, Vector* out);
void CAMERA_PlaceEye(Camera* camera, const Vector& angles);
void CAMERA_BeginTargetAim(Camera* camera, Instance* instance);
void CAMERA_FlipFocusToFront(Camera* camera);
// The yaw of a view that looks from behind the target at a point.
float CAMERA_YawToPoint(const Camera* camera, const Vector& point);
// The automatic yaw's gain and its largest step this frame.
void CAMERA_FollowGain(const Camera* camera, float* gain, float* largestStep);
// Six curve points (x the pitch in degrees, y the value) and the input.
float CAMERA_EvaluateCurve(const float points[6][2], float x);

// --- View matrices, projection and frustum --------------------------------------------

void CAMERA_BuildViewMatrices(Camera* camera);
void CAMERA_UpdateFrustum(Camera* camera);
void CAMERA_UpdateFrustumAndSave(Camera* camera);
// The view matrices, the view-to-world matrix and the frustum at once (the
// camera's own rebuilds; the two operations above are the frame's).
void CAMERA_RebuildView(Camera* camera);
void CAMERA_ApplyProjection(Camera* camera, float distance);
void CAMERA_SetProjectionDistance(Camera* camera, float distance);
void CAMERA_SetProjectionTarget(Camera* camera, float distance, float rate);
void CAMERA_ApplyProjectionFullAspect(Camera* camera, float distance);
void CAMERA_Relocate(Camera* camera, const Vector& offset, int32_t force);
bool CAMERA_SphereInFrustum(const Vector& centre, float radius, const Camera* camera);
