/*
 * Keeps the table of texture slots and the map from texture ids to slots. A slot is reserved by
 * GFX_AllocTextureSlot, given a texture by GFX_CreateSlotTexture, filled by an update or by
 * partial writes, and emptied by GFX_FreeTextureSlot. Reference counts are plain counters:
 * reaching 0 frees nothing here, the caller does that. Dropping a slot's texture also forgets the
 * current mode word if it names that slot. Loaded objects and units have their texture words
 * rewritten from ids to slots, so the ids must be in the map by then.
 */
#include "render/port/texture_slots.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/trace/call_record.h"
#include "fx/object_effects.h"
#include "platform/host/gfx_device.h"
#include "render/port/terrain_draw.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_texture.h"
#include "render/pc/pc_texture.h"
#include "render/pc/render_device.h"
#include "render/port/model_draw.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"

namespace {

// Slot 0 and the port's own slots are taken from the start: a texture loaded
// before the port starts never lands in them.
constexpr uint8_t kReservedFlags[5] = {0x13, 0x03, 0x13, 0x13, 0x13};

// Built as a constant, so the table already holds its reserved slots before any start-up code
// runs. The five entries from slot 1275 on carry SLOT_IN_USE and SLOT_PERMANENT: the allocator
// passes them over and GFX_FreeAllTextureSlots leaves them alone.
constexpr std::array<TextureSlot, kTextureSlotCount> InitialSlots() {
    std::array<TextureSlot, kTextureSlotCount> slots{};
    slots[0].flags = SLOT_IN_USE;
    for (int32_t i = 0; i < 5; ++i) slots[kFirstReservedSlot + i].flags = kReservedFlags[i];
    return slots;
}

constexpr std::array<uint16_t, kTextureIdCount> InitialMap() {
    std::array<uint16_t, kTextureIdCount> map{};
    // An entry of 0 would name slot 0, a real slot, so unmapped ids need a value outside the
    // table.
    for (uint16_t& entry : map) entry = kTextureIdUnmapped;
    return map;
}

}  // namespace

std::array<TextureSlot, kTextureSlotCount> g_textureSlots = InitialSlots();
std::array<uint16_t, kTextureIdCount> g_textureIdMap = InitialMap();

namespace {

bool s_slotsInitialised;
bool s_slotsActive;
int32_t s_currentModeWord = -1;

// Slot 0: 8 by 8 white, four levels.
constexpr uint32_t kWhiteSize = 8;
constexpr uint32_t kWhiteLevelsMinusOne = 3;
// The renderer's textures may be sampled with any filter the device has.
constexpr uint32_t kSlotFilterLevel = 18;
constexpr uint32_t kSlotMarker = 0xDDDDDDDD;

bool IsPowerOfTwo(int32_t value) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8. The
    // first test keeps 0 out, which would pass the second.
    return value > 0 && (value & (value - 1)) == 0;
}

void ForgetModeWordOf(int32_t slot) {
    // The low 11 bits of a mode word are its slot: 0x12805 names slot 5.
    if (s_currentModeWord != -1 && (s_currentModeWord & 0x7FF) == slot) s_currentModeWord = -1;
}

// The wrapper owns the device texture and goes at the end of the frame; a
// device texture installed without one belongs to whoever installed it.
void DropTexture(TextureSlot& s) {
    if (s.texture) s.texture->Release();
    s.texture = nullptr;
    s.deviceTexture = nullptr;
}

// Gives a slot without a texture the size of slot 0 and clears its other flags. The texture
// pointers and the reference count are not touched, so a texture has to be dropped beforehand.
void ReserveAsFresh(TextureSlot& s) {
    s.flags = SLOT_IN_USE;
    s.width = g_textureSlots[0].width;
    s.height = g_textureSlots[0].height;
    s.levelsMinusOne = g_textureSlots[0].levelsMinusOne;
    s.formatFlags = 0;
}

void MakeWhiteSlot() {
    TextureSlot& white = g_textureSlots[0];
    white.flags |= SLOT_IN_USE;
    GFX_CreateSlotTexture(0, kWhiteSize, kWhiteSize, HOST_FMT_A8R8G8B8, kWhiteLevelsMinusOne, 0, false);
    if (!white.deviceTexture) return;
    // Filling the texture's total size with 0xFF makes every level opaque white, not just the
    // first.
    std::vector<uint8_t> texels(white.deviceTexture->TotalSize(), 0xFF);
    white.deviceTexture->WriteTexels(texels.data(), 0, uint32_t(texels.size()));
}

