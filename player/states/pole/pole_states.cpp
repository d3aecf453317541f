/*
 * Runs the player's time on a pole. A base state, the hang, stays beneath while pushed states for
 * the catch, the idle, the turn, the swings, the flips and the let-go replace one another on top
 * of it. A pushed state first passes its frame down to the hang, which may end the whole affair,
 * so it looks the hang up again before going on. They share the hang's facing and stick side, the
 * markup target and the message timers. Stick side against facing picks the next state; animation
 * events, frame bands and window tables decide when it may come.
 */
#include "player/states/pole/pole_states.h"

#include <cmath>
#include <cstring>

#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/line_probes.h"
#include "player/markup/path_geometry.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/motion/align_records.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/states/hang/climbs.h"
#include "player/states/state_routines.h"
#include "player/weapon_state.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

namespace {

constexpr int32_t kPoleBase = 55;
constexpr int32_t kIdle = 76, kTurn = 77, kSwingA = 78, kSwingB = 79, kSwingC = 80, kFlipA = 81, kFlipB = 82,
                  kCatch = 83, kLetGo = 84;
// The hang reads these back from the machine's history: a jump or a fall just before it calls for
// a catch, and jump, takeoff, hang in a row is a leap from pole to pole.
constexpr int32_t kStateJump = 1, kStateFall = 2, kStateJumpTakeoff = 37;
constexpr int32_t kReleaseJump = 17;

constexpr uint32_t kPressed = 0x80000000u;
constexpr uint32_t kPressGrip = kPressed | 125, kPressFlip = kPressed | 144, kPressLetGo = kPressed | 145,
                   kPressRelease = kPressed | 146;
constexpr int32_t kActionHold = 231, kActionSwingAgainst = 209;
constexpr int32_t kHoldOptionVariable = 33;
constexpr int32_t kCatchPromptTimer = 2;
constexpr int32_t kCatchFadeGroup = 19;
constexpr int32_t kCatchDifficultyValue = 5;
// The pole vector: message timers 12 to 15; 14 arms the swing's release,
// 15 the next flip.
constexpr int32_t kPoleVectorFirst = 12, kTimerRelease = 14, kTimerFlip = 15;
constexpr float kArmedFrames = 150.0f;

constexpr uint32_t kPathKindMask = 0x42400000;
// Deflection must exceed this to count as a push; exactly half still counts as rest.
constexpr float kStickLean = 0.5f;
constexpr float kPoleStickAngle = 0.2617994f;  // 15 degrees
constexpr float kFiveDegreesCosine = 0.9961947f;
constexpr float kPoleEndLook = 200.0f;
constexpr float kSwingPushPhase = 0.5235988f;  // 30 degrees

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

int32_t TopIndex() {
    return Machine() ? Machine()->TopIndex() : -1;
}

float StickLean() {
    return Machine() ? Machine()->stick.deflection : 0.0f;
}

int32_t Anim(TuningField<int16_t> field) {
    return Tuning().Get(field);
}

// The hang under a pushed state while it is still the machine's base: a
// state change the hang made this frame leaves it standing but gone.
PlayerStatePoleHang* Hang(const PlayerState* state) {
    // The cast below rests on the id test, and the base test tells a hang still in force from one
    // just replaced. On null a caller has to stop, because another Replace would act on whatever
    // state has taken over.
    const bool based = state->local && state->local->index == kPoleBase && Machine() &&
                       Machine()->BaseIndex() == kPoleBase;
    return based ? static_cast<PlayerStatePoleHang*>(state->local) : nullptr;
}

MarkupLink* HeldLink(const PlayerData& d) {
    return static_cast<MarkupLink*>(const_cast<void*>(d.markupTarget));
}

// The held link keeps the pole's axis in markupTargetNormal and the
// horizontal normal across it in markupTargetDirection.
const Vector& PoleAxis(const PlayerData& d) {
    return d.markupTargetNormal;
}
const Vector& PoleNormal(const PlayerData& d) {
    return d.markupTargetDirection;
}

float Heading(const PlayerState* state) {
    return state->owner->instance ? state->owner->instance->rotation.z : 0.0f;
}

// Her forward on the ground: heading 0 looks down −y.
Vector Forward(float heading) {
    // Heading π/2 gives (1, 0) and heading π gives (0, 1), so headings grow counter-clockwise seen
    // from above.
    return Vector(sinf(heading), -cosf(heading), 0.0f, 0.0f);
}

float DotXY(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y;
}

AnimSection* Section(const PlayerState* state) {
    return PLAYER_BaseSection(state->owner->instance);
}

// Plays a pole animation: mirrored (1), not (0), or as the section is (-1).
void Play(const PlayerState* state, int32_t anim, int32_t mirror) {
    AnimSection* section = Section(state);
    if (!section) return;
    // A change of animation sets the mirroring anew, so keeping it means reading it back from the
    // section and passing it in again.
    section->ChangeState(anim, uint8_t(mirror < 0 ? (section->IsMirrored() ? 1 : 0) : mirror));
}

void SetBlendWord(const PlayerState* state, float value) {
    if (AnimSection* section = Section(state)) section->weightParams[0] = value;
}

void RaiseBlendWord(const PlayerState* state, TuningField<int16_t> frames) {
    AnimSection* section = Section(state);
    const float n = float(Tuning().Get(frames));
    if (!section || n <= 0.0f) return;
    // At timeMult 1 the weight climbs from 0 to 1 in n frames: with n = 20 each such frame adds
    // 0.05. The clamp holds it at 1, and the test above keeps a tuned length of 0 out of the
    // division.
    section->weightParams[0] = fminf(section->weightParams[0] + g_gameTracker.timeMult / n, 1.0f);
}

int32_t CurrentAnim(const PlayerState* state) {
    const AnimSection* section = Section(state);
    return section ? section->GetCurrentState() : -1;
}

int16_t CurrentFrame(const PlayerState* state) {
    const AnimSection* section = Section(state);
    return section ? int16_t(section->GetCurrentFrame()) : int16_t(0);
}

// The share of the current animation played, 0 to 1; none for an
// animation of no length.
bool AnimShare(const PlayerState* state, float* share) {
    const AnimSection* section = Section(state);
    const float length = section ? section->GetCurrentLength() : 0.0f;
    // Returns before dividing by a zero length and leaves *share unwritten, so a caller may read
    // it only after true.
    if (length <= 0.0f) return false;
    *share = section->GetCurrentTime() / length;
    return true;
}

const Ptr32<FrameWindow>* Windows(int32_t table) {
    return PLAYER_PoleWindowTable(Tuning(), kPoleWindowTables[table]);
}
// Indices into kPoleWindowTables; their order has to follow that array.
constexpr int32_t kSwingPressWindows = 0, kSwingReleaseWindows = 1, kFlipPressWindows = 2,
                  kFlipOnWindows = 3, kFlipBPressWindows = 4;

bool InWindow(const PlayerState* state, int32_t table) {
    return PLAYER_FindRangeEntry(Windows(table), CurrentAnim(state), CurrentFrame(state));
}

void ClearPoleVector(PlayerData& d) {
    // Zeroes timers 12 to 15 together, so a release or a flip armed in one state does not carry
    // over into the next.
    for (int32_t i = 0; i < 4; ++i) d.stateTimers[kPoleVectorFirst + i] = 0.0f;
}

void Replace(int32_t id, uintptr_t argument) {
    // Swaps the pushed state and leaves the hang beneath it. The argument is what the new state's
    // Enter reads as message.data, for example the wanted side for the turn.
    PLAYER_ReplacePushedState(Machine(), id, argument);
}

void Fall(PlayerState* state) {
    // The stored velocity goes to zero before the state changes, so the fall does not inherit
    // speed from the hang.
    state->owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_SetState(Machine(), kStateFall, 0);
}

void ReleaseJump(const PlayerState* state) {
    PLAYER_StartJump(state->owner->instance, kReleaseJump);
}

const PlayerStickPreset* Preset(TuningField<int8_t> field) {
    return PLAYER_GetStickPreset(Tuning(), field);
}

const PlayerProxyShape* PoleShape() {
    // The tuning block holds this as a 32-bit address, widened here to a pointer. It can be null,
    // which the hang's Process tests before copying the shape.
    return reinterpret_cast<const PlayerProxyShape*>(uintptr_t(Tuning().Get(kTuningPoleProxyShape)));
}

bool HeldEdge(const PlayerData& d, Vector* a, Vector* b) {
    const MarkupLink* link = HeldLink(d);
    // The edge is picked by markupTargetParam cut to an integer. Without a held link the answer is
    // false and the ends are untouched.
    return link && MARKUP_GetEdgeEnds(link, int32_t(d.markupTargetParam), a, b);
}

// Hands the swing's sway to what holds the pole.
void PushOwner(float x) {
    PLAYER_ApplyWeightToMarkupTarget(x);
}

// A frame of the side swing or the swing against: the frames step on and
// the hang runs; the hang while it is still the base.
PlayerStatePoleHang* SwingFrame(PlayerState* state, StateContext* context, uintptr_t word, int16_t* previous,
                                int16_t* current) {
    *previous = *current;
    *current = CurrentFrame(state);
    // The frame pair has to step on before this call, and the hang has to be looked up after it:
    // the hang may fall or jump within its own frame, and the caller then gets null.
    state->ProcessByBottom(context, word);
    return Hang(state);
}

// The release press armed (timer 14 still running) and the swing stepped
// into its release window.
bool ArmedReleaseReached(const PlayerState* state, int16_t previous, int16_t current) {
    // Comparing with exactly zero works because ClearPoleVector stores exactly zero. The crossing
    // test takes both frames so that a short window is not skipped: with a window of 20 to 21 and
    // a step from 19 to 23, it ends after 19 and 23 has reached its start, so it counts.
    return state->owner->data.stateTimers[kTimerRelease] != 0.0f &&
           PLAYER_CrossedReleaseWindow(Windows(kSwingReleaseWindows), CurrentAnim(state), previous, current);
}

bool IsSide(int32_t s) {
    return s >= 0 && s < 4;
}

int32_t SideAdd(int32_t side, int32_t n) {
    // The mask wraps both ways: 3 + 1 gives 0, and 0 − 1 gives −1 & 3 = 3. One step up is a
    // quarter turn towards a greater heading.
    return (side + n) & 3;
}

}  // namespace

