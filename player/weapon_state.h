#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class TargetRecord;

// The heroine's weapon state machine: drawing the item of her held slot,
// firing it in four timed phases on the upper-body layer, reloading and
// putting it away, while her behaviour states move her legs; the fire
// request and the shot itself, the per-frame weapon input, the choice of
// the weapon target and the per-frame targeting update (aim on and off, the
// manual-target timer, switching targets by flicking the aim stick).

// Weapon states (PlayerData::weaponState).
enum WeaponState : int32_t {
    WEAPON_NONE = 0,
    WEAPON_DRAW = 1,
    WEAPON_READY = 2,
    WEAPON_FIRE1 = 3,
    WEAPON_FIRE2 = 4,
    WEAPON_FIRE3 = 5,
    WEAPON_FIRE4 = 6,
    WEAPON_FIRE_END = 7,
    WEAPON_USE_ITEM = 8,
    WEAPON_ITEM_VARIANT = 9,
    WEAPON_RELOAD = 10,
    WEAPON_PUT_AWAY = 11,
};
constexpr int32_t kWeaponStateCount = 12;

// Control-flag bits of the weapon machine (the others are in
// player/equipment/equipment.h).
constexpr uint32_t WEAPONCTRL_RELOAD_REQUEST = 0x1;   // reload a hand short of a clip, not only an empty one
constexpr uint32_t WEAPONCTRL_ANIM_DONE = 0x2;        // the animation end was handled this frame
constexpr uint32_t WEAPONCTRL_FLICK_PENDING = 0x8;
constexpr uint32_t WEAPONCTRL_FLICK_USED = 0x10;
constexpr uint32_t WEAPONCTRL_FIRED = 0x40;           // a shot was fired in this fire phase
constexpr uint32_t WEAPONCTRL_SECOND_HAND = 0x80;     // fire from the second hand
constexpr uint32_t WEAPONCTRL_TOOL_HOOKED = 0x1000;
constexpr uint32_t WEAPONCTRL_TOOL_QUEUED = 0x2000;   // a queued grab-tool use
constexpr uint32_t WEAPONCTRL_REDRAW = 0x4000;        // draw the weapon again after an item use
constexpr uint32_t WEAPONCTRL_TOOL_B = 0x10000;
constexpr uint32_t WEAPONCTRL_LOCK_RELEASED = 0x80000;
constexpr uint32_t WEAPONCTRL_FIRE_PENDING = 0x40000000;

// The per-frame event bit of a shot (PlayerData::eventFlags).
constexpr uint32_t PLAYEREVENT_SHOT = 0x20000000;

// Messages and queries of the items.
constexpr uint32_t kMessageItemUse = 0x800120;     // a shot or a use; payload a FireRecord
constexpr uint32_t kMessageItemReload = 0x800127;  // refill the clip by the u16 count the payload holds (none: all of it)
constexpr uint32_t kMessageBeingShot = 0x1000060;
constexpr uint32_t kMessageLetGo = 0x800087;

// Whether state changes and shots print their lines (headless runs show
// them; the benchmark turns them off).
extern bool g_playerWeaponReport;


// Runs the machine into a state: the current state replays nothing, an empty
// held slot falls back to state 0, and a state outside 0 to 11 is refused
// with a warning and the state kept.
void PLAYER_SetWeaponState(int32_t state);
// The fire request: true when a draw or a fire phase started, or a fire is
// pending behind the draw.
bool PLAYER_PressFire(bool keepTiming);
// One shot now; false when nothing could fire.
bool PLAYER_FireWeapon();

// What her hand-held weapon asks of her while it fires. The aim origin:
// where the line she aims along begins (the camera, from which the aim point
// was found), kept at her last shot.
Vector PLAYER_GetWeaponAimOrigin();
// Notes where her last bullet ended.
void PLAYER_NoteLastShotPoint(const Vector& end);
// The aim correction: with a best target of category 0 that is a full
// instance, `aim` becomes its aim point less its motion over this frame and
// true is answered; otherwise `aim` is left and false answered.
bool PLAYER_CorrectShotAim(Vector* aim);
// While control flag 29 is set and she has an aim target, the instance her
// focus holds (a full instance) whose part (query 342) is the aim target's
// part gives the bullet's end: its point for that part (query 215). False,
// and `end` left, otherwise.
bool PLAYER_HeldTargetShotEnd(Vector* end);
// The upper-body animation of the current weapon state ended.
bool PLAYER_OnWeaponAnimDone(Instance* player);
bool PLAYER_TryReload();
void PLAYER_UpdateWeaponInput();
// State 0 at once: the item goes back to its holster.
void PLAYER_PutAwayEquipment();
void PLAYER_HolsterWeapon();
// Puts away a held non-weapon item (slot -1: the held slot).
void PLAYER_HolsterNonWeapon(int8_t slot);
// The phase advance of the equipment update: a phase whose time ran out to
// exactly 0 moves on; every other state's phase time is -1.
void PLAYER_AdvanceWeaponPhase();

TargetRecord* PLAYER_SelectWeaponTarget();
// The instance behind the weapon target; null when none or gone.
Instance* PLAYER_GetWeaponTargetInstance();
bool PLAYER_IsWeaponTargetFamily10();
void PLAYER_BeginAim();
void PLAYER_EndAim();
void PLAYER_ReleaseWeaponTarget();
// Stops the aim hold timer, ends a manual target whose time is over and
// refreshes the aim.
void PLAYER_ResetAimTimers();
void PLAYER_UpdateTargeting();
// The stick-flick step of the targeting update, given the aim stick.
void PLAYER_UpdateStickFlick(const Vector& stick);
// Per drawn frame: the hit flash and the target markers.
void PLAYER_DrawAimOverlay();
void PLAYER_DrawTargetMarkers();

// The weapon state's name as the demo prints it.
const char* PLAYER_WeaponStateName(int32_t state);
