/*
 * Prepares the effect data of an object as it loads and turns its block 0 rows into running
 * emitters. The load steps go in order: the check measures the data by its row counts, the layout
 * stores the block offsets, and the fix-up replaces texture ids with slots. At run time a start
 * request goes to StartRow, which picks host and texture object, allocates an emitter, fills it
 * from the row's bytes and calls itself for a chained row. Rows stay shared between starts, and
 * emitters keep pointers into their lists, so the data must outlive them. The one piece of state
 * kept here is the effect target that homing rows may ask for.
 */
#include "fx/object_effects.h"

#include <algorithm>
#include <cstdio>

#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "fx/effect_primitives.h"
#include "fx/kinds/emitter.h"
#include "fx/record_update.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "render/port/mode_word.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Keeps the low 13 bits of a texture word, so 0xE005 is looked up as 5.
constexpr uint32_t kTextureIdMask = 0x1FFF;
// Chained rows start one another; a chain longer than the four keys' worth
// of emitters is cut there (a row chaining itself would never end).
constexpr int32_t kMaxChain = 8;

// A list a row points at: a word whose low byte counts the ids behind it.
struct RowList {
    // Points into the object's data just behind the count word; nothing is copied.
    const uint32_t* ids;
    int32_t count;
};

// A null pointer gives null ids, while a list with count 0 still gives non-null ids. StartRow
// relies on the difference: an empty list still overrides the row's other texture sources.
RowList ReadRowList(const uint8_t* row, uint32_t offset) {
    const Ptr32<const uint32_t> p = FX_RowField<Ptr32<const uint32_t>>(row, offset);
    if (!p) return {nullptr, 0};
    return {p.Get() + 1, int32_t(*p.Get() & 0xFF)};
}

// Covers the same words ReadRowList hands out: a head of 0x0103 has low byte 3, so four words are
// checked. The head itself is checked first because the length is read from it.
void CheckRowList(const SectionBounds& b, const uint8_t* row, uint32_t offset, const char* field) {
    const Ptr32<const uint32_t> p = FX_RowField<Ptr32<const uint32_t>>(row, offset);
    if (!p) return;
    const uint32_t* head = b.Array(p.Get(), 1, field);
    b.Array(head + 1, int64_t(*head & 0xFF), field);
}

// A list of a count word and that many words.
void CheckCountedList(const SectionBounds& b, const uint8_t* row, uint32_t offset, const char* field) {
    const Ptr32<const uint32_t> p = FX_RowField<Ptr32<const uint32_t>>(row, offset);
    if (!p) return;
    const uint32_t* head = b.Array(p.Get(), 1, field);
    // Here the whole word is the count, not its low byte as in CheckRowList, so it needs a limit
    // of its own.
    if (*head > 0xFFFFu) b.Fail(field, "is longer than 65535 entries");
    b.Array(head + 1, int64_t(*head), field);
}

// Masks a texture id and maps it to its slot; 0 stays 0.
void FixTexture(uint8_t* at) {
    // Copied as bytes, so the word needs no particular alignment within its row.
    uint32_t word;
    std::memcpy(&word, at, 4);
    if (word == 0) return;
    // The slot overwrites the id, so a second pass over the same word would map a slot as if it
    // were an id.
    word = GFX_MapTextureId(word & kTextureIdMask);
    std::memcpy(at, &word, 4);
}

// Offset from the start of the data to the frame lists behind the eleven blocks. It uses the row
// counts alone, so it works before blockOffsets is filled, and it gives the value the layout later
// stores in blockOffsets[11].
uint32_t BlocksEnd(const ObjectEffectData* d) {
    uint32_t at = kEffectHeaderSize;
    for (int32_t b = 0; b < 11; ++b) at += uint32_t(d->rowCounts[b]) * kEffectRowSizes[b];
    return at;
}

Instance* FirstAttached(Instance* instance) {
    return instance ? instance->firstChild : nullptr;
}

// Zero keeps the instance, a negative choice takes the parent, 2 asks the instance by query, and
// other positive values take the first child. Lite instances keep themselves whatever the choice.
// The result can be null, on which StartRow gives up.
Instance* ChooseHost(Instance* instance, int8_t choice) {
    if (choice == 0 || (instance->flags & INSTANCE_FLAG_LITE)) return instance;
    if (choice & 0x80) return instance->parent;
    if (choice == 2) return MSG_Query<kQueryEffectSource>(instance);
    return FirstAttached(instance);
}