// --- the family's routines ---------------------------------------------------------------------

int32_t PLAYER_GetPoleFacing(const PlayerStatePoleHang* hang) {
    // Measured in the pole's own frame, where heading 0 looks down −y: looking along the axis
    // gives side 3, looking against it side 1, and looking across it 0 or 2.
    return PLAYER_PoleSideOf(Heading(hang), MATH_HeadingOfVector(PoleAxis(hang->owner->data)));
}

// Ties the stick to the pole she holds and turns its quadrant into a side that can be compared
// with facing. The states read stickSide as it was left here, so this has to run before they
// decide.
void PLAYER_SetPoleStickReference(PlayerStatePoleHang* hang) {
    const PlayerData& d = hang->owner->data;
    PlayerStick* stick = Machine() ? &Machine()->stick : nullptr;
    if (!stick) return;
    Vector a, b;
    Vector along = PoleAxis(d);
    // The held edge's own direction is preferred, the stored axis being the fallback. An edge of
    // no length is not normalized, since that would divide by zero.
    if (HeldEdge(d, &a, &b)) {
        along = Vector(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f);
        if (!along.IsNearZero()) along.Normalize();
    }
    const Vector& n = PoleNormal(d);
    const Vector position = hang->owner->instance ? hang->owner->instance->position : Vector(0.0f, 0.0f, 0.0f);
    stick->SetReferenceVectors(along, Vector(-n.x, -n.y, -n.z, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f), position);
    // Quadrants 1 to 4 (+axis1, −axis1, −axis2, +axis2) to sides 0, 2, 1, 3.
    static constexpr uint8_t kSideOfQuadrant[5] = {kPoleStickAtRest, 0, 2, 1, 3};
    // At deflection 0.8, quadrant 2 gives side 2 and quadrant 3 gives side 1. A deflection of 0.5
    // or less, or a quadrant outside the table, gives the rest value instead of reading past its
    // end.
    const int32_t q = stick->quadrant;
    hang->stickSide = stick->deflection > kStickLean && q >= 0 && q <= 4 ? kSideOfQuadrant[q] : kPoleStickAtRest;
}

void PLAYER_ClassifyPoleHang(PlayerStatePoleHang* hang) {
    PlayerData& d = hang->owner->data;
    // The last mode and angle go in along with the heading, because between the two limits they
    // are the answer; this keeps the class from flickering as she turns.
    const PoleHangClass out =
        PLAYER_ClassifyPoleHeading(Heading(hang), PoleAxis(d), PoleHangClass{hang->localMode, d.markupTargetAngle});
    hang->localMode = out.mode;
    d.markupTargetAngle = out.angle;
}