// Spreads a 7-bit channel over 0 to 255.
uint32_t Spread(uint32_t byte) {
    // Bit 0 belongs to the run length and is shifted out. 0xFF gives 127 and so 255; 0x80 gives
    // 64, and 64 * 255 / 127 is 128.
    return (byte >> 1) * 255 / 127;
}

// Decoders: they stop when the output is full or the input ends.
void DecodeRunLength(const uint8_t* in, uint32_t length, uint32_t* out, uint32_t capacity) {
    // The words A, marker, B, 3 decode to A B B B. A texel that equals the marker can be expressed
    // only as a run of it. Words are copied out with memcpy, since the bytes need not be aligned.
    const uint32_t words = length / 4;
    uint32_t written = 0;
    for (uint32_t i = 0; i < words && written < capacity;) {
        uint32_t word;
        memcpy(&word, in + 4 * size_t(i++), 4);
        if (word != kTexelRunMarker) {
            out[written++] = word;
            continue;
        }
        // A marker needs a value and a count behind it. If the input ends sooner, decoding stops
        // and the remaining output keeps what the caller put there, which is 0.
        if (i + 2 > words) break;
        uint32_t value, count;
        memcpy(&value, in + 4 * size_t(i), 4);
        memcpy(&count, in + 4 * size_t(i + 1), 4);
        i += 2;
        // The count comes from the data and may be huge; comparing it with the room left, instead
        // of adding it to written, avoids an overflow.
        const uint32_t n = std::min(count, capacity - written);
        std::fill(out + written, out + written + n, value);
        written += n;
    }
}

void DecodeSpread(const uint8_t* in, uint32_t length, uint32_t* out, uint32_t capacity) {
    const uint32_t words = length / 4;
    uint32_t written = 0;
    for (uint32_t i = 0; i < words && written < capacity; ++i) {
        const uint8_t* b = in + 4 * size_t(i);
        // Byte 3 lands in the top channel and byte 0 in the lowest. The bytes 00 81 80 FF, from
        // b[0] to b[3], give the texel 0xFF808000.
        const uint32_t texel = Spread(b[3]) << 24 | Spread(b[2]) << 16 | Spread(b[1]) << 8 | Spread(b[0]);
        // The low bits form a number from 0 to 15, and the 1 added makes each word yield 1 to 16
        // texels. The same bytes 00 81 80 FF have low bits 0, 1, 0 and 1, so the run is 8 + 2 + 1
        // = 11.
        const uint32_t run = (b[3] & 1) * 8 + (b[2] & 1) * 4 + (b[1] & 1) * 2 + (b[0] & 1) + 1;
        const uint32_t n = std::min(run, capacity - written);
        std::fill(out + written, out + written + n, texel);
        written += n;
    }
}

}  // namespace

int32_t GFX_GetCurrentModeWord() {
    return s_currentModeWord;
}

void GFX_SetCurrentModeWord(int32_t word) {
    s_currentModeWord = word;
}

// --- The table ---------------------------------------------------------------------------

int32_t GFX_InitTextureSlots() {
    TRACE_NoteCall("GFX_InitTextureSlots");
    // The table is cleared once per process; a later start keeps its slots. Slot 0 loses its
    // in-use flag here too and gets it back from MakeWhiteSlot below.
    if (!s_slotsInitialised) {
        for (TextureSlot& s : g_textureSlots) {
            s.flags = 0;
            s.deviceTexture = nullptr;
            s.texture = nullptr;
        }
        // The loop above wiped the reserved flags along with the others, so they are set again.
        for (int32_t i = 0; i < 5; ++i) g_textureSlots[kFirstReservedSlot + i].flags = kReservedFlags[i];
        s_slotsInitialised = true;
    }
    // A restarted port after everything was freed draws with a white slot 0
    // again, not with nothing.
    if (!g_textureSlots[0].deviceTexture) MakeWhiteSlot();
    s_currentModeWord = -1;
    s_slotsActive = true;
    return 1;
}

