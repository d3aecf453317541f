#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/weapon_state.h"

struct Instance;

// What the camera reads of the player character: the camera data of the
// object she holds and of her aim, her water, and the operations of her look
// and aim views. The player's own code fills these;
// until then they hold what tests and the demo put there.

// Control flags the camera reads.
constexpr uint32_t PLAYERCTRL_LOCK_CLIMB = 0x40000;
constexpr uint32_t PLAYERCTRL_HANG = 0x1000000;
constexpr uint32_t PLAYERCTRL_CLIMB = 0x2000000;

// The camera data of the object the player holds.
struct PlayerHeldCamera {
    Instance* object;  // the held instance, null when nothing is held
    float viewHeight;
    Vector viewOffset;
    float aimAngles[2];  // the object's own aim yaw and the player state's
    uint8_t kind;        // 3: the view keeps no pitch
    float zoomFactor;       // the projection's factor while held
    int16_t zoomFrames[2];  // 0 in the first: at once; the second: the ramp's length
    int16_t blendLength;    // the mode's blend timer
    uint32_t settingsId;    // the object's own camera settings, 0 none
    float pitch;            // the player state's pitch of the held object
    bool aimingKind;        // the object aims: the assist searches category 0 only
};

// The camera data of the player's aim.
struct PlayerAimCamera {
    Vector offset;  // the eye's offset from the focus
    float pointHeight;
    float lookDistance;
    int16_t blendTime;
    float ease[2];  // the blend's two Bezier control values
    float zoom;     // the projection's factor while aiming
    int16_t zoomFrames;
    float pitch;   // the aim's pitch
    float tuning;  // below 0: no camera lock
    Vector point;  // the aim point
    float yawSpeed, pitchSpeed;  // degrees per frame
    float pitchLimits[2];        // degrees, lowest first
};

// The aim assist's windows (radians) and the current lock.
struct PlayerAimAssist {
    float yawInner, yawOuter, pitchInner, pitchOuter;
    float yawCurve, pitchCurve;  // the weights' curve values
    Instance* lock;              // the candidate locked last frame
    float offsets[2];            // its yaw and pitch offsets
    Vector lookAngles;           // the look angles the assist last gave
};

struct PlayerCameraData {
    int32_t mode;  // the player's mode; 6 swings the camera's flags
    PlayerHeldCamera held;
    PlayerAimCamera aim;
    bool hasWater;        // the water record exists
    uint32_t waterFlags;  // 0x20000000: its surface flag
    float waterLevel;
    float rateValue;  // scales the settings' transition time
    float stickHeading;
    Instance* interactionTarget;
    uint32_t interactionFlags;
    bool swimming;
    int32_t climbKind;
    int32_t flagValue;  // the player flag value (25: the water settings)
    float lockDistance;
    Instance* lockedTarget;
    PlayerAimAssist assist;
};

// The player record's camera data; null until the player exists.
PlayerCameraData* PLAYER_CameraData();

float PLAYER_GetLockDistance();
// The camera's look hooks, for the player only (query 1 answers bit 0x1).
// She may start a look while the frame allows it, no direction is held (or
// input is off) and her look byte is set; otherwise only in base states 5,
// 6, 17 and 21. Starting and ending tell her states (0x100009 with 1 / 0).
bool PLAYER_CanStartLook(Instance* instance);
void PLAYER_StartLook(Instance* instance);
void PLAYER_EndLook(Instance* instance);
// Starting a look also activates her three spine segments' turn
// controllers, ending it releases them. The look input's twist is held
// within its limits (written back) and bends those segments about their
// first axis by half, three tenths and a fifth of it against the twist;
// her heading turns by the heading share.
struct PlayerSpineTwist {
    float* value;
    float* headingShare;
    float minimum, maximum;
    float turnMinimum, turnMaximum;
};
void PLAYER_TwistSpine(Instance* instance, const PlayerSpineTwist& twist);
// Her control flags (PLAYERCTRL_*); 0 without her.
uint32_t PLAYER_GetControlFlags();
