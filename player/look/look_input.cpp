/*
 * Turns controller axes into a spine twist and a heading change, and rounds heights to ladder
 * rungs. The hook filters the calls; the apply step then picks a stick, scales its axes, writes
 * both results through the caller's pointers and hands them to PLAYER_TwistSpine. The twist
 * carries over from call to call, while the heading share starts afresh. The rung functions share
 * no state with the look path.
 */
#include "player/look/look_input.h"

#include <cmath>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "platform/pc/controllers.h"
#include "player/markup_slots.h"
#include "player/player_camera.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kGameVarLookCleared = 119;
constexpr int32_t kGameVarSensitivityX = 12, kGameVarSensitivityY = 13;
constexpr int32_t kGameVarOverlaySensitivityX = 14, kGameVarOverlaySensitivityY = 15;
constexpr int32_t kOverlaySecondSensitivities = 5001;
constexpr int32_t kCameraModeSecondStick = 1;
// Readings of these axes are applied without the frame-time factor: one unit turns by pi/36, 5
// degrees at sensitivity 1, however long the frame.
constexpr int32_t kAxisSnapX = 16, kAxisSnapY = 17;
constexpr float kStickRest = 0.01f;
constexpr float kWobble = 0.00025f;
constexpr float kTwistMinimum = -1.2210487f, kTwistMaximum = 1.2271847f;
constexpr uint64_t kTakesLookInput = 0x1;

float Axis(int32_t n) {
    const ControllerState* pad = PAD_GetController(0);
    return pad ? pad->GetAxis(n) : 0.0f;
}

}  // namespace

void PLAYER_LookInputHook(Instance* instance, float* twist, float* headingShare, Camera* camera) {
    if (!instance || !twist || !headingShare) return;
    if (MSG_Query<kQueryKind>(instance) & kTakesLookInput)
        PLAYER_ApplyLookInput(instance, twist, headingShare, camera);
}

// Needs the three pointers the hook checks; a null camera only rules out the second-stick mode.
void PLAYER_ApplyLookInput(Instance* instance, float* twist, float* headingShare, Camera* camera) {
    // 1.
    GAMEVAR_Set(kGameVarLookCleared, 0.0f, true);
    // 2. The stick: the second in the camera's second-stick mode, else the
    // first unless it rests.
    const PlayerTuning& t = g_playerTuningBlock;
    // The tuning holds a stick number and each stick has two neighbouring axes, so stick 1 reads
    // axes 2 and 3.
    const int32_t first = 2 * int32_t(t.Get(kTuningFirstStickAxes));
    const int32_t second = 2 * int32_t(t.Get(kTuningSecondStickAxes));
    int32_t pair = first;
    if (camera && camera->mode == kCameraModeSecondStick)
        pair = second;
    else if (fabsf(Axis(first)) <= kStickRest && fabsf(Axis(first + 1)) <= kStickRest)
        pair = second;
    const float x = Axis(pair), y = Axis(pair + 1);
    // 3.
    const bool overlay = UI_IsOverlayOpen(kOverlaySecondSensitivities);
    const float sx = GAMEVAR_Get(overlay ? kGameVarOverlaySensitivityX : kGameVarSensitivityX);
    const float sy = GAMEVAR_Get(overlay ? kGameVarOverlaySensitivityY : kGameVarSensitivityY);
    // 4. The wobble while its timer runs.
    const float u = gPlayer ? gPlayer->lastTimer : 0.0f;
    // Applied per call, not scaled by frame time. At u = 1 the twist changes by -cos(2) * 0.00025,
    // about +0.0001 radians.
    if (u > 0.0f) *twist -= cosf(2.0f * u) * u * u * kWobble;
    // 5.-6.
    const float dt = g_gameTracker.timeMult;
    *twist += dt * y * sy * kMath2Pi / 60.0f;
    *headingShare = dt * x * sx * (-kMathPi / 30.0f);
    *twist += Axis(kAxisSnapY) * sy * kMathPi / 36.0f;
    *headingShare -= Axis(kAxisSnapX) * sx * kMathPi / 36.0f;
    // 7.
    *twist = MATH_WrapAnglePi(*twist);
    PlayerSpineTwist bend{twist, headingShare, kTwistMinimum, kTwistMaximum, -kMathHalfPi, kMathHalfPi};
    PLAYER_TwistSpine(instance, bend);
}

// Rungs are counted down from the top. With top 1000, 10 rungs, step 100 and reserve 2 the lowest
// is 200; a height of 640 gives trunc(3.6 + 0.5) = 4, hence 600.
float PLAYER_SnapToRungs(float top, int32_t rungs, float step, float height, int32_t reserve) {
    // A ladder shorter than the reserve has no rung that low: the top is
    // the lowest she may hold.
    const float lowest = fminf(top - float(rungs - reserve) * step, top);
    // Rungs without a spacing: the height between the lowest and the top.
    if (!(step > 0.0f)) return fminf(fmaxf(height, lowest), top);
    if (height < lowest) return lowest;
    // Adding a half makes the truncation round to the nearest rung, a tie going to the lower one.
    // Above the top the count can turn negative, so it is held at 0.
    const float k = truncf((top - height) / step + 0.5f);
    return top - (k > 0.0f ? k : 0.0f) * step;
}

float PLAYER_SnapToRung(const MarkupLink* link, float height, int32_t reserve) {
    if (!link) return height;
    Vector top;
    MARKUP_GetLinkPoint(link, &top, 0);
    return PLAYER_SnapToRungs(top.z, PLAYER_CountVerticalSteps(link), float(g_playerTuningBlock.Get(kTuningClimbStep)),
                              height, reserve);
}
