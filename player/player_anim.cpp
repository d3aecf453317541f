/*
 * Turns a tuning index into an animation number for the current costume, looks up that number's
 * entry and plays it on the base or upper section. The play calls keep their state in the
 * animLayers and controlFlags of gPlayer, so that record must exist first. They only prepare the
 * upper section's fades; PLAYER_UpdateUpperLayerWeight and PLAYER_UpdateUpperMask then turn the
 * time left into a section weight and a bone mask. Idle variations follow their own path: a clock,
 * conditions and a random draw choose a record, which is played directly on the base section. A
 * load-time check walks the tables the rest reads.
 */
#include "player/player_anim.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_decode.h"
#include "anim/anim_layer.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "fx/weather.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_report.h"
#include "player/player_tuning.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "player/blend/interpo_blend.h"
#include "world/game_tracker.h"
#include "world/instance/blend_curves.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Rates are stored in 4096ths: 4096 is normal speed and 2048 is half.
constexpr float kRateScale = 1.0f / 4096.0f;

// The upper section's bone mixes: the animation system's upper-body mask
// whole, or the same ranges with weights that fade.
constexpr int32_t kUpperBodyMask = 2;
// Seven bone ranges and the closing entry; ranges of the whole mask beyond the seventh are not
// copied.
constexpr int32_t kFadingEntries = 8;
// One shared buffer. Its address also serves as a state: a section whose boneMask points here is
// in the middle of a mask fade, and the functions below test for exactly that.
BoneMask s_fadingMask[kFadingEntries];

const BoneMask* FullMask() {
    return ANIM_GetBoneMask(kUpperBodyMask);
}

// The fading record's weights: w where the whole mask has weight, else 0.
void SetFadingWeight(float w) {
    const BoneMask* full = FullMask();
    int32_t i = 0;
    // The copy stops at the -1, -1 entry that ends the whole mask, or after seven ranges to leave
    // room for the terminator. Without a whole mask nothing is copied.
    for (; i < kFadingEntries - 1 && full && !(full[i].first == -1 && full[i].last == -1); ++i) {
        s_fadingMask[i] = full[i];
        s_fadingMask[i].weight = full[i].weight > 0.0f ? w : 0.0f;
    }
    // Written on each call, because the buffer is reused and readers need the end mark right after
    // the last copied range.
    s_fadingMask[i] = BoneMask{0.0f, -1, -1};
}

// Her record's layers and control flags: the helpers run only while she
// exists.
PlayerAnimLayers& Layers() {
    return gPlayer->animLayers;
}

uint32_t& ControlFlags() {
    return gPlayer->controlFlags;
}

PlayerTuning TuningOf(const uint8_t* block) {
    return PLAYER_TuningOf(block);
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

const uint8_t* Block(const Instance* instance) {
    return instance && instance->object ? instance->object->dataBlock.Get() : nullptr;
}

template <class T>
T ReadAt(const uint8_t* at) {
    T v;
    memcpy(&v, at, sizeof v);
    return v;
}

// Widens a 32-bit address word from the data block to a pointer, so a word of 0 becomes null.
template <class T>
const T* Address(uint32_t word) {
    return reinterpret_cast<const T*>(static_cast<uintptr_t>(word));
}

// The flag word of her current unit.
uint32_t CurrentUnitFlags() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const StreamUnitData* unit = player ? STREAM_GetUnitData(player->unitId) : nullptr;
    return unit ? unit->flags : 0;
}

float UpperWeight(const Instance* instance) {
    const AnimSection* upper = PLAYER_UpperSection(instance);
    return upper ? upper->weight : 0.0f;
}

// The blend of the upper layer stopping: it fades from its weight now.
void StopUpperBlend(float w) {
    // Chosen so that left divided by length equals the present weight and the fade begins without
    // a jump: at weight 0.75 there are 3 of 4 units left, and the weight update yields 0.75 again.
    PlayerAnimLayers& l = Layers();
    if (w > 0.0f) {
        l.upperBlendLeft = kUpperBlendLength * w;
        l.upperBlendLength = kUpperBlendLength;
    } else {
        l.upperBlendLeft = 0.0f;
    }
}