// Clears the flags first, so each early return means no end ahead. Facing has to be within five
// degrees of the pole's line, either way: at 10 degrees off the cosine is 0.985, below 0.9962, and
// the path is not scanned.
void PLAYER_CheckPoleEndAhead(PlayerStatePoleHang* hang) {
    hang->poleFlags = 0;
    const Vector f = Forward(Heading(hang));
    Vector a = PoleAxis(hang->owner->data);
    // Her forward has no height, so the axis is flattened and made unit length again before the
    // two are compared. A vertical pole flattens to nothing and leaves here.
    a.z = 0.0f;
    a.w = 0.0f;
    if (a.IsNearZero()) return;
    a.Normalize();
    const float along = DotXY(f, a);
    if (fabsf(along) < kFiveDegreesCosine) return;
    PathCursor cursor;
    PLAYER_SnapshotMarkupTarget(&cursor);
    if (!cursor.link) return;
    PathQuery query{};
    query.cursor = &cursor;
    // Facing against the axis turns the distance negative, so the scan runs the way she looks.
    query.distance = along > 0.0f ? kPoleEndLook : -kPoleEndLook;
    query.kindMask = kPathKindMask;
    MarkupCandidateList::Clear(&query);
    const int32_t n = PLAYER_ScanPathAhead(&query);
    for (int32_t i = 0; i < n && i < kPathQueryEvents; ++i) {
        // The first end event settles it: within the tuned reach it raises the flag, farther off
        // it stops the search without raising it. Events of other kinds are passed over.
        if (query.events[i].kind != kPathEventEnd) continue;
        if (fabsf(query.events[i].distance) <= Tuning().Get(kTuningPoleEndReach)) hang->poleFlags |= kPoleEndAhead;
        break;
    }
}

// Probes a line along the pole at the pole's height, the way a flip would carry her, and reports
// room when nothing is hit. No player instance counts as no room.
bool PLAYER_HasFlipRoom(const PlayerStatePoleHang* hang) {
    const PlayerData& d = hang->owner->data;
    Instance* player = hang->owner->instance;
    if (!player) return false;
    Vector w;
    MATH_RotateXY(&w, PoleNormal(d), kMathHalfPi);
    // From the idle the probe is 60 long, during a flip 40. Facing 1 looks the opposite way along
    // the pole, hence the sign.
    const float reach = (TopIndex() == kIdle ? 60.0f : 40.0f) * (hang->facing == 1 ? -1.0f : 1.0f);
    const Vector from(player->position.x, player->position.y, d.markupTargetPoint.z, 1.0f);
    const Vector to(from.x + w.x * reach, from.y + w.y * reach, from.z + w.z * reach, 1.0f);
    LineHit hit;
    return !PHYS_LineQuery(kProbeMaskCharacter, from, to, &hit, player);
}

bool PLAYER_CanStartFlip(const PlayerStatePoleHang* hang) {
    // The flag comes from the check made after the last move, so it costs nothing here; the line
    // probe is left for last. Sides 1 and 3 are the ones along the pole, the directions a flip can
    // travel.
    if (hang->poleFlags & kPoleEndAhead) return false;
    if (hang->stickSide != 1 && hang->stickSide != 3) return false;
    return PLAYER_HasFlipRoom(hang);
}

void PLAYER_SaveStickReference() {
    if (!gPlayer || !Machine()) return;
    // Kept so that a hang entered by a leap from this pole can read the stick by the same axes.
    gPlayer->poleStickRef[0] = Machine()->stick.frameAxisA;
    gPlayer->poleStickRef[1] = Machine()->stick.frameAxisB;
}

bool PLAYER_InSwingPressWindow(int32_t frame) {
    Instance* player = g_gameTracker.playerInstance.Get();
    const AnimSection* section = PLAYER_BaseSection(player);
    // The animation comes from the tracked player's own section and only the frame from the
    // caller, so the frame has to belong to that same animation.
    return section && PLAYER_FindRangeEntry(Windows(kSwingPressWindows), section->GetCurrentState(), frame);
}

// --- local 55: the hang ------------------------------------------------------------------------

void PlayerStatePoleHang::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetCollisionProxyShape(PoleShape());
    poleFlags = 0;
    if (player) {
        // Has to be saved before the launch below sets her to rest; the catch turns this velocity
        // into its alignment record.
        savedVelocity = player->velocity;
        PLAYER_SetGravity(player, 0.0f);
        PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    gPlayerMotionMode = 3;
    gPlayerMoveFlags = 1;
    if (player) {
        PLAYER_SetControlMode(player, 0);
        PLAYER_EnableAttachmentSet(player);
    }
    ClearPoleVector(d);
    // A press copies entry 1 into the release timer or entry 2 into the flip timer, and a timer
    // that is not zero counts as armed.
    localLimits[1] = localLimits[2] = localLimits[3] = kArmedFrames;
    // After these four jump kinds the grip prompt stays as it was, and a value of 1 sends a square
    // catch down its prompted or assisted branch even when the grab class is not 1.
    if (d.jumpKind != 17 && d.jumpKind != 7 && d.jumpKind != 8 && d.jumpKind != 24) d.gripPrompt = 0;

    PlayerStateMachine* machine = Machine();
    const int32_t previous = machine ? machine->GetHistory(1) : -1;
    // A hang reached from another state starts without a catch and without the effort added below.
    if (machine && (previous == -1 || previous == kStateJump || previous == kStateFall)) {
        // The pole the jump or the fall caught becomes the markup the catch
        // takes hold of, at the place along it where her hands met it.
        if (d.grabMarkup) {
            d.markupLink = d.grabMarkup;
            d.markupLinkParam = d.grabEdgeParam;
            d.markupPoint = d.grabPoint;
        }
        machine->PushState(owner, kCatch, 0);
        const MarkupLink* link = PLAYER_GetCurrentMarkup();
        const void* data = link && link->record ? MARKUP_GetLinkData(link->record) : nullptr;
        // Starting at −1 makes a link without data use the tuned effort, as a negative stored
        // value does too. A stored 0 is valid and adds nothing. The float is copied bytewise, as
        // the data pointer promises no alignment.
        float effort = -1.0f;
        if (data) memcpy(&effort, data, sizeof effort);
        d.effortCounter += effort >= 0.0f ? effort : Tuning().Get(kTuningPoleEffort);
    }
    if (d.heldSlot != -1) PLAYER_PutAwayEquipment();
    d.drawContactFlag = 1;

    if (!machine) return;
    PlayerStick* stick = &machine->stick;
    // Pushes a 15-degree threshold for as long as the hang lasts, and Exit steps back down. The
    // test keeps the index from passing 3.
    if (stick->thresholdIndex < 3) stick->thresholds[++stick->thresholdIndex] = kPoleStickAngle;
    PLAYER_SetupStick(stick, Preset(kTuningStickPresetStateA));
    // History is read newest first, so this asks for a jump that came from a takeoff that came
    // from another hang.
    poleToPole = machine->GetHistory(1) == kStateJump && machine->GetHistory(2) == kStateJumpTakeoff &&
                         machine->GetHistory(3) == kPoleBase
                     ? 1
                     : 0;
    if (poleToPole) {
        const Vector position = player ? player->position : Vector(0.0f, 0.0f, 0.0f);
        // The axes saved at the last pole are put back instead of the new pole's, so the direction
        // she is holding is not read afresh in mid-leap.
        stick->SetReferenceVectors(d.poleStickRef[0], d.poleStickRef[1], Vector(0.0f, 0.0f, 1.0f, 0.0f), position);
        PLAYER_StickProcess(stick, false);
        // A held direction keeps its meaning on a pole laid the other way.
        Vector a, b;
        if (HeldEdge(d, &a, &b)) {
            const Vector& p = d.poleEnds[0];
            const Vector& q = d.poleEnds[1];
            // A negative dot product means the two edges run opposite ways. Old ends (0,0,0) to
            // (100,0,0) against a new edge from (300,0,0) to (200,0,0) give −10000, and quadrant 1
            // becomes 2, 3 becomes 4 and the other way round. Old ends left at zero give 0 and
            // change nothing.
            if ((q.x - p.x) * (b.x - a.x) + (q.y - p.y) * (b.y - a.y) + (q.z - p.z) * (b.z - a.z) < 0.0f) {
                static constexpr int32_t kReversed[5] = {0, 2, 1, 4, 3};
                if (stick->quadrant >= 0 && stick->quadrant <= 4) stick->quadrant = kReversed[stick->quadrant];
            }
        }
    } else {
        PLAYER_SetPoleStickReference(this);
        PLAYER_StickProcess(stick, true);
    }
    facing = uint8_t(PLAYER_GetPoleFacing(this));
    catchSettled = dropRequested = releaseArmed = 0;
}