int32_t GFX_ShutdownTextureSlots(bool freeAll) {
    // A second shutdown does nothing. Without freeAll the textures stay for the next start.
    if (s_slotsActive) {
        if (freeAll) GFX_FreeAllTextureSlots();
        s_slotsActive = false;
    }
    return 1;
}

void GFX_FreeAllTextureSlots() {
    for (int32_t i = 0; i < kTextureSlotCount; ++i) {
        TextureSlot& s = g_textureSlots[i];
        // Slot 0 is in use but not permanent, so it is emptied as well, and GFX_InitTextureSlots
        // makes its texture again. Reference counts and the id map are left as they are.
        if (!(s.flags & SLOT_IN_USE) || (s.flags & SLOT_PERMANENT)) continue;
        DropTexture(s);
        s.flags = 0;
        ForgetModeWordOf(i);
    }
}

int32_t GFX_AllocTextureSlot() {
    for (int32_t i = 0; i < kTextureSlotCount; ++i) {
        TextureSlot& s = g_textureSlots[i];
        if (s.flags & SLOT_IN_USE) continue;
        ReserveAsFresh(s);
        // The caller adds its own reference; until then the in-use flag alone keeps the slot from
        // being handed out again.
        s.refCount = 0;
        return i;
    }
    PC_FatalError("Out of texture slots!\n");
}

void GFX_CreateSlotTexture(int32_t slot, uint32_t width, uint32_t height, uint32_t format, uint32_t levelsMinusOne,
                           uint32_t formatFlags, bool dynamic) {
    if (!GFX_IsSlotNumber(slot)) return;
    TextureSlot& s = g_textureSlots[slot];
    // A previous texture must go before its pointers are overwritten. The reference count and the
    // in-use flag are not changed, so the slot has to be reserved already.
    DropTexture(s);
    ForgetModeWordOf(slot);
    s.width = int32_t(width);
    s.height = int32_t(height);
    s.levelsMinusOne = uint8_t(levelsMinusOne);
    s.formatFlags = formatFlags;
    // The flag is set or cleared each time, because the slot's flags outlast its texture.
    if (!IsPowerOfTwo(s.width) || !IsPowerOfTwo(s.height))
        s.flags |= SLOT_NOT_POW2;
    else
        s.flags &= ~SLOT_NOT_POW2;
    // The device texture takes the number of levels, so 3 becomes 4.
    s.deviceTexture = new PCDeviceTexture(width, height, format, levelsMinusOne + 1,
                                          dynamic ? TEXKIND_DYNAMIC : TEXKIND_STATIC, kSlotFilterLevel);
    // From here on the wrapper owns the device texture, and releasing the wrapper is what disposes
    // of both.
    s.texture = new PCTexture(s.deviceTexture, g_pcRenderDevice, uint16_t(formatFlags));
}

void GFX_UpdateSlotTexture(int32_t slot, const void* texels, uint32_t length, uint32_t width, uint32_t height) {
    // The texels may be null when a section brought none, since an empty vector may have no
    // storage; the texture then stays unwritten.
    if (!GFX_IsSlotNumber(slot) || !g_textureSlots[slot].deviceTexture || !texels) return;
    TextureSlot& s = g_textureSlots[slot];
    const uint32_t size = s.deviceTexture->TotalSize();
    if (s.formatFlags & (kTexelsRunLength | kTexelsSpread7)) {
        const uint32_t capacity = width * height;
        // Zero-filled, so texels that the encoded input never reaches have a defined value.
        std::vector<uint32_t> decoded(capacity, 0);
        const uint8_t* in = static_cast<const uint8_t*>(texels);
        // Run-length wins when both flags are set.
        if (s.formatFlags & kTexelsRunLength)
            DecodeRunLength(in, length, decoded.data(), capacity);
        else
            DecodeSpread(in, length, decoded.data(), capacity);
        // Decoded texels are 4 bytes each, so 8 by 8 gives up to 256 bytes. The smaller of the two
        // sizes keeps the copy within both the buffer and the texture.
        s.deviceTexture->WriteTexels(decoded.data(), 0, std::min(size, capacity * 4));
    } else {
        s.deviceTexture->WriteTexels(texels, 0, std::min(size, length));
    }
}