// Set and read through the INSTANCE_Ref calls rather than held as a bare pointer.
InstanceRef s_effectTarget{};

// The homing target of a selector.
Instance* ChooseTarget(Instance* instance, int32_t selector, int16_t introId) {
    Instance* player = g_gameTracker.playerInstance.Get();
    switch (selector) {
        case 2:
            return player;
        case 6:
            return instance;
        case 9:
            return FX_GetEffectTarget();
        case 3:
            // The lookups by name return their result as it is; unlike the default case they do
            // not fall back to the player.
            return INSTANCE_FindByName("svexar");
        case 4:
            return INSTANCE_FindByName("chekpost");
        case 5:
            return INSTANCE_FindByName("poi_save");
        case 7:
            return INSTANCE_FindByName("mvexar");
        case 8:
            return INSTANCE_FindByName("mvexarb");
        default:
            break;
    }
    // Selectors without a case go by intro id: ordinary instances first, then lite ones, and the
    // player when neither has the id.
    if (Instance* found = INSTANCE_FindByIntroId(introId)) return found;
    if (Instance* lite = LITE_FindByIntroId(introId)) return lite;
    return player;
}

// From 1 to 1000 all three axes are fixed, and 0 or less fixes none. Above 1000 the last three
// decimal digits stand for X, Y and Z, an odd digit fixing its axis: 1101 fixes X and Z but not Y.
uint32_t FixedAxes(int16_t v) {
    if (v >= 1 && v <= 1000) return EMITB_FIXED_X | EMITB_FIXED_Y | EMITB_FIXED_Z;
    if (v <= 1000) return 0;
    uint32_t bits = 0;
    if ((v % 10) & 1) bits |= EMITB_FIXED_Z;
    if ((v / 10 % 10) & 1) bits |= EMITB_FIXED_Y;
    if ((v / 100 % 10) & 1) bits |= EMITB_FIXED_X;
    return bits;
}

// A model's animated texture list, null when it has none or an empty one;
// a missing model is fatal. `name` is the object's name for messages.
const ModelTextureList* ModelTextures(const ObjectData* object, int32_t model, const char** name) {
    *name = object && object->name ? object->name.Get() : "?";
    const ObjectModel* m = OBJECT_GetModel(object, model);
    if (!m) PC_FatalError("object %s does not have model %d for use in an effect.\n", *name, model);
    const ModelTextureList* list = m->animatedTextures.Get();
    // An empty list counts as none, so callers have a single null test to make.
    return list && list->count > 0 ? list : nullptr;
}

// A model's frame list from `frame` on, at most `wanted` entries long and
// never past its end; null without one.
const uint32_t* ModelFrames(const ObjectData* object, int32_t model, int32_t frame, int32_t wanted, int32_t* count) {
    // This call has already rejected a frame outside the list, so the subtraction below leaves at
    // least 1. With 6 entries, frame 4 and 255 wanted, the count is 2.
    const uint32_t* entries = FX_GetModelTextureList(object, model, frame);
    *count = 0;
    if (!entries) return nullptr;
    const char* name;
    *count = std::min(wanted, ModelTextures(object, model, &name)->count - frame);
    return entries;
}

// Row bits that each set one emitter flag: any of `mask` at row byte
// `offset` sets `bit` in flagsA or flagsB.
struct RowBit {
    uint16_t offset;
    // May hold several bits, any one of which is enough: 0x10 in byte 198 meets mask 0x38 and sets
    // EMITA_SPAWN_A.
    uint8_t mask;
    bool toFlagsA;
    uint32_t bit;
};
// Holds the flags that follow from row bits alone. Those that also bring field values with them
// are set in StartRow.
constexpr RowBit kRowBits[] = {
    {2, 0x02, false, EMITB_IGNORE_HOST_FADE},   {2, 0x04, false, EMITB_UNDRAWN_HOST},
    {2, 0x10, false, EMITB_DIE_IN_WATER},       {2, 0x40, true, EMITA_LASTING},
    {2, 0x80, true, EMITA_WATER_SURFACE},       {94, 0x04, false, EMITB_ACCUMULATE},
    {94, 0x08, false, EMITB_RELATIVE_SIZES},    {94, 0x10, true, EMITA_QUADS},
    {127, 0x01, true, EMITA_DRAW_08},           {127, 0x04, false, EMITB_SECOND_FRAME},
    {127, 0x20, false, EMITB_NO_VERTEX_OFFSET}, {127, 0x40, false, EMITB_COLLIDE_ALWAYS},
    {127, 0x80, false, EMITB_VERTEX_SPIN},      {198, 0x38, true, EMITA_SPAWN_A},
    {199, 0x0E, true, EMITA_SPAWN_B},
};

