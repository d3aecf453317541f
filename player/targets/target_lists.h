#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/util/handle.h"
#include "player/targets/target_config.h"
#include "world/instance/instance.h"

// The player's ten target categories: lists of the world instances (and
// parts of instances) she may aim at, grapple, use or reach. A category
// files its candidates into ordered lists by the first of its
// configuration's test sets they pass (player/targets/target_tests.h), keeps
// one current candidate, can hold it against automatic re-picking, and
// tells her (0x800204) when a current candidate is lost. Category 0 holds
// the weapons' aim targets and is linked to category 9; category 1's eye
// follows the aim target.

// A target: an instance and the part of it meant (-1 the whole instance; the
// data word of the instance's aim-point and validity queries). Holders keep
// it through a counted handle (HandleRef), which reads null once the record
// is gone.
class TargetRecord : public HandleOwner {
public:
    InstanceRef instance{};
    int32_t part = -1;
};

// Candidate bits: bits 0 to 9 the categories offered; bit 9 also makes the
// candidate eligible only within its object's own range.
constexpr uint32_t TARGETBITS_OWN_RANGE = 0x200;

class TargetCandidate : public TargetRecord {
public:
    // Enabled, its instance alive and neither it nor the instance standing
    // for the part hidden from targeting; an enemy while not dying, anything
    // else while it answers query 29.
    bool IsValid() const;

    uint32_t bits = 0;
    uint8_t enabled = 1;
};

struct TargetNode {
    TargetNode* prev;
    TargetNode* next;
    TargetCandidate candidate;
};

// The viewpoint of a category's tests: the viewer's placement, or an
// override.
struct TargetView {
    Instance* viewer;
    Vector overridePosition;
    Vector overrideRotation;  // Euler angles
    uint8_t overrideFlag;

    // A view from the instance (her when none is given), its overrides
    // cleared.
    static void TargetViewAt(TargetView* view, Instance* instance);
    void SetOverride(const Vector& position, const Vector& rotation);
    // The eye: the override, else the viewer's placement (raised by the eye
    // height for her, and looking along her stick while it is deflected when
    // useStick is set).
    void GetEye(bool useStick, Vector* position, Vector* rotation) const;
};

struct TargetList {
    TargetNode* first;
    TargetNode* last;
    uint32_t count;
    const TargetTestSet* set;  // null for the overflow list
    TargetView* view;

    void Append(TargetNode* node);
    void Unlink(TargetNode* node);
    // Best first by the set's ranking (player/targets/target_tests.cpp).
    void Sort();
};

// Category flags.
constexpr uint32_t TARGETCAT_HELD = 0x1;         // the current candidate is not re-picked
constexpr uint32_t TARGETCAT_PICKED = 0x2;       // an automatic pick was made since the last scan
constexpr uint32_t TARGETCAT_VISIBLE = 0x4;      // the last line of sight to the current one passed
constexpr uint32_t TARGETCAT_OUT_OF_SETS = 0x8;  // the current one sits in the overflow list
constexpr uint32_t TARGETCAT_PINNED = 0x80000000u;

class PlayerTargetCategory {
public:
    // Builds the category on a configuration (which may be null); false when
    // its list array cannot be allocated.
    bool Init(uint32_t index, const TargetCategoryConfig* config);
    // Frees every node (their handles go) and the list array.
    void Destroy();

    bool AddCandidate(Instance* instance, uint32_t bits, int32_t part);
    void SetCurrent(TargetNode* node);
    TargetNode* FirstAcceptable();
    TargetCandidate* GetBest();
    void RemoveNode(TargetList* list, TargetNode* node);
    void RemoveInstance(Instance* instance, int32_t part);
    void EnableInstance(bool enable, Instance* instance, int32_t part);
    void SelectCandidate(TargetCandidate* candidate);
    void SetBaseConfig(const TargetCategoryConfig* config);
    void SetActiveConfig(const TargetCategoryConfig* config, bool pin);
    // player/targets/target_tests.cpp.
    bool SwitchByScreenDirection(const Vector& direction, const TargetCategoryConfig* selector);