void GFX_WriteSlotTexels(int32_t slot, uint32_t offset, const void* data, uint32_t length) {
    if (!GFX_IsSlotNumber(slot) || !g_textureSlots[slot].deviceTexture) return;
    const uint32_t size = g_textureSlots[slot].deviceTexture->TotalSize();
    // Ruling out offsets past the end first keeps size - offset from wrapping. With a size of 340,
    // a write of 64 bytes at 320 is cut to 20.
    if (offset >= size) return;
    g_textureSlots[slot].deviceTexture->WriteTexels(data, offset, std::min(length, size - offset));
}

// With keepReserved the number stays taken for whoever holds it; otherwise the next allocation may
// hand it out. The reference count is left alone in both cases, which
// TextureSectionResolver::Reuse relies on.
void GFX_FreeTextureSlot(int32_t slot, bool keepReserved) {
    if (!GFX_IsSlotNumber(slot)) return;
    TextureSlot& s = g_textureSlots[slot];
    DropTexture(s);
    s.flags = 0;
    ForgetModeWordOf(slot);
    if (keepReserved) ReserveAsFresh(s);
}

uint32_t GFX_GetSlotRefCount(int32_t slot) {
    return GFX_IsSlotNumber(slot) ? g_textureSlots[slot].refCount : 0;
}

uint32_t GFX_AddSlotRef(int32_t slot) {
    return GFX_IsSlotNumber(slot) ? ++g_textureSlots[slot].refCount : 0;
}

uint32_t GFX_ReleaseSlotRef(int32_t slot) {
    if (!GFX_IsSlotNumber(slot)) return 0;
    uint32_t& count = g_textureSlots[slot].refCount;
    // A count of 0 stays 0 instead of wrapping. The result is then the same as for the last
    // reference, and the same as for a number outside the table, so callers that must tell these
    // apart check the count first.
    if (count) --count;
    return count;
}

void GFX_ClearSlotMark(int32_t slot) {
    if (GFX_IsSlotNumber(slot)) g_textureSlots[slot].flags &= ~SLOT_MARK;
}

void GFX_SetSlotDeviceTexture(int32_t slot, PCDeviceTexture* texture) {
    // Sets the pointer alone: no wrapper is made, and neither the previous device texture nor an
    // existing wrapper is released.
    if (GFX_IsSlotNumber(slot)) g_textureSlots[slot].deviceTexture = texture;
}

PCTexture* GFX_GetSlotTexture(uint32_t modeWord) {
    // The slot bits reach 2047; past the table slot 0's texture is bound, as
    // when a mode word is applied.
    const uint32_t slot = modeWord & 0x7FF;
    return g_textureSlots[GFX_IsSlotNumber(slot) ? slot : 0].texture;
}

uint32_t* GFX_GetSlotTextureInfo(uint32_t* out, int32_t slot) {
    const PCDeviceTexture* texture = GFX_IsSlotNumber(slot) ? g_textureSlots[slot].deviceTexture : nullptr;
    out[0] = texture ? texture->GetFormat() : 0;
    out[1] = texture ? texture->GetWidth() : 0;
    out[2] = texture ? texture->GetHeight() : 0;
    return out;
}

bool GFX_LockSlotTexture(int32_t slot, void** bits, uint32_t* pitch) {
    PCDeviceTexture* texture = GFX_IsSlotNumber(slot) ? g_textureSlots[slot].deviceTexture : nullptr;
    void* locked = texture ? texture->Lock() : nullptr;
    // The outputs are written only on success. Each successful lock needs a GFX_UnlockSlotTexture.
    if (!locked) return false;
    *bits = locked;
    *pitch = texture->GetLockPitch();
    return true;
}

bool GFX_UnlockSlotTexture(int32_t slot) {
    // Forgotten before the slot is checked, so even a failed unlock leaves no current mode word.
    s_currentModeWord = -1;
    PCDeviceTexture* texture = GFX_IsSlotNumber(slot) ? g_textureSlots[slot].deviceTexture : nullptr;
    if (!texture) return false;
    texture->Unlock();
    return true;
}