// The blend of an active upper layer starting: it fades in from w.
void StartUpperBlend(float w) {
    PlayerAnimLayers& l = Layers();
    // The mirror case, where the weight is 1 minus the share left: from 0.25, 3 of 4 units remain
    // and 1 - 0.75 gives 0.25 again. At full weight nothing is left to fade.
    const float left = kUpperBlendLength * (1.0f - w);
    if (left > 0.0f) {
        l.upperBlendLeft = left;
        l.upperBlendLength = kUpperBlendLength;
    } else {
        l.upperBlendLeft = 0.0f;
    }
}

// The tenth value of the entry's anims array is read as a rate rather than an animation. Zero or a
// negative value means normal speed, so 6144 gives 1.5 and 0 gives 1.
float EntryRate(const AnimEntry* entry) {
    const int16_t rate = entry->anims[9];
    return rate > 0 ? float(rate) * kRateScale : 1.0f;
}

// Kind 2 accepts snow, rain or wind, and kind 3 needs snow. Kinds without a case of their own,
// such as 0, hold unconditionally.
bool IdleConditionHolds(int32_t kind) {
    const bool flags[3] = {g_weather.snowLevel > 0, g_weather.rainLevel > 0, g_weather.windLevel > 0};
    switch (kind) {
        case 2:
            return flags[0] || flags[1] || flags[2];
        case 3:
            return flags[0];
        case 4:
            return CurrentUnitFlags() & 0x100000;
        case 5:
        case 6:
            return false;
        case 7:
            // The effects system keeps no state byte of that kind: never 1.
            return false;
        default:
            return true;
    }
}

// A variation's place in her idle table for the headless line: -1 none,
// kReportIdleApart one outside the table.
int32_t IdlePlace(const Instance* instance, const IdleVariation* r) {
    if (!r) return -1;
    const uint8_t* block = Block(instance);
    if (!block) return kReportIdleApart;
    const PlayerTuning t = TuningOf(block);
    const IdleVariation* table = t.Get(kTuningIdleTable).Get();
    const int32_t count = t.Get(kTuningIdleCount);
    for (int32_t i = 0; table && i < count; ++i)
        if (&table[i] == r) return i;
    return kReportIdleApart;
}

// The range is inclusive at both ends and may wrap past the animation's end: with first 50 and
// last 10, frames 55 and 4 match but 30 does not.
bool WindowMatches(const FrameWindow& w, int32_t animation, int32_t frame) {
    if (w.animation != animation) return false;
    if (w.last >= w.first) return frame >= w.first && frame <= w.last;
    return frame >= w.first || frame <= w.last;
}

}  // namespace

AnimSection* PLAYER_BaseSection(const Instance* instance) {
    return instance && instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
}

AnimSection* PLAYER_UpperSection(const Instance* instance) {
    return instance && instance->anim && instance->anim->count > 1 ? &instance->anim->sections[1] : nullptr;
}

bool PLAYER_PlaysToAnEnd(const AnimSection* section) {
    // Layer 0 is taken as the lead. Its last tick is Length() - 1, so a 30-frame animation at time
    // 29 already counts as ended, and a caller waiting for its end would wait in vain.
    const AnimLayer* lead = section && section->layerCount > 0 ? &section->layers[0] : nullptr;
    return lead && lead->anim && !(lead->flags & (kLayerFrozen | kLayerLoop)) && lead->time < lead->Length() - 1.0f;
}

bool PLAYER_UpperAnimEnded(const Instance* instance) {
    const AnimSection* upper = PLAYER_UpperSection(instance);
    const AnimLayer* layer = upper ? upper->CurrentLayer() : nullptr;
    // A played-once animation holds on its last tick with the end marked.
    return layer && layer->anim && (layer->eventFlags & kLayerEventEnded) == kLayerEventEnded;
}

// Answers -1 when there is no number to give: no data block, an index outside the table's width or
// no costume table. Costume 0 is the fallback in two ways: an out-of-range costume is read as 0,
// and a missing array or a negative number in the costume's own array takes the value from costume
// 0's array.
int32_t PLAYER_GetAnimNumber(const Instance* instance, int32_t n) {
    const uint8_t* block = Block(instance);
    if (!block || n < 0 || n >= kPlayerTuningAnimCount) return -1;
    const PlayerTuning t = TuningOf(block);
    const Ptr32<int16_t>* table = t.Get(kTuningCostumeTable).Get();
    if (!table) return -1;
    int32_t costume = t.Get(kTuningCostume);
    if (costume < 0 || costume >= kPlayerCostumeCount) costume = 0;
    const int16_t* own = table[costume].Get();
    if (own && own[n] >= 0) return own[n];
    const int16_t* first = table[0].Get();
    return first ? first[n] : -1;
}