// Runs beneath whichever state is on top. It checks the held button first, then refreshes the body
// proxy, the hang class and the stick side, and last tests the link and the way she moved. A
// failed check changes the machine's state and returns, which is why the pushed states ask for the
// hang again afterwards.
void PlayerStatePoleHang::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // With the hold option on, letting go of the button ends the hang: out of the first swing as a
    // release jump, from other states as a plain fall.
    if (GAMEVAR_GetInt(kHoldOptionVariable) != 0 && g_playerInputEnabled == 1 && !PLAYER_IsActionDown(kActionHold)) {
        if (TopIndex() == kSwingA) {
            ReleaseJump(this);
        } else {
            // Enter launched her with zeros throughout; here kPhysGravity goes in with zero
            // velocity, so she starts to drop from rest.
            if (player) PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
            PLAYER_SetState(Machine(), kStateFall, 0);
        }
        return;
    }
    if (const PlayerProxyShape* shape = PoleShape(); shape && player) {
        // The proxy turns with her body: the third segment against the first.
        const Matrix* first = INSTANCE_SegmentMatrixAt(player, 0, "pole hang");
        const Matrix* third = INSTANCE_SegmentMatrixAt(player, 2, "pole hang");
        // Works on a copy, so the shape in the shared tuning block stays as loaded. The copy is a
        // member, so the pointer handed on outlives this call.
        bodyShape = *shape;
        if (first && third) {
            Matrix undo, relative;
            // Taking the first segment's matrix out of the third's leaves just the bend between
            // them, whichever way the whole body faces. If either matrix is missing the copy keeps
            // the tuned rotation.
            MATH_InvertRigidMatrix(&undo, *first);
            MATH_MatrixMultiply(&relative, undo, *third);
            Vector angles;
            Vector::EulerFromMatrix(&angles, relative);
            bodyShape.rotation[0] = angles.x * kMathDegreesPerRadian;
            bodyShape.rotation[1] = angles.y * kMathDegreesPerRadian;
            bodyShape.rotation[2] = angles.z * kMathDegreesPerRadian;
        }
        PLAYER_SetCollisionProxyShape(&bodyShape);
    }
    PLAYER_ClassifyPoleHang(this);
    PLAYER_SetPoleStickReference(this);
    const MarkupLink* link = HeldLink(d);
    // A link that is gone or whose flags are all zero can no longer be held: the drop animation
    // starts, mirrored as the section was, and she falls.
    if (!link || !MARKUP_GetLinkFlags(link)) {
        Play(this, Tuning().Get(kTuningHangAnimDrop), -1);
        Fall(this);
        return;
    }
    if (!player) return;
    const float lift = Tuning().Get(kTuningPlayerHeight) * 0.5f;
    // Both ends are raised by half her height, so the line runs through her body from where she is
    // to where she was. A hit means something lies between the two, and she loses the pole.
    const Vector from(player->position.x, player->position.y, player->position.z + lift, 1.0f);
    const Vector to(player->previousPosition.x, player->previousPosition.y, player->previousPosition.z + lift, 1.0f);
    LineHit hit;
    if (PHYS_LineQuery(kProbeMaskCharacter, from, to, &hit, player)) {
        gPlayerMoveFlags &= ~0x8u;
        Fall(this);
    }
}

StateMessage* PlayerStatePoleHang::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kMsgAfterMove: {
        // The state on top decides how she is tied to the link after the move. The let-go and a
        // catch that has not settled leave her where the move put her; the turn and the two later
        // swings follow with the second argument off; the rest follow in full.
        switch (TopIndex()) {
        case kTurn:
        case kSwingC:
        case kSwingB:
            PLAYER_FollowHeldLink(true, false, nullptr);
            break;
        case kCatch:
            if (catchSettled) PLAYER_FollowHeldLink(true, false, nullptr);
            break;
        case kLetGo:
            break;
        default:
            PLAYER_FollowHeldLink(true, true, nullptr);
            break;
        }
        // Comes after the follow, so the end of the pole is looked for from her corrected place.
        // The flips read the flag on their next frame.
        PLAYER_CheckPoleEndAhead(this);
        return nullptr;
    }
    // Ground and ledge messages stop here, so ground within reach does not pull her off the pole.
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgLedgeReachable:
    case kMsgGroundSteep:
    case kPressed | 83:
    case kPressed | 84:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStatePoleHang::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    ClearPoleVector(d);
    if (player) PLAYER_DisableAttachmentSet(player);
    d.drawContactFlag = 0;
    // The axes and the pole's ends are left for a following pole. When the edge cannot be read the
    // ends become zero, which makes the next hang's direction test come out as 0 and keeps its
    // quadrant.
    if (g_playerControlLock != 1 && !(player && (player->flags & 0x20000u))) {
        PLAYER_SaveStickReference();
        if (!HeldEdge(d, &d.poleEnds[0], &d.poleEnds[1])) d.poleEnds[0] = d.poleEnds[1] = Vector(0.0f, 0.0f, 0.0f);
    }
    PlayerStateMachine* machine = Machine();
    if (!machine) return;
    PlayerStick* stick = &machine->stick;
    if (stick->thresholdIndex > 0) --stick->thresholdIndex;
    // Worked out again from the raw axes, since the pole's frame no longer applies: up (0, 1)
    // gives 0, right (1, 0) gives π/2, and left gives −π/2, wrapped to 3π/2.
    stick->angle = MATH_WrapAngle2Pi(kMathHalfPi - atan2f(stick->y, stick->x));
    PLAYER_SetupStick(stick, Preset(kTuningStickPresetInit));
}