// Bits are only added, so flags set earlier in StartRow survive and the order of the table does
// not matter.
void CopyRowBits(const uint8_t* row, EffectEmitter* e) {
    for (const RowBit& b : kRowBits)
        if (row[b.offset] & b.mask) (b.toFlagsA ? e->flagsA : e->flagsB) |= b.bit;
}

// Declared ahead because FX_StartObjectEffect, which calls it, stands before the definition.
EffectEmitter* StartRow(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t segment, int32_t lifetime,
                        int32_t secondSegment, Instance* attachTo, bool birth, int32_t depth);

}  // namespace

void FX_NoteEffectStart(const ObjectData* object, int32_t row, int32_t kind) {
    char line[160];
    // A long object name is cut to fit the buffer, which can also drop the row, the kind and the
    // newline.
    snprintf(line, sizeof line, "Effect started: %s, row %d, kind %d\n", object && object->name ? object->name.Get() : "?",
             row, kind);
    HOST_DebugOutput(line);
}

// Selector 9 reads this once, as a row starts; setting it later does not redirect emitters already
// running.
void FX_SetEffectTarget(Instance* instance) {
    INSTANCE_RefSet(&s_effectTarget, instance);
}

Instance* FX_GetEffectTarget() {
    return INSTANCE_RefGet(&s_effectTarget);
}

// Must pass before the layout and the fix-up, which follow the counts without bounds of their own.
// Null data is accepted, as an object need not have effects.
void FX_CheckObjectEffectData(const SectionBounds& b, ObjectEffectData* d) {
    if (!d) return;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(d);
    const SectionBounds inner = b.Unrecorded();
    // The header first: its counts size the rest.
    inner.Bytes(base, kEffectHeaderSize, 4, "effect data header");
    const uint32_t blocksEnd = BlocksEnd(d);
    b.Bytes(base, blocksEnd, 4, "effect data blocks");
    uint32_t at = blocksEnd;
    for (uint32_t l = 0; l < d->frameListCount; ++l) {
        const uint32_t* count = inner.Array(reinterpret_cast<const uint32_t*>(base + at), 1, "effect frame list");
        // The limit also keeps the step below from wrapping: a count of 0x3FFFFFFF would make 4 *
        // (1 + count) equal 0.
        if (*count > 0xFFFFu) b.Fail("effect frame list", "is longer than 65535 ids");
        inner.Array(count + 1, int64_t(*count), "effect frame list");
        at += 4 * (1 + *count);
    }
    const uint8_t* lists = d->ambientSounds.Get();
    for (uint32_t l = 0; lists && l < d->ambientSoundCount; ++l) {
        const uint32_t* count = inner.Array(reinterpret_cast<const uint32_t*>(lists), 1, "ambient sound list");
        if (*count > 0xFFFFu) b.Fail("ambient sound list", "holds more than 65535 names");
        inner.Bytes(count + 1, uint64_t(*count) * kAmbientSoundNameSize, 1, "ambient sound list");
        // The lists lie end to end, each a count word followed by names of fixed size.
        lists += 4 + *count * kAmbientSoundNameSize;
    }
    // The loop above does not run on a null pointer, so a count without lists has to be reported
    // here. Null with a count of 0 is accepted.
    if (d->ambientSoundCount && !lists) b.Fail("ambient sound lists", "are missing");
    const uint8_t* rows = base + kEffectHeaderSize;
    for (uint32_t r = 0; r < d->rowCounts[0]; ++r) {
        // Offsets 176 and 180 are the two pointers StartRow later reads through ReadRowList
        // without checking again.
        CheckRowList(inner, rows + r * kObjectEffectRowSize, 176, "effect frame list");
        CheckRowList(inner, rows + r * kObjectEffectRowSize, 180, "effect decal list");
    }
    // The blocks are not laid out yet: their places follow from the counts.
    const uint8_t* glows = base + kEffectHeaderSize + uint32_t(d->rowCounts[0]) * kEffectRowSizes[0] +
                           uint32_t(d->rowCounts[1]) * kEffectRowSizes[1];
    for (uint32_t r = 0; r < d->rowCounts[2]; ++r) {
        CheckCountedList(inner, glows + r * kEffectRowSizes[2], 4, "glow colour list");
        CheckCountedList(inner, glows + r * kEffectRowSizes[2], 48, "glow texture list");
    }
    // A beam row has six list pointers, at bytes 84 to 104 in steps of 4.
    const uint8_t* beams = glows + uint32_t(d->rowCounts[2]) * kEffectRowSizes[2];
    for (uint32_t r = 0; r < d->rowCounts[3]; ++r)
        for (uint32_t offset = 84; offset <= 104; offset += 4)
            CheckCountedList(inner, beams + r * kEffectRowSizes[3], offset, "beam texture list");
}