int32_t PLAYER_GetUpperAnimNumber(const Instance* instance) {
    const PlayerAnimLayers& l = Layers();
    // A non-null upperObject marks the upper animation as coming from another object; its number
    // then belongs to that object's table and must not be looked up in the costume arrays.
    if (l.upperObject) return l.upperForeign;
    return l.upperIndex >= 0 ? PLAYER_GetAnimNumber(instance, l.upperIndex) : -1;
}

int32_t PLAYER_GetLayerAnimIndex(int32_t layer) {
    const PlayerAnimLayers& l = Layers();
    if (layer == 0) return l.objectTuningIndex;
    // The answer for layer 1 has two meanings: another object's animation number while upperObject
    // is set, otherwise a tuning index.
    if (layer == 1) return l.upperObject ? l.upperForeign : l.upperIndex;
    return -1;
}

// On layer 1 a negative index stops the upper animation by fading it out. A value of -1 for start,
// blend or mode is passed on and takes the entry's default in PLAYER_PlayEntryOnLayer.
void PLAYER_PlayAnim(Instance* instance, int32_t n, int32_t start, int32_t blend, int32_t mode, int32_t layer,
                     int32_t mirror) {
    PlayerAnimLayers& l = Layers();
    if (layer == 1) {
        l.upperForeign = -1;
        l.upperObject = nullptr;
        // Read before any change, since both fades have to continue from the weight the section
        // has now.
        const float w = UpperWeight(instance);
        if (n < 0) {
            StopUpperBlend(w);
            l.upperIndex = -1;
            return;
        }
        if (l.upperActive) StartUpperBlend(w);
        // At weight 0 the old upper pose is not visible, so there is nothing to blend from and the
        // new one starts at once.
        if (w <= 0.0f) blend = 0;
    } else if (layer == 0) {
        ControlFlags() &= ~0x400000u;
        const InterpoBlend* blender = gPlayer->blend;
        // A full-body request is dropped while the blender has just started. The layer indices
        // stay as they were, but the control bit above is already cleared.
        if (blender && blender->IsJustStarted()) return;
    }
    const int32_t number = PLAYER_GetAnimNumber(instance, n);
    if (layer == 0) {
        l.objectTuningIndex = n;
        l.fullBodyIndex = n;
    } else if (layer == 1) {
        l.upperIndex = n;
    }
    const AnimEntry* entry = ANIM_GetAnimEntry(instance, number);
    if (!entry) return;
    PLAYER_PlayEntryOnLayer(instance, entry, start, blend, -1, mode, layer, mirror);
    // The section is given the resolved animation number, not the tuning index, so the same index
    // can leave a different id under another costume.
    if (AnimSection* section = layer == 0 ? PLAYER_BaseSection(instance) : PLAYER_UpperSection(instance))
        section->SetAnimId(number);
}

// The four numbers are start frame, blend length, blend curve and play mode, in that order; -1
// takes each from the entry. Layers her animation object does not have are ignored.
void PLAYER_PlayEntryOnLayer(Instance* instance, const AnimEntry* entry, int32_t a, int32_t b, int32_t c, int32_t d,
                             int32_t layer, int32_t mirror) {
    if (!entry || !instance || !instance->anim || layer < 0 || layer >= instance->anim->count) return;
    PlayerAnimLayers& l = Layers();
    if (a == -1) a = entry->startFrame;
    // For a default blend, a nonzero spare25 of the entry last played on layer 0 wins over the new
    // entry's own length. This has to be read before lastEntry is replaced below.
    if (b == -1) b = l.lastEntry && l.lastEntry->spare25 ? l.lastEntry->spare25 : entry->blendFrames;
    if (c == -1) c = entry->blendCurve;
    if (d == -1) d = entry->playMode;
    if (layer == 0) l.lastEntry = entry;
    AnimSection& section = instance->anim->sections[layer];
    // Mirroring is an exclusive or: a mirrored entry played with mirror set comes out unmirrored.
    section.SetFlag20((mirror != 0) != ((entry->flags & kAnimEntryMirrored) != 0));
    for (int32_t i = 0; i < section.layerCount; ++i) section.layers[i].rootMode = entry->rootMode;
    section.PlayAnimEx(instance->object, entry->anims, a, b, d, entry->entryKind, ANIM_GetBlendCurve(c),
                       ANIM_GetBoneMask(entry->boneMask), true);
    // Set on each play, so a slow or fast entry does not pass its rate on to the next one.
    section.SetPlaybackRate(EntryRate(entry));
    // The play was given the entry's own bone mask, so a wanted upper mask or an unfinished fade
    // may have to be put back.
    if (layer == 1) PLAYER_ResumeUpperMask(instance);
}