    uint32_t SetCount() const { return active ? active->setCount : 0; }
    // The list of index i: test-set lists below the set count, the overflow
    // list at it.
    TargetList* ListAt(uint32_t i) { return i < SetCount() ? &lists[i] : &overflow; }
    // The eye line-of-sight tests start from: the viewer (her with
    // configuration flag 31, else the view's, else her) raised by the eye
    // height.
    Vector SightEye() const;
    // The node that holds a record, or null.
    TargetNode* FindNode(const TargetCandidate* candidate);

    uint32_t index;
    uint32_t mask;
    uint32_t flags;
    int32_t count;
    uint32_t capacity;
    Vector targetPoint;
    const TargetCategoryConfig* base;
    const TargetCategoryConfig* active;
    TargetList* lists;
    TargetList overflow;
    TargetView view;
    TargetNode* current;
    PlayerTargetCategory* linked;
    float holdTimer;

    // Moves the nodes of lists the configuration does not have to the
    // overflow list and gives the lists its test sets.
    void Rebuild(const TargetCategoryConfig* config);
    // The current candidate is lost: the aim record lets it go (category 0)
    // and the visible and out-of-sets bits clear.
    void LoseCurrent();
    // An automatic pick unless one was made since the last scan, then held
    // for the time (-1 without limit).
    void Hold(float time);
};

struct PlayerTargets {
    PlayerTargetCategory* categories[kPlayerTargetCategoryCount];
};
// The live player's categories; null while there are none.
extern PlayerTargets* g_playerTargets;
// The serial of the enemy last made category 0's current candidate; -1 none.
extern int32_t g_rememberedTargetSerial;

// The ten categories on the tuning's configurations, then every instance of
// the active list but her registered; all or none: null (with a warning)
// when any allocation fails.
PlayerTargets* PLAYER_CreateTargetLists();
void PLAYER_DestroyTargetLists(PlayerTargets* targets);
void PLAYER_AddInstanceToTargetLists(PlayerTargets* targets, Instance* instance);
void PLAYER_RemoveInstanceFromTargetLists(PlayerTargets* targets, Instance* instance);
void PLAYER_EnableTargetInstance(PlayerTargets* targets, bool enable, Instance* instance, int32_t part);
void PLAYER_ScanTargets(PlayerTargetCategory* category, float frameTime);
void PLAYER_ScanAllTargets(PlayerTargets* targets, float frameTime);

// By category number, on the live categories (nothing, null or false
// without them or for a number outside 0 to 9).
PlayerTargetCategory* PLAYER_GetTargetCategory(int32_t n);
TargetCandidate* PLAYER_GetCategoryBestTarget(int32_t n);
bool PLAYER_IsTargetInCategory(Instance* instance, int32_t n);
TargetCandidate* PLAYER_FindTargetCandidate(Instance* instance, int32_t n);
void PLAYER_HoldCategoryTarget(int32_t n);
void PLAYER_HoldCategoryTargetFor(int32_t n, float time);
void PLAYER_ReleaseCategoryHold(int32_t n);
bool PLAYER_IsCategoryTargetVisible(int32_t n);
bool PLAYER_IsCategoryTargetOutOfSets(int32_t n);
bool PLAYER_GetCategoryTargetPoint(int32_t n, Vector* out);
// Every valid candidate, sets then overflow, in an array cut from the
// message ring (a pointer per node); count 0 and null for an empty category.
void PLAYER_ListCategoryCandidates(int32_t n, int32_t* count, TargetCandidate*** array);
void PLAYER_SelectCategoryTarget(int32_t n, TargetCandidate* candidate);
bool PLAYER_SwitchCategoryTarget(int32_t n, const Vector& direction, const TargetCategoryConfig* selector);
void PLAYER_SetCategoryBaseConfig(int32_t n, const TargetCategoryConfig* config);
void PLAYER_SetCategoryActiveConfig(int32_t n, const TargetCategoryConfig* config, bool pin);
TargetCandidate* PLAYER_PickBestTargetWithLinked(int32_t n, const TargetCategoryConfig* selector, TargetView* view);

// The machine's target messages (0x800200 to 0x800203), each with the
// instance as its data word; nothing without categories.
void PLAYER_HandleTargetMessage(uint32_t code, Instance* instance);
