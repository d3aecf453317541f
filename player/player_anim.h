#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;
struct AnimEntry;
struct AnimSection;
struct BoneMask;
struct Instance;
struct ObjectData;
struct PlayerProxyShape;

// The heroine's animations by tuning index: each costume has its own array
// of animation numbers (the tuning's pointer at 120), so one role can play
// another animation per costume. Section 0 of her animation object plays the
// full body, section 1 the upper body over it; the upper layer fades in and
// out over four frame units.

// An idle variation (36 bytes, in her object's data).
struct IdleVariation {
    Ptr32<AnimEntry> entry;   // 0: none is never chosen
    Ptr32<PlayerProxyShape> shape;  // 4: or null
    float minimumIdle;        // 8
    float maximumIdle;        // 12: 0 or below none
    float minimumGap;         // 16: since the last variation started
    int32_t chance;           // 20: percent
    float playTime;           // 24: before another may follow; the timer of looping entries
    int16_t idleMode;         // 28
    int16_t condition;        // 30
    int16_t nextBlend;        // 32: blend of the next variation; -1 the entry's own
    int16_t outfitMask;       // 34: bit 0x8000 >> outfit
};
static_assert(sizeof(IdleVariation) == 36);

// A frame window: an animation number and a circular range of frames.
struct FrameWindow {
    uint16_t animation;
    uint16_t first;
    uint16_t last;
};
static_assert(sizeof(FrameWindow) == 6);

// The highest tuning index her animation code plays: every costume array
// covers it.
constexpr int32_t kPlayerTuningAnimCount = 261;
constexpr int32_t kPlayerCostumeCount = 10;
constexpr float kUpperBlendLength = 4.0f;

// What her record keeps of her layers and idles.
struct PlayerAnimLayers {
    int32_t fullBodyIndex = -1;  // the last tuning index played on layer 0
    int32_t upperIndex = -1;
    int32_t upperForeign = -1;
    const ObjectData* upperObject = nullptr;
    float upperBlendLeft = 0.0f;
    float upperBlendLength = kUpperBlendLength;
    uint8_t upperActive = 0;
    float upperMaskTimer = 0.0f;
    float rootDrive = 0.0f;
    float idleClock = 0.0f;
    float idleStart = 0.0f;
    const IdleVariation* idleCurrent = nullptr;
    const IdleVariation* idleCurrentCopy = nullptr;
    int32_t idleMode = 0;
    int32_t outfit = 0;
    float idleTimer = 0.0f;  // the player timer a looping variation sets
    // Her object's: the tuning index and entry last played on layer 0.
    int32_t objectTuningIndex = -1;
    const AnimEntry* lastEntry = nullptr;
};

// Control-flag bits of the upper mask.
constexpr uint32_t kControlUpperMaskWanted = 0x100;
constexpr uint32_t kControlUpperMaskFading = 0x200;

int32_t PLAYER_GetAnimNumber(const Instance* instance, int32_t tuningIndex);
int32_t PLAYER_GetUpperAnimNumber(const Instance* instance);
int32_t PLAYER_GetLayerAnimIndex(int32_t layer);
void PLAYER_PlayAnim(Instance* instance, int32_t tuningIndex, int32_t start, int32_t blend, int32_t mode,
                     int32_t layer, int32_t mirror);
void PLAYER_PlayObjectAnim(Instance* instance, int32_t number, const Instance* other, int32_t layer, int32_t blend,
                           int32_t mirror);
void PLAYER_PlayEntryOnLayer(Instance* instance, const AnimEntry* entry, int32_t a, int32_t b, int32_t c, int32_t d,
                             int32_t layer, int32_t mirror);
void PLAYER_PlayAnimOnLayer(Instance* instance, const AnimEntry* entry, const ObjectData* object, int32_t layer,
                            int32_t mirror);
void PLAYER_SetUpperLayerActive(bool on);
void PLAYER_UpdateUpperLayerWeight();
void PLAYER_SetBlendCurve(Instance* instance, bool on);
void PLAYER_UpdateUpperMask(Instance* instance);
void PLAYER_ResumeUpperMask(Instance* instance);
float PLAYER_UpdateRootDrive(Instance* instance);
void PLAYER_EndUpperBodyAnim(Instance* instance);
bool PLAYER_FindRangeEntry(const Ptr32<FrameWindow>* table, int32_t animation, int32_t frame);
const FrameWindow* PLAYER_FindFrameWindow(const Ptr32<FrameWindow>* table, int32_t animation, int32_t frame);
bool PLAYER_InHalfOpenRange(float x, float low, float high);
void PLAYER_UpdateIdleVariation(Instance* instance);
bool PLAYER_CanStartIdleVariation(const IdleVariation* record);
void PLAYER_StartIdleVariation(Instance* instance, const IdleVariation* record);
void PLAYER_StartDefaultIdle(Instance* instance);

// Her animation object's two layers, null when missing.
AnimSection* PLAYER_BaseSection(const Instance* instance);
AnimSection* PLAYER_UpperSection(const Instance* instance);
// The upper-body section's animation was played once to its end and holds.
bool PLAYER_UpperAnimEnded(const Instance* instance);
// Whether the section plays an animation that will end: none, a held pose,
// a loop or one that has already ended (held on its last tick) never sends
// the end a state may wait for.
bool PLAYER_PlaysToAnEnd(const AnimSection* section);

// Checks the animation records of her data block as it loads: the costume
// table (costume arrays covering every tuning index she plays), the idle
// records and the default one, the frame-window tables and the object-event
// table (entries of at least two words). A fault ends the load with the
// loader's message naming the object.
void PLAYER_CheckAnimData(const SectionBounds& bounds, const uint8_t* block, const ObjectData* object);