// Offsets count from the start of the data. A block without rows shares its offset with the next
// one; two 56-byte rows in block 9 put block 10 112 bytes further on. Entry 11 marks where the
// frame lists begin.
void FX_LayoutObjectEffectData(ObjectEffectData* d) {
    if (!d) return;
    uint32_t at = kEffectHeaderSize;
    for (int32_t b = 0; b < 11; ++b) {
        d->blockOffsets[b] = at;
        at += uint32_t(d->rowCounts[b]) * kEffectRowSizes[b];
    }
    d->blockOffsets[11] = at;
}

// Runs once per loaded object and after the layout, since it finds the rows by block number and
// replaces ids in place.
void FX_FixupObjectEffectData(ObjectData* object) {
    auto* d = (object ? object->effects.Get() : nullptr);
    if (!d) return;
    struct Words {
        int32_t block;
        uint32_t offsets[2];
        // How many of the two offsets are in use; the second is left 0 when there is one.
        int32_t count;
    };
    // Block 9 offsets 4 and 8 are BURNROW_SPARK_TEXTURE and BURNROW_SMOKE_TEXTURE. Their 0,
    // meaning a default frame, stays 0 through FixTexture.
    const Words words[] = {{0, {172}, 1}, {1, {24}, 1}, {2, {44}, 1}, {3, {72, 76}, 2}, {4, {72}, 1}, {9, {4, 8}, 2},
                           {10, {0}, 1}};
    for (const Words& w : words)
        for (uint32_t r = 0; r < d->rowCounts[w.block]; ++r)
            for (int32_t k = 0; k < w.count; ++k) FixTexture(d->Block(w.block) + r * kEffectRowSizes[w.block] + w.offsets[k]);
    // Index 11 is not a block of rows but the frame lists, walked with the same step as in the
    // check.
    uint8_t* at = d->Block(11);
    for (uint32_t l = 0; l < d->frameListCount; ++l) {
        uint32_t count;
        std::memcpy(&count, at, 4);
        for (uint32_t i = 0; i < count; ++i) FixTexture(at + 4 * (1 + i));
        at += 4 * (1 + count);
    }
}

// Null comes back only when the model has no list and the frame is 0 or less. A frame above 0
// without a list, or one outside an existing list, is fatal. The result points at the entry for
// `frame`, with count - frame entries left from there.
const uint32_t* FX_GetModelTextureList(const ObjectData* object, int32_t model, int32_t frame) {
    const char* name;
    const ModelTextureList* list = ModelTextures(object, model, &name);
    if (!list && frame <= 0) return nullptr;
    // A negative frame would read before the list.
    if (!list || frame < 0 || frame >= list->count)
        PC_FatalError("Error, texture-frame %d does not exists in model %d of object %s", frame, model, name);
    return list->Words() + frame;
}

int32_t FX_GetModelTextureFrame(const ObjectData* object, int32_t model, int32_t frame) {
    const char* name;
    // Stricter than the list call: a missing list is fatal even for frame 0. Testing it first
    // means the dereference below never meets null.
    if (!ModelTextures(object, model, &name))
        PC_FatalError("Error, model %d object %s has no animated texture list!\n", model, name);
    return int32_t(*FX_GetModelTextureList(object, model, frame));
}