void PLAYER_PlayAnimOnLayer(Instance* instance, const AnimEntry* entry, const ObjectData* object, int32_t layer,
                            int32_t mirror) {
    if (!entry || !instance || !instance->anim || layer < 0 || layer >= instance->anim->count) return;
    PlayerAnimLayers& l = Layers();
    if (layer == 0) l.lastEntry = entry;
    AnimSection& section = instance->anim->sections[layer];
    section.SetFlag20((mirror != 0) != ((entry->flags & kAnimEntryMirrored) != 0));
    instance->anim->PlayEntryOnSection(object ? object : instance->object, entry, layer, kPlayStopsQueue);
    section.SetPlaybackRate(EntryRate(entry));
    if (layer == 1) PLAYER_ResumeUpperMask(instance);
}

// On layer 1 a negative number, or an other without object data, fades the upper animation out. A
// full-body play leaves fullBodyIndex and objectTuningIndex alone, because the number is not one
// of her tuning indices.
void PLAYER_PlayObjectAnim(Instance* instance, int32_t number, const Instance* other, int32_t layer, int32_t blend,
                           int32_t mirror) {
    PlayerAnimLayers& l = Layers();
    if (layer == 1) {
        l.upperIndex = -1;
        const float w = UpperWeight(instance);
        if (number < 0 || !other || !other->object) {
            StopUpperBlend(w);
            l.upperForeign = -1;
            l.upperObject = nullptr;
            return;
        }
        if (w <= 0.0f) blend = 0;
        if (l.upperActive) StartUpperBlend(w);
        l.upperForeign = number;
        l.upperObject = other->object;
    } else if (layer == 0) {
        const InterpoBlend* blender = gPlayer->blend;
        if (blender && blender->IsJustStarted()) return;
    }
    if (!other || !other->object) return;
    const AnimEntry* row = OBJECT_GetAnimTableRow(other->object, number);
    if (!row) return;
    AnimEntry copy = *row;
    // A negative blend keeps the row's own length. The field is a single byte, so lengths have to
    // stay within 0 to 255.
    if (blend >= 0) copy.blendFrames = uint8_t(blend);
    PLAYER_PlayAnimOnLayer(instance, &copy, other->object, layer, mirror);
    if (AnimSection* section = layer == 0 ? PLAYER_BaseSection(instance) : PLAYER_UpperSection(instance))
        section->SetAnimId(number);
}

void PLAYER_SetUpperLayerActive(bool on) {
    if (!gPlayer) return;
    PlayerAnimLayers& l = Layers();
    // Repeating the present state must not restart a fade that is already running.
    if (bool(l.upperActive) == on) return;
    l.upperActive = on;
    const Instance* instance = gPlayer->blend ? gPlayer->blend->instance : nullptr;
    const float w = UpperWeight(instance);
    float left;
    if (on) {
        // With no upper animation there is nothing to fade in. The layer stays marked active, and
        // the next upper play starts the fade itself.
        if (PLAYER_GetUpperAnimNumber(instance) < 0) return;
        left = 1.0f - w > 0.0f ? kUpperBlendLength * (1.0f - w) : 0.0f;
    } else {
        left = w > 0.0f ? kUpperBlendLength * w : 0.0f;
    }
    l.upperBlendLeft = left;
    // The length is left alone when nothing remains to fade, which keeps it a usable divisor for
    // the weight update.
    if (left > 0.0f) l.upperBlendLength = kUpperBlendLength;
}