// --- 83: the catch -----------------------------------------------------------------------------

void PlayerStatePoleCatch::Enter(StateContext*, const StateMessage&) {
    // Squares her up with the pole, builds the record the catch animation is aligned by, and picks
    // the phase that decides how the catch may end. The headings come first because the record and
    // the mirroring are both measured against them.
    PlayerData& d = owner->data;
    PlayerStatePoleHang* hang = Hang(this);
    if (hang) hang->catchSettled = 0;
    const float reach = Tuning().Get(kTuningHangReach);
    if (d.markupTarget)
        d.hangBodyOffset = Vector(0.0f, 0.0f, reach, 0.0f);
    else
        PLAYER_GetMarkupAttachPoint(Vector(0.0f, 0.0f, reach, 0.0f), 0.0f);

    const float heading = Heading(this);
    const Vector f = Forward(heading);
    const Vector& axis = PoleAxis(d);
    const Vector& normal = PoleNormal(d);
    const float h = MATH_HeadingOfVector(axis);
    const float c = DotXY(f, normal);
    int32_t mode = 0;
    float g;
    // The dot product is the cosine of her angle to the pole's normal, and its absolute value lets
    // her come from either side. With 45 degrees tuned the limit is 0.707: arriving 30 degrees off
    // gives 0.866 and is square, 60 degrees off gives 0.5 and is not.
    square = fabsf(c) > cosf(Tuning().Get(kTuningPoleSquareAngle) * kMathRadiansPerDegree) ? 1 : 0;
    if (square) {
        // Takes the end of the normal she already faces, a negative product meaning the opposite
        // one, so she turns the shorter way.
        g = MATH_HeadingOfVector(normal) - (c < 0.0f ? kMathPi : 0.0f);
    } else {
        mode = 1;
        g = h;
        if (DotXY(f, axis) < 0.0f) {
            mode = 2;
            g = h - kMathPi;
        }
    }
    if (hang) hang->localMode = mode;
    g = MATH_WrapAngle2Pi(g);
    // Gives 0 when she hangs along the axis, a half turn when against it and a quarter turn either
    // way when square.
    d.markupTargetAngle = MATH_AngleDifference(h, g);
    d.baseHeading = d.stickHeading = g;

    // Her arrival turned into her own frame, for the catch's blend.
    Vector v = hang ? hang->savedVelocity : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    MATH_RotateXY(&v, v, heading + kMathPi);
    // In each branch u ends up pointing against her facing: the normal is turned round if it
    // agrees with her forward, the axis is negated in mode 1, and in mode 2 it already points
    // back. Mode 1 keeps the axis's z as it is.
    Vector u;
    if (square) {
        // A swing straight out of the catch needs a square arrival, a pushed stick and
        // contactFlags other than 2.
        swingReady = d.contactFlags != 2 && StickLean() > kStickLean ? 1 : 0;
        u = normal;
        if (DotXY(u, f) > 0.0f) u = Vector(-u.x, -u.y, -u.z, 0.0f);
    } else {
        swingReady = 0;
        u = axis;
        if (mode == 1) u = Vector(-u.x, -u.y, u.z, 0.0f);
    }
    const Vector up(0.0f, 0.0f, 1.0f, 0.0f);
    Vector across;
    MATH_CrossProduct(&across, u, up);
    auto* record = new AnimAlignRecord();
    // Rows are across, u and up, with the caught point as the translation in the fourth row.
    MATH_SetMatrixRows(&record->frame, across, u, up);
    record->frame.m[3][0] = d.markupPoint.x;
    record->frame.m[3][1] = d.markupPoint.y;
    record->frame.m[3][2] = d.markupPoint.z;
    record->axis = u;
    record->facing = Vector(-u.x, -u.y, -u.z, 0.0f);
    record->target = d.markupPoint;
    record->velocity = v;
    // The four numbers change names on the way: facingAngle becomes riseSpeed, maxDistance
    // fallSpeed, maxHeightGap sideSpeed and releaseDistance baseBlend. Without a reach record the
    // fields keep their constructed values.
    if (const PlayerMarkupReach* r = PLAYER_GetReachRecord(HeldLink(d))) {
        record->riseSpeed = r->facingAngle;
        record->fallSpeed = r->maxDistance;
        record->sideSpeed = r->maxHeightGap;
        record->baseBlend = r->releaseDistance;
    }
    PLAYER_SetAnimTargetRecord(record);
    Vector side;
    MATH_CrossProduct(&side, up, u);
    // Mirrored when her arrival leans to one side of the squared-up direction; leaning to the
    // other, or dead straight with a product of 0, plays it plain.
    const int32_t mirror = DotXY(side, f) > 0.0f ? 1 : 0;
    const int32_t catchAnim = Anim(kTuningPoleAnimCatch);

    if (!square) {
        graphWords[0] = 0;
        Play(this, catchAnim, mirror);
        phase = kPoleCatchPlain;
    } else {
        // Taken before the prompted branch clears swingReady, so the graph word still tells that a
        // swing was wanted.
        graphWords[0] = swingReady;
        if (gManualGrab) d.grabClass = 1;
        grabClass = d.grabClass;
        if (grabClass == 1 || d.gripPrompt == 1) {
            d.catchDifficultyValue = PLAYER_GetDifficultyValue(kCatchDifficultyValue);
            if (swingReady) {
                d.gripPrompt = 1;
                // Process would otherwise go over to the swing after frame 2; with this cleared
                // the catch waits for the press instead.
                swingReady = 0;
                Play(this, catchAnim, mirror);
                if (AnimSection* section = Section(this)) section->weightParams[0] = section->weightParams[1] = 0.0f;
                phase = kPoleCatchPrompted;
            } else {
                Play(this, Anim(kTuningPoleAnimAssistedCatch), -1);
                phase = kPoleCatchAssisted;
            }
        } else {
            d.gripPrompt = 0;
            Play(this, catchAnim, mirror);
            phase = kPoleCatchPlain;
        }
    }
    // From here on a release press made during the catch is what sets it, and the swing reads it
    // on entry.
    if (hang) hang->releaseArmed = 0;
}

void PlayerStatePoleCatch::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    const PlayerData& d = owner->data;
    const int32_t frame = CurrentFrame(this);
    // Until frame 3 the hang does not tie her to the link, which leaves the first frames of the
    // catch to bring her in.
    if (frame > 2) hang->catchSettled = 1;
    if (swingReady && frame > 2) {
        // Argument 1 tells the swing to carry on with the animation already playing.
        Replace(kSwingA, 1);
        return;
    }
    // A catch along the pole can be cut short by the stick, but not while the transition latch is
    // up.
    if (!square && !d.transitionLatch && StickLean() > kStickLean) {
        Replace(kIdle, uintptr_t(PLAYER_GetPoleFacing(hang)));
        return;
    }
    if (phase == kPoleCatchPromptTaken) RaiseBlendWord(this, kTuningPoleCatchBlend);
    if (TopIndex() == kCatch && grabClass == 1) HUD_TriggerFadeGroupIfEnabled(kCatchFadeGroup);
}

