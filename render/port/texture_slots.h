#pragma once
#include <array>
#include <cstdint>

class PCDeviceTexture;
class PCTexture;
struct ObjectData;
struct StreamUnit;

// The port's texture slots: every texture the port draws with is a slot
// number 0 to 1279 (the low 11 bits of a mode word). Slot 0 is an 8 by 8
// white texture (texture 0 draws untextured); slots 1275 to 1279 are kept
// for the port's own textures. Loaded data names textures by 13-bit ids,
// which the id map turns into the slots that hold them.

constexpr int32_t kTextureSlotCount = 1280;
constexpr uint32_t kTextureIdCount = 8192;
constexpr uint16_t kTextureIdUnmapped = 0xFFFF;
constexpr int32_t kFirstReservedSlot = 1275;

enum TextureSlotFlag : uint8_t {
    SLOT_IN_USE = 0x01,
    SLOT_PERMANENT = 0x02,  // survives GFX_FreeAllTextureSlots
    SLOT_MARK = 0x08,
    SLOT_NOT_POW2 = 0x10,  // width or height is not a power of two
};

// Texel encodings of a slot's format flags, bit 4 tested first.
constexpr uint32_t kTexelsRunLength = 0x10;  // words, with runs behind a marker word
constexpr uint32_t kTexelsSpread7 = 0x08;    // 7-bit channels, run lengths spread over bit 0 of each byte
constexpr uint32_t kTexelRunMarker = 0x50FF00FE;

struct TextureSlot {
    int32_t width, height;
    uint8_t flags;
    uint8_t levelsMinusOne;
    // Loaded sections naming the slot's texture; counts on past 255.
    uint32_t refCount;
    PCDeviceTexture* deviceTexture;  // null: no texture
    PCTexture* texture;              // the wrapper the renderer binds
    uint32_t formatFlags;            // the header's flags: wrap bits 0 and 1, encodings 3 and 4
};

extern std::array<TextureSlot, kTextureSlotCount> g_textureSlots;
extern std::array<uint16_t, kTextureIdCount> g_textureIdMap;

// The one guard for slot numbers that arrive from data or callers: 0 to 1279.
inline bool GFX_IsSlotNumber(int64_t slot) {
    return slot >= 0 && slot < kTextureSlotCount;
}

// The mode word last applied to the device; -1 when none is known. Removing
// or replacing the texture of the slot it names forgets it.
int32_t GFX_GetCurrentModeWord();
void GFX_SetCurrentModeWord(int32_t word);

// Prepares the table on the first call (slot 0 white, the reserved slots)
// and makes slot 0's texture again whenever it has none; every call marks
// the slots active. Returns 1.
int32_t GFX_InitTextureSlots();
int32_t GFX_ShutdownTextureSlots(bool freeAll);
// Frees every slot in use that is not permanent.
void GFX_FreeAllTextureSlots();
// The lowest free slot, reserved without a texture; none free is fatal.
int32_t GFX_AllocTextureSlot();
void GFX_CreateSlotTexture(int32_t slot, uint32_t width, uint32_t height, uint32_t format, uint32_t levelsMinusOne,
                           uint32_t formatFlags, bool dynamic);
// Decodes length bytes of texels as the slot's format flags say and writes
// them over the texture's levels from the start; encoded texels fill width
// by height texels, the rest stays 0.
void GFX_UpdateSlotTexture(int32_t slot, const void* texels, uint32_t length, uint32_t width, uint32_t height);
// length bytes of the texel layout at offset; bytes past the levels are cut.
void GFX_WriteSlotTexels(int32_t slot, uint32_t offset, const void* data, uint32_t length);
void GFX_FreeTextureSlot(int32_t slot, bool keepReserved);
uint32_t GFX_GetSlotRefCount(int32_t slot);
uint32_t GFX_AddSlotRef(int32_t slot);
uint32_t GFX_ReleaseSlotRef(int32_t slot);
void GFX_ClearSlotMark(int32_t slot);
void GFX_SetSlotDeviceTexture(int32_t slot, PCDeviceTexture* texture);
// The wrapper of slot (mode word & 0x7FF); slot 0's past the table.
PCTexture* GFX_GetSlotTexture(uint32_t modeWord);
// {format, width, height} of the slot's device texture (zero without one).
uint32_t* GFX_GetSlotTextureInfo(uint32_t* out, int32_t slot);
bool GFX_LockSlotTexture(int32_t slot, void** bits, uint32_t* pitch);
bool GFX_UnlockSlotTexture(int32_t slot);
// Slot numbers 0 to 1279 whose texture has references; 0xDDDDDDDD never.
bool GFX_IsValidTextureId(int32_t value);
int32_t GFX_ResetTextureIdMap();
// The slot of a texture id: 0 for id 0, for ids past the map and for ids no
// slot holds.
uint32_t GFX_MapTextureId(uint32_t id);
// A texture word: its low 13 bits (an id) become the slot; the rest stays.
uint32_t GFX_RemapTextureWord(uint32_t word);

// The texture words of a loaded object's models, then its effect data; the
// object is offered to the named objects.
void GFX_RemapObjectTextureIds(ObjectData* object);
// Marks the unit ready and remaps the texture words of its geometry, once.
void GFX_RemapUnitTextureIds(StreamUnit* unit);

// Slots in use (slot 0 and the reserved ones included).
int32_t GFX_CountSlotsInUse();