void PLAYER_UpdateUpperLayerWeight() {
    PlayerAnimLayers& l = Layers();
    const Instance* instance = gPlayer->blend ? gPlayer->blend->instance : nullptr;
    AnimSection* upper = PLAYER_UpperSection(instance);
    if (!upper || l.upperBlendLength <= 0.0f) return;
    const float share = l.upperBlendLeft / l.upperBlendLength;
    // Fading in gives 1 minus the share left, fading out the share itself: with 1 of 4 units left
    // that is 0.75 or 0.25. An active layer without an animation counts as fading out. The time
    // left is read here, not counted down.
    upper->weight = l.upperActive && PLAYER_GetUpperAnimNumber(instance) >= 0 ? 1.0f - share : share;
}

// Asks for the upper-body bone mask or withdraws the request; no curve is touched. The wanted bit
// holds the request, while the section's mask pointer tells how far the change has come.
void PLAYER_SetBlendCurve(Instance* instance, bool on) {
    AnimSection* upper = PLAYER_UpperSection(instance);
    PlayerAnimLayers& l = Layers();
    uint32_t& flags = ControlFlags();
    if (on) {
        if (flags & kControlUpperMaskWanted) return;
        if (upper && !upper->boneMask) {
            flags |= kControlUpperMaskFading;
            l.upperMaskTimer = kUpperBlendLength;
            SetFadingWeight(1.0f);
            upper->boneMask = s_fadingMask;
        } else if (upper && upper->boneMask == s_fadingMask) {
            // Reverses a running fade without a jump. With 1 unit left of a fade toward no mask
            // the weight is 1 - 0.25 = 0.75; after the swap 3 units are left and 3 * 0.25 is 0.75
            // again.
            l.upperMaskTimer = kUpperBlendLength - l.upperMaskTimer;
        }
        flags |= kControlUpperMaskWanted;
        return;
    }
    if ((flags & kControlUpperMaskWanted) && (flags & kControlUpperMaskFading) && upper) {
        if (upper->boneMask == FullMask()) {
            l.upperMaskTimer = kUpperBlendLength;
            SetFadingWeight(0.0f);
            upper->boneMask = s_fadingMask;
        } else if (upper->boneMask == s_fadingMask) {
            l.upperMaskTimer = kUpperBlendLength - l.upperMaskTimer;
        }
    }
    flags &= ~kControlUpperMaskWanted;
}

void PLAYER_UpdateUpperMask(Instance* instance) {
    AnimSection* upper = PLAYER_UpperSection(instance);
    // Acts only while the section holds the fading buffer; the whole mask, an entry's own mask or
    // none is left as it is.
    if (!upper || upper->boneMask != s_fadingMask) return;
    PlayerAnimLayers& l = Layers();
    uint32_t& flags = ControlFlags();
    if (l.upperMaskTimer > 0.0f) {
        // The factor 0.25 is 1 / kUpperBlendLength and has to change with it. With 3 units left
        // the weight is 0.75 when the mask is wanted and 0.25 when it is not.
        const float w = flags & kControlUpperMaskWanted ? l.upperMaskTimer * 0.25f : 1.0f - l.upperMaskTimer * 0.25f;
        SetFadingWeight(w);
        return;
    }
    // With the time used up, the buffer gives way to the whole mask or to none, which also ends
    // the updates from this function.
    upper->boneMask = flags & kControlUpperMaskWanted ? FullMask() : nullptr;
    flags &= ~kControlUpperMaskFading;
}

// Runs after an upper play. A mask that the section already has is kept; the wanted mask or the
// unfinished fade is only put back where the section has none.
void PLAYER_ResumeUpperMask(Instance* instance) {
    AnimSection* upper = PLAYER_UpperSection(instance);
    if (!upper) return;
    PlayerAnimLayers& l = Layers();
    uint32_t& flags = ControlFlags();
    flags &= ~kControlUpperMaskFading;
    if (flags & kControlUpperMaskWanted) {
        if (!upper->boneMask) {
            flags |= kControlUpperMaskFading;
            upper->boneMask = l.upperMaskTimer > 0.0f ? s_fadingMask : FullMask();
        }
    } else if (l.upperMaskTimer > 0.0f && !upper->boneMask) {
        flags |= kControlUpperMaskFading;
        upper->boneMask = s_fadingMask;
    }
}