StateMessage* PlayerStatePoleCatch::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    PlayerStatePoleHang* hang = Hang(this);
    switch (message->code) {
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) != kCatchPromptTimer) return HandleMessageByBottom(context, message);
        // When the prompt's time runs out, a prompted catch only changes phase and lets go at its
        // animation's end, while an assisted one lets go at once.
        if (phase == kPoleCatchPrompted)
            phase = kPoleCatchLetGo;
        else if (phase == kPoleCatchAssisted)
            Replace(kLetGo, 0);
        return nullptr;
    case kMsgAnimEvent5:
        // The end of the animation settles the catch by its phase. A prompted catch with no press
        // drops her, a taken prompt goes into the swing with argument 2, and an assisted catch not
        // yet taken stays, waiting for the press or the timer.
        switch (phase) {
        case kPoleCatchPlain:
            Replace(kIdle, hang ? uintptr_t(PLAYER_GetPoleFacing(hang)) : 0);
            break;
        case kPoleCatchPrompted:
            d.catchDifficultyValue = 0.0f;
            Replace(kLetGo, 0);
            break;
        case kPoleCatchLetGo:
            Replace(kLetGo, 0);
            break;
        case kPoleCatchPromptTaken:
            Replace(kSwingA, 2);
            break;
        case kPoleCatchAssistTaken:
            Replace(kIdle, 2);
            break;
        default:
            break;
        }
        return nullptr;
    case kPressGrip:
        // The press counts in the prompted and assisted phases. Once the timer has moved the phase
        // on to the let-go it is swallowed without effect.
        if (phase == kPoleCatchPrompted) {
            phase = kPoleCatchPromptTaken;
            d.catchDifficultyValue = 0.0f;
            if (AnimSection* section = Section(this)) section->weightParams[0] = section->weightParams[1] = 0.0f;
        } else if (phase == kPoleCatchAssisted) {
            phase = kPoleCatchAssistTaken;
            d.catchDifficultyValue = 0.0f;
            Play(this, Anim(kTuningPoleAnimAssistedCatch), -1);
        }
        return nullptr;
    case kPressRelease:
        // Remembered here for the swing, which honours it after a leap from pole to pole.
        if (hang) hang->releaseArmed = 1;
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStatePoleCatch::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Whichever way the catch ends, its timers, grab class, prompt and difficulty value go with
    // it, so the next catch decides afresh.
    ClearPoleVector(d);
    d.grabClass = 0;
    d.gripPrompt = 0;
    d.catchDifficultyValue = 0.0f;
}

// --- 76: hanging still -------------------------------------------------------------------------

void PlayerStatePoleIdle::Enter(StateContext*, const StateMessage&) {
    Play(this, Anim(kTuningPoleAnimIdle), -1);
    if (PlayerStatePoleHang* hang = Hang(this)) hang->facing = uint8_t(PLAYER_GetPoleFacing(hang));
}

// The stick side against facing picks the move. A different side turns her first; once they agree,
// sides 0 and 2 swing and 1 and 3 flip if there is room. With facing 0 and the stick held at 1 she
// turns, comes back here facing 1 and then flips.
void PlayerStatePoleIdle::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    const int32_t s = hang->stickSide;
    if (!IsSide(s)) return;
    if (s != hang->facing)
        Replace(kTurn, uintptr_t(s));
    else if (s == 0 || s == 2)
        Replace(kSwingA, 0);
    else if (PLAYER_CanStartFlip(hang))
        Replace(kFlipA, 0);
}

StateMessage* PlayerStatePoleIdle::HandleMessage(StateContext* context, StateMessage* message) {
    if (message->code == kPressLetGo) {
        Replace(kLetGo, 0);
        return nullptr;
    }
    return HandleMessageByBottom(context, message);
}

// --- 77: the turn ------------------------------------------------------------------------------

void PlayerStatePoleTurn::Enter(StateContext*, const StateMessage& message) {
    PlayerStatePoleHang* hang = Hang(this);
    const int32_t q = hang ? PLAYER_GetPoleFacing(hang) : 0;
    if (hang) hang->facing = uint8_t(q);
    // The wanted side arrives as the argument. From facing 3 a wanted 0 is one step up: a quarter
    // turn added to the heading, played mirrored. One step down is the same animation plain, and
    // what remains is the half turn.
    const int32_t wanted = int32_t(message.data);
    const float heading = Heading(this);
    if (wanted == SideAdd(q, 1)) {
        targetHeading = heading + kMathHalfPi;
        Play(this, Anim(kTuningPoleAnimQuarterTurn), 1);
    } else if (wanted == SideAdd(q, -1)) {
        targetHeading = heading - kMathHalfPi;
        Play(this, Anim(kTuningPoleAnimQuarterTurn), 0);
    } else {
        targetHeading = heading + kMathPi;
        Play(this, Anim(kTuningPoleAnimHalfTurn), -1);
    }
    targetHeading = MATH_WrapAngle2Pi(targetHeading);
}

void PlayerStatePoleTurn::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

StateMessage* PlayerStatePoleTurn::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
    case kPressLetGo:
        Replace(kLetGo, 0);
        return nullptr;
    case kPressRelease:
        return nullptr;
    case kMsgAnimEvent5:
        // The heading is set in one go when the animation ends, which keeps it at an exact quarter
        // or half turn. It has to come before the Replace, because the idle reads its facing from
        // this rotation on entry.
        if (Instance* player = owner->instance) player->rotation.z = targetHeading;
        Replace(kIdle, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

// --- 78: the swing -----------------------------------------------------------------------------

void PlayerStatePoleSwingA::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    stopRequested = 0;
    animationEnded = 0;
    for (int32_t i = 0; i < 8; ++i) PLAYER_LoadPoleBand(&bands[i], Tuning(), i);
    // The argument tells where she comes from: 0 starts the swing from the idle, 1 continues the
    // catch's animation without a new Play, and other values go straight to full swinging with the
    // blend weight at 0.
    switch (message.data) {
    case 0:
        Play(this, Anim(kTuningPoleAnimSwing), -1);
        mode = kPoleSwingUp;
        break;
    case 1:
        mode = kPoleSwingFromCatch;
        break;
    default:
        Play(this, Anim(kTuningPoleAnimSwing), -1);
        mode = kPoleSwinging;
        SetBlendWord(this, 0.0f);
        break;
    }
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    hang->facing = uint8_t(PLAYER_GetPoleFacing(hang));
    // A release pressed during the catch is honoured just for a swing straight out of it after a
    // leap from another pole, which lets leaps be chained.
    if (hang->releaseArmed && hang->poleToPole && mode == kPoleSwingFromCatch) {
        d.gripPrompt = 0;
        mode = kPoleSwingReleaseArmed;
    }
}