// Zero for segment, secondSegment or lifetime means the row's own value, so a caller cannot ask
// for 0 itself. The result is the first emitter of a chain, or null if the row did not start.
EffectEmitter* FX_StartObjectEffect(Instance* instance, ObjectData* object, int32_t row, int32_t segment,
                                    int32_t lifetime, int32_t secondSegment, Instance* attachTo, bool birth) {
    return StartRow(instance, object, row, segment, lifetime, secondSegment, attachTo, birth, 0);
}

namespace {

EffectEmitter* StartRow(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t segment, int32_t lifetime,
                        int32_t secondSegment, Instance* attachTo, bool birth, int32_t depth) {
    auto* data = (object ? object->effects.Get() : nullptr);
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[0]) return nullptr;
    // Not const, because some steps below write back into the row.
    uint8_t* row = data->Row0(rowIndex);
    const auto u8 = [row](uint32_t o) { return row[o]; };
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return FX_RowField<int16_t>(row, o); };
    const auto u32 = [row](uint32_t o) { return FX_RowField<uint32_t>(row, o); };
    const auto f32 = [row](uint32_t o) { return FX_RowField<float>(row, o); };
    // Row byte 2, not the emitter's flagsA; likewise flagsB further down is row byte 127.
    const uint8_t flagsA = u8(2);
    // Chained rows get the same `birth`, so a start at birth ends the chain at the first row
    // without this bit.
    if (birth && !(flagsA & 0x01)) return nullptr;
    // 2. Host.
    Instance* host = instance;
    if (s8(55) != 0 && !(instance->flags & INSTANCE_FLAG_LITE)) {
        host = ChooseHost(instance, s8(55));
        if (!host) return nullptr;
    }
    // 3. Texture object.
    const ObjectData* textureObject = nullptr;
    // A -1 here means the row names no texture frame. Otherwise byte 54 chooses between the shared
    // particle object and the object of the instance or host.
    if (s8(52) != -1) {
        if (u8(54) == 0)
            textureObject = FX_ParticleObject();
        else if (instance->flags & INSTANCE_FLAG_LITE)
            textureObject = instance->object;
        else
            textureObject = host->object;
        if (!textureObject) return nullptr;
    }
    // 4. The emitter.
    if (attachTo) host = attachTo;
    EffectEmitter* e = FX_AllocEmitter(host, 0);
    if (!e) return nullptr;
    // 5. Fields.
    const int8_t emitClass = s8(3);
    e->mode = emitClass;
    e->radiusMax = s16(4);
    e->radiusMin = s16(78);
    e->emitSegment = int8_t(segment != 0 ? segment : s8(6));
    e->secondSegment = int8_t(secondSegment != 0 ? secondSegment : s8(7));
    // Without a second segment both ends use the emitting one, including one passed in by the
    // caller.
    if (e->secondSegment == kSegmentNone) e->secondSegment = e->emitSegment;
    e->velocitySpread = Vector(f32(8), f32(12), f32(16));
    e->velocityJitter = Vector(f32(20), f32(24), f32(28));
    if (f32(20) != 0.0f || f32(24) != 0.0f || f32(28) != 0.0f) e->flagsB |= EMITB_JITTER;
    e->accelerationBase = Vector(f32(32) / 4.0f, f32(36) / 4.0f, f32(40) / 4.0f);
    e->remaining = int16_t(lifetime != 0 ? lifetime : s16(56));
    e->lifetime = s16(58);
    e->bobMode = u8(61);
    e->streakScale = s16(62);
    e->emitOffset = Vector(s16(64), s16(66), s16(68));
    e->streakLength = s16(70) / 4096.0f;
    e->shape = u8(76);
    // The low four bits come from byte 77 and the top three bits of byte 94 land in bits 4 to 6:
    // 0x03 and 0xA0 give 0x53.
    e->shapeFlags = uint8_t((u8(77) & 0x0F) | (u8(94) >> 5) << 4);
    e->segmentId = u8(83);
    // The cast keeps the product unsigned; as plain ints, two values above 46340 would overflow.
    e->maxDistanceSq = uint32_t(FX_RowField<uint16_t>(row, 84)) * FX_RowField<uint16_t>(row, 84);
    e->lifetimeRandom = u8(86);
    e->frameTableLength = u8(95);
    e->targetSegment = s8(96);
    e->velocitySegment = s8(97);
    e->fadeIn = u8(99);
    e->fadeOut = u8(117);
    if (e->fadeIn || e->fadeOut) e->flagsB |= EMITB_AGE_FADE;
    e->aimSpeed = f32(100);
    if (f32(104) != 0.0f) {
        // Stored as a percentage: 250 becomes a factor of 2.5.
        e->burstFactor = f32(104) / 100.0f;
        e->flagsB |= EMITB_BURST_AIM;
    }
    e->aimRange = f32(108);
    e->followFactor = f32(112);
    e->attachSegment = s8(116);
    e->orientSegment = s8(118);
    e->heightQuarter = u8(119);
    e->distanceFade = u8(126);
    e->vertexIndex = s8(154);
    e->spinByte = s8(155);
    if (e->spinByte) e->flagsB |= EMITB_RISING;
    e->recordByte = u8(156);
    e->spinSpeedBase = s16(148);
    e->spinBase = s16(158);
    e->spinRandom = s16(160);
    e->spinSpeedRandom = s16(162);
    e->speedLimit = f32(188);
    e->maxAccumSpeed = f32(192);
    e->spawnData = s16(196);
    const uint8_t flagsB = u8(127);
    // Bytes 164 to 167 are a float with bit 0x08 and a 4096-based integer otherwise, where 8192
    // means 2.0. Rows with bit 0x20 are kept out of the second case because they use the bytes
    // from 148 on as spin ranges.
    if (flagsA & 0x08) {
        e->flagsB |= EMITB_FACE_MOTION;
        e->spinRate = f32(164);
    } else if (!(flagsA & 0x20) && (e->spinSpeedBase || e->spinBase || e->spinRandom || e->spinSpeedRandom)) {
        e->flagsB |= EMITB_SPIN_FIELDS;
        e->spinRate = float(FX_RowField<int32_t>(row, 164)) / 4096.0f;
    }
    const float w = f32(168);
    // Zero stays 0; other values are moved to one of two far-apart ranges by bit 0x08 of byte 127.
    // For w = 100 the results are 64002 and -63900.
    e->spinW = w == 0.0f ? 0.0f : (flagsB & 0x08) ? w * 0.02f + 64000.0f : w - 64000.0f;
    if (flagsA & 0x20) {
        e->flagsB |= EMITB_VERTEX_MODE;
        e->vertexModel = OBJECT_GetModel(host->object, u8(53));
        for (int k = 0; k < 3; ++k) e->spinRanges[k] = s16(148 + 2 * uint32_t(k));
    }
    if ((u8(94) & 3) == 1) e->flagsB |= EMITB_HOLD_LAST;
    // Must come before the spawn test below, which reads two of the flags copied here.
    CopyRowBits(row, e);
    if (e->flagsA & (EMITA_SPAWN_A | EMITA_SPAWN_B)) {
        e->spawnObject = host->object;
        e->spawnUnit = host->unitId;
    }
    if (u8(73)) {
        e->hostInstance = host;
        e->instance = instance;
    }
    if (e->emitSegment == kSegmentWorldAnchor) {
        // The anchor has no setter: the effect stays where its host stood.
        e->fixedPosition = host->position;
        e->flagsA |= EMITA_FIXED_POSITION;
    }
    // 6. Keys.
    EmitterKey* k = e->keys;
    // Keys run from time 0 to 4096. The first and last are always present and up to two middle
    // ones come between, so keyCount is 2 to 4.
    int32_t n = 0;
    k[n++] = EmitterKey{u32(44), s16(0), s16(92), 0, uint8_t(u8(184) & 0x0F)};
    for (int32_t middle = 0; middle < 2; ++middle) {
        const uint32_t colour = u32(128 + 8 * uint32_t(middle));
        const int16_t size = s16(132 + 8 * uint32_t(middle));
        // A middle key is left out only if both colour and size are unset. With a size alone it
        // stays, and the loop further down fills in its colour.
        if (colour == 0 && size == -1) continue;
        k[n++] = EmitterKey{colour, size, s16(134 + 8 * uint32_t(middle)), int16_t(s16(144 + 2 * uint32_t(middle)) / 100),
                            uint8_t(u8(185 + uint32_t(middle)) & 0x0F)};
    }
    int16_t lastSize = s16(88), lastRandom = s16(90);
    if (lastSize == -1) {
        // Works out an unset end size from the first size, the streak scale and the lifetime: size
        // 100, scale 64 and lifetime 32 give 100 * 2048 / 4096 = 50. With no scale the size stays
        // -1.
        lastSize = e->streakScale ? int16_t(s16(0) * (4096 - e->streakScale * e->lifetime) / 4096) : int16_t(-1);
        lastRandom = s16(92);
    }
    k[n++] = EmitterKey{u32(48), lastSize, lastRandom, 4096, uint8_t(u8(187) & 0x0F)};
    e->keyCount = uint8_t(n);
    for (int32_t i = 1; i < n - 1; ++i) {
        if (k[i].colour != 0) continue;
        // Finds the next coloured key, or the last key whatever its colour. Times 100 and 200 give
        // a weight of 2048, half of 4096; the test for a time above 0 avoids a division by zero.
        int32_t j = i + 1;
        while (j < n - 1 && k[j].colour == 0) ++j;
        const int32_t weight = k[j].time > 0 ? 4096 * k[i].time / k[j].time : 4096;
        k[i].colour = GFX_BlendColors(k[0].colour, k[j].colour, weight);
    }
    // 7. Rate.
    const int8_t rate = s8(60);
    // A negative rate is a fraction: -4 gives 0.125. Rates of 0 or more are halved below when the
    // emitter has a remaining time, so 3 becomes 1.5.
    e->rate = rate >= 0 ? float(rate) : 0.5f / float(-rate);
    if (e->remaining != 0 && rate >= 0) e->rate /= 2.0f;
    // About half of the slow emitters begin with half a particle carried. The random number is
    // drawn only for rates below 1.
    if (e->rate < 1.0f && (RAND_Next() & 1)) e->rateCarry = 0.5f;
    // Comes after the general rate step because it overrides the carry and caps the rate at 1.
    if (emitClass == EMIT_TRAIL) {
        e->lifetimeRandom = 0;
        e->rateCarry = 1.0f;
        e->kind = FXK_TRAIL;
        if (e->rate > 1.0f) e->rate = 1.0f;
        if (u8(72) == 1) e->flagsB |= EMITB_TRAIL_HORIZONTAL;
        if (u8(72) == 2) e->flagsB |= EMITB_TRAIL_VERTICAL;
        // Step 3 chose no texture object for such a row, so it is supplied here in time for step
        // 8. On later starts byte 54, now 0, makes step 3 pick the same particle object.
        if (s8(52) == -1) {
            // The row keeps the particle texture it was given from now on.
            row[52] = 4;
            row[53] = 0;
            row[54] = 0;
            textureObject = FX_ParticleObject();
        }
    }
    // 8. Texture.
    if (s8(52) != -1 && !(e->flagsB & EMITB_VERTEX_MODE) && textureObject) {
        // Texture sources in order of preference: the row's id list, a run of the model's frames,
        // then a single texture. Vertex-mode emitters skip them all.
        const RowList list = ReadRowList(row, 176);
        if (list.ids) {
            e->frameTable = list.ids;
            e->texture = list.count > 0 ? int32_t(list.ids[0]) : 0;
            // With a tick count the list plays as an animation; without one a random frame is
            // taken from it.
            if (u8(121)) {
                e->frameCount = uint8_t(list.count);
                e->frameTicks = u8(121);
                e->flagsB |= EMITB_FRAME_ANIM;
                e->frameTableLength = uint8_t(std::min<int32_t>(u8(95), list.count));
            } else {
                e->frameTableLength = uint8_t(list.count);
                e->flagsB |= EMITB_RANDOM_FRAME;
            }
        } else if (u8(120) || u8(95)) {
            int32_t available = 0;
            // At most 255 frames are asked for, so both lengths below fit a byte. Random choice
            // and animation can be on together, each cut to the frames available.
            e->frameTable = ModelFrames(textureObject, u8(53), s8(52), 255, &available);
            if (e->frameTable) {
                e->texture = int32_t(e->frameTable[0]);
                if (u8(95)) {
                    e->frameTableLength = uint8_t(std::min<int32_t>(u8(95), available));
                    e->flagsB |= EMITB_RANDOM_FRAME;
                }
                if (u8(120)) {
                    e->frameCount = uint8_t(std::min<int32_t>(u8(120), available));
                    e->frameTicks = u8(121);
                    e->flagsB |= EMITB_FRAME_ANIM;
                }
            }
        } else {
            // The word at 172 was already turned into a slot by the fix-up. When it is 0 the
            // model's frame is used, and a model without a list is fatal.
            e->texture = u32(172) ? int32_t(u32(172)) : FX_GetModelTextureFrame(textureObject, u8(53), s8(52));
        }
    }
    // 9. Collision.
    if (u8(80)) {
        e->flagsB |= EMITB_COLLIDE;
        e->probeLead = u8(98);
        e->probeSlack = u8(123);
        e->collideEvery = u8(80);
        e->leadSpread = u8(81);
        const RowList decals = ReadRowList(row, 180);
        if (decals.ids) {
            e->decalList = decals.ids;
            e->decalCount = uint8_t(decals.count);
        } else if (s8(122) != -1 && u8(123) && u8(98) && textureObject) {
            int32_t available = 0;
            e->decalList = ModelFrames(textureObject, u8(53), s8(122), u8(82), &available);
            e->decalCount = uint8_t(std::max(available, 0));
        }
        // Keeps the rule that a non-null decalList has at least one entry.
        if (e->decalCount == 0) e->decalList = nullptr;
    }
    // 10. Particle update.
    if (emitClass == EMIT_FOLLOW) {
        if (u8(72) == 1) {
            e->particleUpdate = FX_FollowSegmentDampedUpdate;
        } else if (u8(72) == 2) {
            e->particleUpdate = FX_FollowSegmentPairUpdate;
            row[76] = 7;
        } else {
            e->particleUpdate = FX_FollowSegmentUpdate;
        }
    }
    // The later choice wins: repelling replaces a follow update, and homing below replaces either.
    if (flagsB & 0x10) {
        e->particleUpdate = FX_RepelFromPlayerUpdate;
        e->flagsB |= EMITB_REPEL;
    }
    // Homing emitters keep their selector in byte 72, others in byte 87. Its size picks the target
    // and its sign the direction.
    const int32_t selector = emitClass == EMIT_HOMING ? int8_t(u8(72)) : s8(87);
    if (selector != 0) {
        Instance* target = ChooseTarget(instance, std::abs(selector), s16(124));
        // A negative selector reverses the flight: with -2 particles leave the player and head for
        // the former host, so the two segments change places as well. If no target was found
        // nothing is swapped and the attach flag stays off.
        if (selector < 0 && target) {
            e->targetInstance = e->hostInstance ? e->hostInstance : e->instance;
            e->hostInstance = target;
            std::swap(e->emitSegment, e->secondSegment);
        } else {
            e->targetInstance = target;
        }
        if (e->targetInstance) e->flagsB |= EMITB_ATTACH_TARGET;
        e->particleUpdate = FX_HomingUpdate;
    }
    // The host's draw flag carries over to the particles' drawing.
    if (host->flags2 & INSTANCE_FLAG2_CARRIED) e->flagsB |= EMITB_DRAW_10;
    // Read after a possible swap, so a reversed effect that emits from the player counts as the
    // player's.
    Instance* emitting = e->hostInstance ? e->hostInstance : e->instance;
    if (emitting && emitting == g_gameTracker.playerInstance.Get()) e->flagsB |= EMITB_DRAW_40;
    // 11. Axes, insertion, the chained row.
    e->flagsB |= FixedAxes(s16(74));
    // Only the head of a chain is added here; the other emitters are reached through nextEmitter.
    if (depth == 0) FX_AddPrimitive(e);
    // Depth runs from 0 to 7, so a row that chains to itself yields at most eight emitters. A
    // chained row that fails to start just ends the chain with null.
    if ((flagsB & 0x02) && depth + 1 < kMaxChain)
        e->nextEmitter = StartRow(instance, object, u8(157), segment, lifetime, secondSegment, attachTo, birth, depth + 1);
    // Reached after the chained rows have started, so row 3 chaining to row 5 is reported as 5,
    // then 3.
    FX_NoteEffectStart(object, rowIndex, e->kind);
    return e;
}

}  // namespace