// Moves the body segment along y while tuning index 73 or 135 is the last one played on layer 0,
// and removes the translation controller otherwise. The sign turns twice: a tuning value of 3 at a
// frame time of 0.5 gives a y of -1.5, stores -3 in rootDrive and returns 3.
float PLAYER_UpdateRootDrive(Instance* instance) {
    const uint8_t* block = Block(instance);
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!block || !section) return 0.0f;
    PlayerAnimLayers& l = Layers();
    const PlayerTuning t = TuningOf(block);
    // The segment number is the low 16 bits of the tuning word.
    const int32_t segment = t.Get(kTuningBodySegment) & 0xFFFF;
    float speed = 0.0f;
    if (l.fullBodyIndex == 73)
        speed = -t.Get(kTuningRootDriveB);
    else if (l.fullBodyIndex == 135)
        speed = -t.Get(kTuningRootDriveA);
    if (speed == 0.0f) {
        if (section->IsControllerActive(segment, ANIMCTRL_TRANSLATION))
            section->DeactivateController(segment, ANIMCTRL_TRANSLATION);
        l.rootDrive = 0.0f;
        return 0.0f;
    }
    // The controller has to be active on the segment before its vector is set.
    if (!section->IsControllerActive(segment, ANIMCTRL_TRANSLATION))
        section->ActivateController(segment, ANIMCTRL_TRANSLATION);
    // The section's scale: her sections play at their own size.
    const float scale = 1.0f;
    section->SetControllerVector(segment, ANIMCTRL_TRANSLATION,
                                 Vector(0.0f, speed * FrameTime() * 100.0f * scale * 0.01f, 0.0f, 0.0f));
    l.rootDrive = speed;
    return -speed;
}

// Despite its name this works on the base section: it takes off the translation controller that
// PLAYER_UpdateRootDrive adds and returns the playback rate to normal.
void PLAYER_EndUpperBodyAnim(Instance* instance) {
    const uint8_t* block = Block(instance);
    AnimSection* section = PLAYER_BaseSection(instance);
    if (block && section) {
        const int32_t segment = TuningOf(block).Get(kTuningBodySegment) & 0xFFFF;
        if (section->IsControllerActive(segment, ANIMCTRL_TRANSLATION))
            section->DeactivateController(segment, ANIMCTRL_TRANSLATION);
        section->SetPlaybackRate(1.0f);
    }
    Layers().rootDrive = 0.0f;
}

// Leaving out the upper bound lets neighbouring ranges share a limit: 10 lies in 10 to 20 but not
// in 0 to 10.
bool PLAYER_InHalfOpenRange(float x, float low, float high) {
    return x >= low && x < high;
}

const FrameWindow* PLAYER_FindFrameWindow(const Ptr32<FrameWindow>* table, int32_t animation, int32_t frame) {
    if (!table) return nullptr;
    // The table is a list of pointers ended by a null one. The first match wins, so order matters
    // where windows overlap.
    for (int32_t i = 0; table[i]; ++i)
        if (WindowMatches(*table[i], animation, frame)) return table[i].Get();
    return nullptr;
}

bool PLAYER_FindRangeEntry(const Ptr32<FrameWindow>* table, int32_t animation, int32_t frame) {
    return PLAYER_FindFrameWindow(table, animation, frame) != nullptr;
}