void PlayerStatePoleSwingA::Process(StateContext* context, uintptr_t word) {
    PlayerData& d = owner->data;
    previousFrame = currentFrame;
    currentFrame = CurrentFrame(this);
    // Tested before the hang runs, so an armed release jumps ahead of anything the hang would do
    // this frame.
    if (mode == kPoleSwingReleaseArmed &&
        PLAYER_CrossedReleaseWindow(Windows(kSwingReleaseWindows), CurrentAnim(this), previousFrame, currentFrame)) {
        ReleaseJump(this);
        return;
    }
    ProcessByBottom(context, word);
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    for (FrameBand& band : bands) PLAYER_UpdateFrameBand(&band, float(currentFrame));
    const int32_t s = hang->stickSide, q = hang->facing;
    // Bands by number (1 to 8) for modes 0, 1 and 2; 0 for none.
    auto event = [&](const int32_t (&byMode)[3]) {
        // A mode of 3 or more has no bands, so the stick cannot then take her out of the swing by
        // this route. Otherwise the moment to leave is a change of band or the end of the
        // animation.
        const int32_t n = mode < 3 ? byMode[mode] : 0;
        if (n == 0) return false;
        const FrameBand& band = bands[n - 1];
        return PLAYER_FrameBandChanged(band) || animationEnded;
    };
    // To be called only after event() has returned true: mode is then below 3 and the band number
    // above 0, which keeps both indices in range. The band just left goes to the next state as its
    // graph word.
    auto previousBand = [&](const int32_t (&byMode)[3]) { return uintptr_t(bands[byMode[mode] - 1].previous); };
    static constexpr int32_t kAgainst[3] = {5, 0, 4}, kAside[3] = {8, 6, 7}, kSlowing[3] = {3, 1, 2};
    // With facing 0, stick side 2 leads to the swing against, 1 or 3 to the side swing, and rest
    // or a let-go press to the slowing one. Holding the facing side with no press changes nothing
    // and the swing goes on.
    if (IsSide(s) && s == SideAdd(q, 2)) {
        if (event(kAgainst)) return Replace(kSwingC, previousBand(kAgainst));
    } else if (IsSide(s) && (s == SideAdd(q, 1) || s == SideAdd(q, -1))) {
        if (event(kAside)) return Replace(kSwingB, previousBand(kAside));
    } else if (s != q || stopRequested) {
        if (event(kSlowing)) {
            // Hands the let-go press to the slowing swing, which drops her once the stick is at
            // rest and the latch is down.
            hang->dropRequested = stopRequested;
            return Replace(kSwingB, previousBand(kSlowing));
        }
    }
    // Nothing took the end of the animation as a chance to leave, so the swing starts over. The
    // flag is cleared here because event() would otherwise be true on each later frame.
    if (animationEnded) {
        if (mode == kPoleSwingFromCatch || mode == kPoleSwingUp) mode = kPoleSwinging;
        SetBlendWord(this, 0.0f);
        Play(this, Anim(kTuningPoleAnimSwing), -1);
        animationEnded = 0;
    }
    if (mode == kPoleSwingReleaseArmed && d.gripPrompt == 1) RaiseBlendWord(this, kTuningPoleSwingBlend);
}

StateMessage* PlayerStatePoleSwingA::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAfterMove:
        // The push follows the swing with a lag of 30 degrees: 0.866 at the start, its peak of 1 a
        // twelfth of the way in, 0 at a third and −1 at seven twelfths.
        if (float p; AnimShare(this, &p)) PushOwner(cosf(p * 2.0f * kMathPi - kSwingPushPhase));
        HandleMessageByBottom(context, message);
        return nullptr;
    case kMsgAnimEvent5:
        // Just noted here; Process acts on it, after the hang has run and the stick side is fresh.
        animationEnded = 1;
        return nullptr;
    case kPressLetGo:
        stopRequested = 1;
        return nullptr;
    case kPressRelease:
        // Out of the catch or in full swing the press arms at any frame, while on the way up it
        // has to fall in the press window. Arming does not jump yet: Process waits for the release
        // window.
        if (mode == kPoleSwingFromCatch || mode == kPoleSwinging) {
            d.gripPrompt = 0;
            mode = kPoleSwingReleaseArmed;
            SetBlendWord(this, 0.0f);
        } else if (mode == kPoleSwingUp && PLAYER_InSwingPressWindow(CurrentFrame(this))) {
            d.gripPrompt = 0;
            mode = kPoleSwingReleaseArmed;
        }
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

// --- 79: the side or slowing swing -------------------------------------------------------------

void PlayerStatePoleSwingB::Enter(StateContext*, const StateMessage& message) {
    dropRequested = 0;
    graphWords[0] = int32_t(message.data);
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    hang->facing = uint8_t(PLAYER_GetPoleFacing(hang));
    // Brought up to date before the choice below, since the side of the stick decides between the
    // turning swing, mirrored for one step up, and the plain one.
    PLAYER_SetPoleStickReference(hang);
    const int32_t s = hang->stickSide, q = hang->facing;
    if (IsSide(s) && s == SideAdd(q, -1))
        Play(this, Anim(kTuningPoleAnimSideSwingTurn), 0);
    else if (IsSide(s) && s == SideAdd(q, 1))
        Play(this, Anim(kTuningPoleAnimSideSwingTurn), 1);
    else
        Play(this, Anim(kTuningPoleAnimSideSwing), -1);
}

void PlayerStatePoleSwingB::Process(StateContext* context, uintptr_t word) {
    PlayerStatePoleHang* hang = SwingFrame(this, context, word, &previousFrame, &currentFrame);
    if (!hang) return;
    // The release goes ahead of the latch test, so an armed jump is not held up by a running
    // transition.
    if (ArmedReleaseReached(this, previousFrame, currentFrame)) {
        ReleaseJump(this);
        return;
    }
    if (owner->data.transitionLatch) return;
    // A pushed stick wins over a requested drop: she goes to the idle, which picks the next move
    // from the stick side.
    if (StickLean() > kStickLean)
        Replace(kIdle, uintptr_t(PLAYER_GetPoleFacing(hang)));
    else if (hang->dropRequested || dropRequested)
        Replace(kLetGo, 0);
}