// Only slot numbers of the table: a negative value is no slot.
bool GFX_IsValidTextureId(int32_t value) {
    if (!GFX_IsSlotNumber(value) || uint32_t(value) == kSlotMarker) return false;
    // A slot that holds a texture but has no reference is not valid by this test.
    return g_textureSlots[value & 0x7FF].refCount > 0;
}

int32_t GFX_CountSlotsInUse() {
    int32_t count = 0;
    for (const TextureSlot& s : g_textureSlots) count += (s.flags & SLOT_IN_USE) ? 1 : 0;
    return count;
}

// --- Texture ids -------------------------------------------------------------------------

int32_t GFX_ResetTextureIdMap() {
    // Affects later lookups only; slots, references and words already remapped keep their values.
    std::fill(std::begin(g_textureIdMap), std::end(g_textureIdMap), kTextureIdUnmapped);
    return -1;
}

uint32_t GFX_MapTextureId(uint32_t id) {
    // The range test must come before the map is read. Unknown ids turn into slot 0, so what uses
    // them is drawn white.
    if (id == 0 || id >= kTextureIdCount || g_textureIdMap[id] == kTextureIdUnmapped) return 0;
    return g_textureIdMap[id];
}

uint32_t GFX_RemapTextureWord(uint32_t word) {
    // With id 0x123 in slot 7, the word 0x40006123 becomes 0x40006007. A slot number fits in the
    // 13 bits it replaces.
    return GFX_MapTextureId(word & 0x1FFF) | (word & 0xFFFFE000u);
}

namespace {

// Each word once, however many lists reach it.
void RemapWords(std::vector<uint32_t*>* words) {
    // Remapping is not repeatable: a second pass would take the slot number for an id and look it
    // up again. Sorting brings equal pointers together, which std::unique needs to drop the
    // duplicates.
    std::sort(words->begin(), words->end());
    words->erase(std::unique(words->begin(), words->end()), words->end());
    for (uint32_t* word : *words) *word = GFX_RemapTextureWord(*word);
}

}  // namespace

void GFX_RemapObjectTextureIds(ObjectData* object) {
    // The words are gathered first and rewritten afterwards, because several lists may lead to the
    // same one. No flag marks a finished object, so this must run once per loaded object.
    std::vector<uint32_t*> words;
    const auto keep = [&words](uint32_t* word) { words.push_back(word); };
    for (int32_t m = 0; object->models && m < object->modelCount; ++m) {
        ObjectModel* model = object->models[m];
        if (!model) continue;
        TEXWORDS_VisitGrouped(model->textureGroups.Get(), keep);
        TEXWORDS_VisitModelNodes(model->textureNodes.Get(), keep);
        MODEL_CollectTextureWords(model, &words);
        // The animated texture list effects pick frames from.
        if (ModelTextureList* list = model->animatedTextures.Get())
            for (int32_t i = 0; i < list->count; ++i) words.push_back(&list->Words()[i]);
    }
    RemapWords(&words);
    FX_FixupObjectEffectData(object);
    OBJECT_RegisterNamedObject(object);
}

void GFX_RemapUnitTextureIds(StreamUnit* unit) {
    // The flag guards against a second remap of the same words. An id that has no slot at this
    // point becomes slot 0 for good, so the unit's textures must have their slots before this
    // call.
    if (unit->flags & UNITFLAG_READY) return;
    unit->flags |= UNITFLAG_READY;
    UnitGeometry* geometry = unit->data ? unit->data->geometry.Get() : nullptr;
    if (geometry) {
        std::vector<uint32_t*> words;
        const auto keep = [&words](uint32_t* word) { words.push_back(word); };
        for (int32_t g = 0; geometry->groups && g < geometry->groupCount; ++g)
            TEXWORDS_VisitGroupList(geometry->groups[g].textureList.Get(), keep);
        TEXWORDS_VisitGrouped(geometry->textureGroups.Get(), keep);
        TEXWORDS_VisitTerrainRecords(geometry->textureRecords.Get(), geometry->textureRecordCount, keep);
        TERRAIN_CollectTextureWords(geometry, &words);
        RemapWords(&words);
    }
    char line[160];
    // Written for units without geometry too; an overlong name is cut to the buffer.
    snprintf(line, sizeof line, "Unit textures: %s, %d texture slots in use\n", unit->name, GFX_CountSlotsInUse());
    HOST_DebugOutput(line);
}