bool PLAYER_CanStartIdleVariation(const IdleVariation* r) {
    const PlayerAnimLayers& l = Layers();
    if (!r || !r->entry) return false;
    if (l.idleCurrent) {
        // The variation now playing cannot follow itself, and another has to wait out its own
        // minimumGap, counted from the start of the current one.
        if (r == l.idleCurrent) return false;
        if (l.idleClock - l.idleStart < r->minimumGap) return false;
    }
    if (l.idleClock < r->minimumIdle) return false;
    if (r->maximumIdle > 0.0f && l.idleClock > r->maximumIdle) return false;
    if (r->idleMode != l.idleMode) return false;
    // Outfit 0 tests bit 0x8000 and outfit 15 tests bit 1; from 16 on the shifted bit is 0 and
    // nothing matches. The range test keeps the shift count valid for 32 bits.
    if (l.outfit < 0 || l.outfit > 31 || !(uint32_t(uint16_t(r->outfitMask)) & (0x8000u >> l.outfit))) return false;
    if (!IdleConditionHolds(r->condition)) return false;
    // The draw is 0 to 100, so a chance of 100 always passes and 50 passes for 51 of the 101
    // values. It comes last, so the random generator advances only for records that passed the
    // other tests.
    return int32_t(g_randomGenerator.Next() % 101) <= r->chance;
}

// Plays the record without testing its conditions, which lets the default idle start at any time;
// callers that want the tests run PLAYER_CanStartIdleVariation first.
void PLAYER_StartIdleVariation(Instance* instance, const IdleVariation* r) {
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!section || !r || !r->entry) return;
    PlayerAnimLayers& l = Layers();
    const AnimEntry* entry = r->entry.Get();
    int32_t blend;
    // The blend comes from what is being left before what is being entered: the current
    // variation's nextBlend unless it is -1, then a nonzero spare25 of the last layer 0 entry,
    // then the new entry's own length.
    if (l.idleCurrent && l.idleCurrent->nextBlend != -1)
        blend = l.idleCurrent->nextBlend;
    else if (l.lastEntry && l.lastEntry->spare25)
        blend = l.lastEntry->spare25;
    else
        blend = entry->blendFrames;
    section->SetFlag20(entry->flags & kAnimEntryMirrored);
    for (int32_t i = 0; i < section->layerCount; ++i) section->layers[i].rootMode = entry->rootMode;
    section->PlayAnimEx(instance->object, entry->anims, entry->startFrame, blend, entry->playMode, entry->entryKind,
                        ANIM_GetBlendCurve(entry->blendCurve), ANIM_GetBoneMask(entry->boneMask), true);
    section->SetPlaybackRate(EntryRate(entry));
    // The entry comes straight from the idle record, so there is no animation number to give the
    // section.
    section->SetAnimId(-1);
    if (r->shape) PLAYER_SetCollisionProxyShape(r->shape.Get());
    if (entry->playMode == ANIM_PLAY_LOOP) l.idleTimer = r->playTime;
    // Has to come before idleCurrent is replaced, as it reports both the variation being left and
    // the new one.
    PLAYER_ReportIdle(IdlePlace(instance, l.idleCurrent), IdlePlace(instance, r), instance);
    l.idleCurrent = l.idleCurrentCopy = r;
    l.idleStart = l.idleClock;
}

void PLAYER_StartDefaultIdle(Instance* instance) {
    const uint8_t* block = Block(instance);
    const IdleVariation* record = block ? TuningOf(block).Get(kTuningIdleDefault).Get() : nullptr;
    // A default that is already current is left running instead of being restarted on each update.
    if (record && record != Layers().idleCurrent) PLAYER_StartIdleVariation(instance, record);
}

// Falls back to the default idle while event bit 0x8 is set or the camera is within the idle
// radius. Those paths return before the clock advances, so idle time stands still meanwhile.
void PLAYER_UpdateIdleVariation(Instance* instance) {
    // (The animation system has no global control word to stop them yet.)
    const uint8_t* block = Block(instance);
    if (!block) return;
    PlayerAnimLayers& l = Layers();
    if (gPlayer->eventFlags & 0x8) {
        PLAYER_StartDefaultIdle(instance);
        return;
    }
    const PlayerTuning t = TuningOf(block);
    const float radius = t.Get(kTuningIdleRadius);
    const float dx = instance->position.x - g_camera.position.x, dy = instance->position.y - g_camera.position.y,
                dz = instance->position.z - g_camera.position.z;
    // Compares squares to avoid a root: with a radius of 5, a camera offset of (3, 4, 0) gives 25
    // and still counts as near.
    if (dx * dx + dy * dy + dz * dz <= radius * radius) {
        PLAYER_StartDefaultIdle(instance);
        return;
    }
    if (l.idleCurrent) {
        l.idleClock += FrameTime();
        // The current variation keeps its playTime before a successor is looked for; with none
        // current, the search runs on each call that gets this far.
        if (l.idleClock - l.idleStart < l.idleCurrent->playTime) return;
    }
    const IdleVariation* table = t.Get(kTuningIdleTable).Get();
    const int32_t count = t.Get(kTuningIdleCount);
    // An empty table never starts one (and is never taken modulo).
    if (!table || count <= 0) return;
    // A random start and one full turn through the table try each record once: with 5 records and
    // a start of 3 the order is 3, 4, 0, 1, 2. If none passes, the present idle goes on and the
    // next call tries again.
    const int32_t r = int32_t(g_randomGenerator.Next() % uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const IdleVariation* record = &table[(r + i) % count];
        if (PLAYER_CanStartIdleVariation(record)) {
            PLAYER_StartIdleVariation(instance, record);
            return;
        }
    }
}