StateMessage* PlayerStatePoleSwingB::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
    case kPressLetGo:
        dropRequested = 1;
        return nullptr;
    case kMsgAfterMove: {
        // The sway follows only the middle half of the swing.
        float p;
        // The cosine is 0 at a quarter and at three quarters and 1 at the half, so the push sets
        // in and fades out without a jump.
        if (AnimShare(this, &p)) PushOwner(p >= 0.25f && p <= 0.75f ? cosf(p * 2.0f * kMathPi + kMathPi) : 0.0f);
        HandleMessageByBottom(context, message);
        return nullptr;
    }
    case kMsgAnimEvent5:
        Replace(kIdle, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

// --- 80: the swing against the facing ----------------------------------------------------------

void PlayerStatePoleSwingC::Enter(StateContext*, const StateMessage& message) {
    // Also disarms the release, so it has to be pressed anew during this swing.
    ClearPoleVector(owner->data);
    graphWords[0] = int32_t(message.data);
    PlayerStatePoleHang* hang = Hang(this);
    if (hang) hang->localFlagA = PLAYER_IsActionDown(kActionSwingAgainst) ? 1 : 0;
    Play(this, Anim(kTuningPoleAnimSwingAgainst), -1);
    if (!hang) return;
    hang->localFlagA = 0;
    PLAYER_SetPoleStickReference(hang);
    // Facing takes the stick's side ahead of her body, so later changes of the stick are measured
    // against the side she is swinging round to.
    hang->facing = hang->stickSide;
    turnedAway = turnedAside = 0;
}

void PlayerStatePoleSwingC::Process(StateContext* context, uintptr_t word) {
    PlayerStatePoleHang* hang = SwingFrame(this, context, word, &previousFrame, &currentFrame);
    if (!hang) return;
    // A change lasting one frame is enough, as neither flag is lowered before the next Enter.
    // Letting the stick go to rest counts as turned aside.
    if (hang->stickSide != hang->facing) {
        if (IsSide(hang->facing) && hang->stickSide == SideAdd(hang->facing, 2))
            turnedAway = 1;
        else
            turnedAside = 1;
    }
    if (ArmedReleaseReached(this, previousFrame, currentFrame)) ReleaseJump(this);
}

StateMessage* PlayerStatePoleSwingC::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kPressRelease:
        if (PlayerStatePoleHang* hang = Hang(this); hang && PLAYER_InSwingPressWindow(CurrentFrame(this)))
            d.stateTimers[kTimerRelease] = hang->localLimits[1];
        return nullptr;
    case kMsgAfterMove:
        if (float p; AnimShare(this, &p)) PushOwner(cosf(p * 2.0f * kMathPi - kSwingPushPhase));
        HandleMessageByBottom(context, message);
        return nullptr;
    case kMsgAnimEvent5:
        // Once the stick has strayed aside she slows down through the side swing; otherwise she
        // goes on in full swing, argument 2 skipping the swing up.
        if (turnedAside)
            Replace(kSwingB, 0);
        else
            Replace(kSwingA, 2);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

// --- 81 and 82: the flips ----------------------------------------------------------------------

namespace {

void EnterFlip(PlayerState* state, TuningField<int16_t> anim) {
    // Empties the flip timer, so a press that led to this flip does not also arm the one after it.
    ClearPoleVector(state->owner->data);
    Play(state, Anim(anim), -1);
    if (PlayerStatePoleHang* hang = Hang(state)) hang->facing = uint8_t(PLAYER_GetPoleFacing(hang));
}

// Both flips ask this each frame, so a pole's end or an obstacle met on the way stops them in
// mid-flip.
bool FlipBlocked(const PlayerStatePoleHang* hang) {
    return (hang->poleFlags & kPoleEndAhead) || !PLAYER_HasFlipRoom(hang);
}

// A press within the table's window arms the next flip.
StateMessage* FlipMessage(PlayerState* state, StateContext* context, StateMessage* message, int32_t table) {
    switch (message->code) {
    case kPressFlip:
        // Each flip passes its own window table. A press outside the window is swallowed without
        // arming.
        if (PlayerStatePoleHang* hang = Hang(state); hang && InWindow(state, table))
            state->owner->data.stateTimers[kTimerFlip] = hang->localLimits[2];
        return nullptr;
    case kPressLetGo:
        Replace(kLetGo, 0);
        return nullptr;
    default:
        return state->HandleMessageByBottom(context, message);
    }
}

}  // namespace

void PlayerStatePoleFlipA::Enter(StateContext*, const StateMessage&) {
    EnterFlip(this, kTuningPoleAnimFlipA);
}

void PlayerStatePoleFlipA::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    PlayerStatePoleHang* hang = Hang(this);
    if (!hang) return;
    // Room is checked before the stick and the stick before the next flip, so an armed press
    // cannot carry her on past the end or away from her facing.
    if (FlipBlocked(hang)) {
        Replace(kIdle, 0);
        return;
    }
    if (hang->stickSide != hang->facing) {
        if (IsSide(hang->stickSide))
            Replace(kTurn, hang->stickSide);
        else
            Replace(kIdle, 0);
        return;
    }
    // Takes both an armed timer and a frame in the passing-on window, so an early press waits for
    // the right moment.
    if (owner->data.stateTimers[kTimerFlip] != 0.0f && InWindow(this, kFlipOnWindows)) Replace(kFlipB, 0);
}

StateMessage* PlayerStatePoleFlipA::HandleMessage(StateContext* context, StateMessage* message) {
    return FlipMessage(this, context, message, kFlipPressWindows);
}

void PlayerStatePoleFlipB::Enter(StateContext*, const StateMessage&) {
    EnterFlip(this, kTuningPoleAnimFlipB);
}

// Unlike the first flip this one does not watch the stick; it ends when blocked, on the let-go
// press or at a loop without a new press.
void PlayerStatePoleFlipB::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    if (PlayerStatePoleHang* hang = Hang(this); hang && FlipBlocked(hang)) Replace(kIdle, 0);
}

StateMessage* PlayerStatePoleFlipB::HandleMessage(StateContext* context, StateMessage* message) {
    if (message->code == kMsgAnimLooped) {
        PlayerData& d = owner->data;
        // At each loop the timer decides between another round and the idle. It is cleared after
        // the test, so each further round needs a press of its own.
        if (d.stateTimers[kTimerFlip] == 0.0f) Replace(kIdle, 0);
        ClearPoleVector(d);
        return nullptr;
    }
    return FlipMessage(this, context, message, kFlipBPressWindows);
}

// --- 84: the let-go ----------------------------------------------------------------------------

void PlayerStateAnimToStandD::Enter(StateContext*, const StateMessage&) {
    Play(this, Anim(kTuningPoleAnimLetGo), -1);
}

void PlayerStateAnimToStandD::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

StateMessage* PlayerStateAnimToStandD::HandleMessage(StateContext* context, StateMessage* message) {
    // The hang does not tie her to the link while this state is on top, so she falls from where
    // the animation has brought her.
    if (message->code == kMsgAnimEvent5) {
        Fall(this);
        return nullptr;
    }
    return HandleMessageByBottom(context, message);
}
