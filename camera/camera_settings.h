#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct UnitRenderSettings;

// A camera settings record of level data (128 bytes, found by DTPData id).
// Angles are degrees, distances world units. Most fields may hold an inherit
// code instead of a value.
constexpr int16_t kSettingsKeep = int16_t(0x8001);     // the value composed so far
constexpr int16_t kSettingsBase = int16_t(0x8002);     // the base layer's value
constexpr int16_t kSettingsDefault = int16_t(0x8003);  // the default record's value
constexpr int16_t kSettingsUnsetPitch = -999;

struct CameraSettings {
    int16_t mode;            // 0
    int16_t pitch;           // 2
    int16_t yaw;             // 4
    int16_t yawTurnRate;     // 6: copied from every merged record
    int16_t yawMargin;       // 8
    int16_t blendTime;       // 10
    int16_t transitionTime;  // 12
    int16_t pitchReturn;     // 14
    int16_t focusHeight;     // 16
    int16_t yawFollow;       // 18
    int16_t yawFollowMax;    // 20
    int16_t minDistance;     // 22
    int16_t maxDistance;     // 24
    int16_t curveAbove;      // 26
    struct CurvePoint {
        int16_t distance;  // 28 + 10i
        int16_t pitch;     // 30 + 10i, descending; -999 unset
        int16_t zoom;      // 32 + 10i, hundredths
        int16_t height;    // 34 + 10i
        int16_t tilt;      // 36 + 10i, thousandths
    } curve[4];
    int16_t curveBelow;                                                      // 68
    int16_t yawMin;                                                          // 70
    int16_t yawMax;                                                          // 72
    int16_t pitchMax;                                                        // 74
    int16_t pitchMin;                                                        // 76
    int16_t tiltBase;                                                        // 78
    int16_t tiltSecond;                                                      // 80
    int16_t leadFactor;                                                      // 82
    int16_t reserved84;                                                      // 84
    int16_t secondTarget;                                                    // 86: replaced when non-zero
    int16_t markerBlendSpeed;                                                // 88
    int16_t markerPointA;                                                    // 90: replaced when non-zero
    int16_t markerPointB;                                                    // 92: replaced when non-zero
    int16_t trackSideShift, trackSideRange, trackRiseShift, trackRiseRange;  // 94
    int16_t aimPitchLimit;                                                   // 102
    int16_t aimDistance;                                                     // 104
    int16_t fadeFrames;                                                      // 106: copied from every merged record
    uint16_t kinds;                                                          // 108: five 3-bit kinds and bit 15
    uint8_t cutOnPush;                                                       // 110: not merged
    uint8_t requests;                                                        // 111
    uint32_t dataId;                                                         // 112: not merged
    int16_t pushEffect[3];                                                   // 116
    int16_t popEffect[3];                                                    // 122
};
static_assert(sizeof(CameraSettings) == 128);
static_assert(offsetof(CameraSettings, curve) == 28);
static_assert(offsetof(CameraSettings, curveBelow) == 68);
static_assert(offsetof(CameraSettings, secondTarget) == 86);
static_assert(offsetof(CameraSettings, trackSideShift) == 94);
static_assert(offsetof(CameraSettings, aimDistance) == 104);
static_assert(offsetof(CameraSettings, kinds) == 108);
static_assert(offsetof(CameraSettings, cutOnPush) == 110);
static_assert(offsetof(CameraSettings, dataId) == 112);
static_assert(offsetof(CameraSettings, pushEffect) == 116);
static_assert(offsetof(CameraSettings, popEffect) == 122);

constexpr int32_t kCameraSettingsStackSize = 32;

// The record of that DTPData id with its id stamped in; null (with a
// warning for a record shorter than 128 bytes) when there is none.
CameraSettings* CAMERA_FindSettings(uint32_t dataId);

void CAMERA_SetDefaultSettings(const CameraSettings* record);
void CAMERA_SetDefaultSettingsData(uint32_t dataId);
// The owner is the unit's settings record: it names the ids of some of the
// player's states.
void CAMERA_SetBaseSettings(const CameraSettings* record, const UnitRenderSettings* owner, int32_t enable);
void CAMERA_SetBaseSettingsById(uint32_t dataId, const UnitRenderSettings* owner, int32_t enable);
void CAMERA_SetBaseSettingsForOwner(uint32_t dataId, const UnitRenderSettings* owner, int32_t enable);
void CAMERA_ResetSettingsStack();
// Kinds 1 and 2 apply the record once without keeping it.
void CAMERA_PushSettings(const CameraSettings* record, int32_t key, int32_t kind, uint8_t flags);
bool CAMERA_PopSettings(const CameraSettings* record, int32_t key);
// The result the world reads: the mode after the push (0 for id 0 or an
// unknown id).
int32_t CAMERA_PushSettingsById(uint32_t dataId, int32_t key, int32_t kind, int32_t flags);
bool CAMERA_PopSettingsById(uint32_t dataId, int32_t key);
void CAMERA_RebuildSettings();
void CAMERA_MergeSettings(CameraSettings* composed, const CameraSettings* record);
void CAMERA_ApplySettings(const CameraSettings* record);
void CAMERA_SelectStateSettings();
void CAMERA_UpdateStateSettings();
void CAMERA_RestoreLastSettings();
void CAMERA_SetPitchTarget(Camera* camera, int32_t pitch);
void CAMERA_UpdateTransition(Camera* camera);
void CAMERA_SetSettingsDirty();
void CAMERA_SetSettingsDirtyHeld();

// The stack, for the camera's own readers and tests. Records of level data
// go away with their unit: every layer keeps the record's data id and is
// looked up again at each rebuild (a record built in memory, id 0, is kept
// as it is).
struct CameraSettingsEntry {
    const CameraSettings* record;
    uint32_t id;
    int16_t key;
    uint8_t flags;
};
struct CameraSettingsStack {
    const CameraSettings* defaultRecord;
    const CameraSettings* baseRecord;
    uint32_t defaultId, baseId;
    const UnitRenderSettings* baseOwner;
    uint8_t active;
    CameraSettingsEntry entries[kCameraSettingsStackSize];
    int16_t count;
    const CameraSettings* stateRecord;
    const CameraSettings* contextRecord;
    uint32_t stateId, contextId;
    int32_t stateKind;
    CameraSettings composed;
    CameraSettings baseLayer;
    CameraSettings lastApplied;
    const CameraSettings* lastPushed;
    const CameraSettings* lastOwnerRecord;
    uint32_t lastPushedId, lastOwnerId;  // to look them up again, as the layers
    const CameraSettings* markerRecord;
    const CameraSettings* appliedMarkerRecord;
    // Two marker points whose ids share bits: both intros' positions and
    // flags, and the intros they were read from.
    const void* sharedIntros[2];
    Vector sharedPoints[2];
    uint32_t sharedFlags[2];
    uint8_t stackFlags;
    uint8_t settingsState;
};
extern CameraSettingsStack g_cameraSettings;