void PLAYER_CheckAnimData(const SectionBounds& bounds, const uint8_t* block, const ObjectData* object) {
    const PlayerTuning t = TuningOf(block);
    if (const Ptr32<int16_t>* costumes = t.Get(kTuningCostumeTable).Get()) {
        bounds.Array(costumes, kPlayerCostumeCount, "costume table");
        // A costume may lack an array, as the lookup then falls back to costume 0; one that is
        // present has to cover the full width of tuning indices.
        for (int32_t i = 0; i < kPlayerCostumeCount; ++i)
            if (const int16_t* row = costumes[i].Get()) bounds.Array(row, kPlayerTuningAnimCount, "costume animations");
    }
    const IdleVariation* idles = t.Get(kTuningIdleTable).Get();
    const int32_t idleCount = t.Get(kTuningIdleCount);
    // Tested before the count is used as an array length and as a loop limit below.
    if (idleCount < 0) bounds.Fail("idle variations", "have a negative count");
    if (idleCount > 0) bounds.Array(idles, idleCount, "idle variations");
    // Entry and shape may both be null in a record; only pointers that are set are checked.
    auto checkIdle = [&](const IdleVariation* r) {
        if (r->entry) bounds.Unrecorded().Record(r->entry.Get(), "idle variation entry", false);
        if (r->shape) bounds.Unrecorded().Bytes(r->shape.Get(), kBlendShapeRecordSize, 4, "idle variation shape");
    };
    for (int32_t i = 0; i < idleCount; ++i) checkIdle(&idles[i]);
    if (const IdleVariation* fallback = t.Get(kTuningIdleDefault).Get()) {
        bounds.Unrecorded().Record(fallback, "default idle variation", false);
        checkIdle(fallback);
    }
    for (const TuningField<uint32_t> field :
         {kTuningFrameWindowsA, kTuningFrameWindowsB, kTuningFrameWindowsC, kTuningFrameWindowsD}) {
        const Ptr32<FrameWindow>* table = Address<Ptr32<FrameWindow>>(t.Get(field));
        // Counts the pointers up to the end mark that PLAYER_FindFrameWindow relies on to stop;
        // each window they point to is then checked as well.
        const uint32_t n = bounds.Terminated(reinterpret_cast<const uint32_t*>(table), "frame windows");
        for (uint32_t i = 0; i < n; ++i) bounds.Record(table[i].Get(), "frame window", false);
    }
    // Her object's record list is her object-event table: every entry also
    // needs its id word, and the list its end.
    for (const uint8_t* at = reinterpret_cast<const uint8_t*>(object->records.Get()); at;) {
        // The first halfword is checked before it is read, since the list may run out of its
        // section before an end mark appears.
        bounds.Array(reinterpret_cast<const uint16_t*>(at), 1, "object-event table");
        const uint16_t head = ReadAt<uint16_t>(at);
        if (head == kObjectRecordListEnd) break;
        // The top four bits of the head give the entry's length in 32-bit words: 0x3005 means 3
        // words, so the next entry starts 12 bytes on. Requiring at least 2 also rules out a
        // length of 0, which would keep the walk on the same entry.
        const uint32_t words = head >> 12;
        if (words < 2) bounds.Fail("object-event table", "holds an entry shorter than two words");
        bounds.Array(reinterpret_cast<const uint32_t*>(at), words, "object-event table");
        at += words * 4;
    }
}
