/*
 * Turns animation events into sounds, streams, effects, music and sound group changes, and the
 * removal of instances whose animation has ended. The callback writes a report for some kinds,
 * then handles the end of an animation itself or passes a frame event to the typed dispatcher. The
 * dispatcher first drops events meant for another sound variant, then chooses by the low four bits
 * of the data word and, for sounds and controls, checks the payload's length before reading its
 * fields. Stream events draw a candidate by weight and chance, and register it in a stream slot;
 * stopping only marks the slots.
 */
#include "world/instance/anim_events.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "audio/music_variables.h"
#include "audio/playing_sounds.h"
#include "audio/sound_random.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "fx/effect_commands.h"
#include "fx/effects_switches.h"
#include "platform/host/host.h"
#include "world/eventcode/sound_services.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/sound_stream_slots.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kKindEnded = 1;
constexpr int32_t kKindFrame = 6;
// Handled like kind 6, except that effects use the instance's own object data and not that of the
// animation layer.
constexpr int32_t kKindFrameOwnObject = 7;
enum EventType { EVENT_SOUND = 0, EVENT_EFFECT = 1, EVENT_CONTROL = 2, EVENT_RANDOM_SOUND = 3 };
constexpr uint32_t kExtraEffectsGate = 0xFA;
// Control types.
constexpr int16_t kControlMusicVariable = 19;
// The three list controls share one layout: byte 2 is the entry and byte 3 says whether to start
// or arm it (non-zero) or stop it (0).
constexpr int16_t kControlFirstList = 47;
constexpr int16_t kControlSecondList = 20;
constexpr int16_t kControlThirdList = 22;
constexpr int16_t kControlGroupVolume = 55;
constexpr int16_t kControlGroupPitch = 56;

// The variant an instance plays: a light-weight record's own; for others,
// when the event names one, the one its class answers.
int32_t VariantOf(Instance* instance, uint32_t named) {
    // A light-weight record is never queried. For other instances an event that names no variant
    // gives 0, which PlayOneShot replaces with the instance's own.
    if (instance->flags & INSTANCE_FLAG_LITE) return instance->soundVariant;
    return named ? int32_t(INSTANCE_Query(instance, kQuerySoundVariant) & 0xFF) : 0;
}

void PlayOneShot(Instance* instance, int32_t variant, const SoundEventPayload& p) {
    if (variant == 0) variant = instance->soundVariant;
    const int32_t volume = SOUND_RandomVolume(p.baseVolume, p.volumeSpread);
    const float pitch = SOUND_RandomPitch(p.pitchBase, p.pitchSpread);
    const float third = SOUND_RandomNonNegative(p.thirdBase, p.thirdSpread);
    const int32_t sound =
        SOUND_PlayVariantAt(variant, instance->position, int32_t(p.soundId), pitch, volume, p.soundType, third);
    SOUND_SetSetting(sound, p.setting);
    // Light-weight records do not have their sounds added to the attached list.
    if (!(instance->flags & INSTANCE_FLAG_LITE)) INSTANCE_AddAttachedSound(&instance->attachedSounds, sound);
}

void PlayRandom(Instance* instance, int32_t variant, const RandomSoundPayload& p) {
    const int32_t total = p.weights[0] + p.weights[1] + p.weights[2];
    // Keeps the remainder below from dividing by zero when all three weights are 0.
    if (total <= 0) return;
    const int32_t r = RAND_Next() % total;
    // Walks the running sum until it passes the draw. Weights 20, 30 and 50 give draws 0 to 19 to
    // the first sound, 20 to 49 to the second and 50 to 99 to the third. The limit on i keeps the
    // index within the three entries.
    int32_t i = 0, cumulative = p.weights[0];
    while (i < 2 && cumulative <= r) cumulative += p.weights[++i];
    const int32_t volume = SOUND_RandomVolume(p.baseVolumes[i], p.volumeSpreads[i]);
    const float pitch = SOUND_RandomPitch(p.pitchBases[i], p.pitchSpreads[i]);
    const int32_t sound =
        SOUND_PlayVariantAt(variant, instance->position, int32_t(p.soundIds[i]), pitch, volume, p.soundType, 0.0f);
    SOUND_SetSetting(sound, p.setting);
}

void RunEffect(AnimSection* section, int32_t kind, uint32_t data, Instance* instance, const uint8_t* payload) {
    // Only the gate value 0xFA depends on the switch; an effect with another top byte runs
    // regardless of it.
    if ((data >> 24) == kExtraEffectsGate && !FX_ExtraEffectsOn()) return;
    const ObjectData* object = instance->object;
    // A kind 6 event takes the object data of the section's current layer, and falls back to the
    // instance's own when there is no section, layer or layer data.
    if (kind == kKindFrame) {
        const AnimLayer* layer = section ? section->CurrentLayer() : nullptr;
        if (layer && layer->objectData) object = layer->objectData;
    }
    FX_RunEffectCommand(instance, object, reinterpret_cast<const EffectCommand*>(payload), nullptr, 0,
                        int32_t((data >> 16) & 0xFF));
}

// The caller must have checked that 12 bytes are there. The fields are copied out because the
// payload need not be aligned. Bytes 2 and 3 are read in two ways: 5 and 1 mean "start entry 5" to
// a list control, but on a little-endian machine the same pair is the short 261 to a volume or
// pitch ramp.
void RunControl(Instance* instance, const uint8_t* p) {
    int16_t type, short1;
    uint32_t word1, word2;
    memcpy(&type, p, 2);
    memcpy(&short1, p + 2, 2);
    memcpy(&word1, p + 4, 4);
    memcpy(&word2, p + 8, 4);
    // Read as signed, so a byte of 0xFF becomes -1, which the list controls take as no entry.
    const int32_t entry = int8_t(p[2]);
    const bool arm = p[3] != 0;
    InstanceSoundData* sounds = instance->soundData;
    switch (type) {
        case kControlMusicVariable:
            MUSIC_SetVariable(p[2], p[3]);
            break;
        case kControlFirstList:
            if (entry != -1) arm ? SOUND_StartInstanceSound(sounds, entry) : SOUND_StopInstanceSound(sounds, entry);
            break;
        case kControlSecondList:
            if (entry != -1) arm ? SOUND_ArmTriggeredSound(sounds, entry) : SOUND_StopTriggeredSound(sounds, entry);
            break;
        case kControlThirdList:
            if (entry != -1) arm ? SOUND_ArmPadshock(sounds, entry) : SOUND_StopPadshock(sounds, entry);
            break;
        case kControlGroupVolume:
            // The word at offset 8 is passed first and the one at 4 second, the reverse of their
            // order in the payload.
            EVENT_RampSoundGroupVolume(int32_t(word2), int32_t(word1), short1);
            break;
        case kControlGroupPitch:
            EVENT_RampSoundGroupPitch(int32_t(word2), int32_t(word1), short1);
            break;
        default:
            break;
    }
}

// A payload too short for its event type comes from damaged data: the event
// is refused.
bool Holds(const uint8_t* payload, uint32_t bytes, const Instance* instance) {
    // The null test comes first, so a missing payload is refused in the same way as a short one
    // and its length is not asked for.
    if (payload && ANIM_EventPayloadBytes(payload) >= bytes) return true;
    char text[160];
    snprintf(text, sizeof text, "WARNING: an animation event of %s is shorter than its type needs; it is ignored\n",
             instance->object && instance->object->name ? instance->object->name.Get() : "?");
    HOST_DebugOutput(text);
    return false;
}

void TypedEvent(AnimSection* section, int32_t kind, uint32_t data, Instance* instance, const uint8_t* payload) {
    const uint32_t named = (data >> 8) & 0xFF;
    const int32_t variant = VariantOf(instance, named);
    // Applies to every event type, not just sounds. An event naming variant 3 is dropped by an
    // instance that answers 5, while one naming 0 passes for all.
    if (named && int32_t(named) != variant) return;
    switch (data & 0xF) {
        case EVENT_SOUND: {
            // The first byte selects between two layouts, so it is checked alone before the full
            // size of the chosen layout: 32 bytes for a one-shot sound, 12 for a stream.
            if (!Holds(payload, 1, instance)) return;
            if (payload[0]) {
                if (!Holds(payload, sizeof(SoundEventPayload), instance)) return;
                SoundEventPayload p;
                memcpy(&p, payload, sizeof p);
                PlayOneShot(instance, variant, p);
            } else if (!(instance->flags & INSTANCE_FLAG_LITE)) {
                if (!Holds(payload, sizeof(StreamEventPayload), instance)) return;
                INSTANCE_AnimStreamEvent(instance, reinterpret_cast<const StreamEventPayload*>(payload));
            }
            break;
        }
        case EVENT_EFFECT:
            RunEffect(section, kind, data, instance, payload);
            break;
        case EVENT_CONTROL:
            if (Holds(payload, kControlPayloadSize, instance)) RunControl(instance, payload);
            break;
        case EVENT_RANDOM_SOUND: {
            if (!Holds(payload, sizeof(RandomSoundPayload), instance)) return;
            RandomSoundPayload p;
            memcpy(&p, payload, sizeof p);
            PlayRandom(instance, variant, p);
            break;
        }
        default:
            break;
    }
}

// Every event also shows on the debugger output, with where the model's
// last segment stands; the lines of a frame are written together when it
// ends.
void Report(const AnimSection* section, int32_t kind, intptr_t data, intptr_t payload, const Instance* instance) {
    const char* name = instance->object && instance->object->name ? instance->object->name.Get() : "?";
    Vector tip(0.0f, 0.0f, 0.0f);
    // The position stays at the origin when the section, its model or its matrices are absent. Row
    // 3 of a matrix holds its translation.
    if (section && section->model && section->matrices && section->model->segmentCount > 0) {
        const Matrix& m = section->matrices[section->model->segmentCount - 1];
        tip = Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    char text[192];
    // For a kind 6 event the payload is an address, so 0 is printed in its place, and of the data
    // word only the top byte is shown: 0xFA000300 prints as 250.
    snprintf(text, sizeof text, "Animation event: %s code %d (%ld, %ld), last segment at (%.2f, %.2f, %.2f)\n", name,
             kind, long(kind == kKindFrame ? (data >> 24) & 0xFF : data), long(kind == kKindFrame ? 0 : payload),
             tip.x, tip.y, tip.z);
    HOST_DebugOutputAtFrameEnd(text);
}

}  // namespace

void INSTANCE_AnimEventCallback(AnimSection* section, int32_t, int32_t kind, intptr_t data, intptr_t payload,
                                void* target) {
    TRACE_NoteCall("INSTANCE_AnimEventCallback");
    Instance* instance = static_cast<Instance*>(target);
    if (!instance) return;
    if (kind == kKindEnded || kind == ANIMEVENT_LOOPED || kind == kKindFrame) Report(section, kind, data, payload, instance);
    if (kind == kKindEnded) {
        // The end of an animation removes only instances that carry this flag; light-weight
        // records have their own way of being killed.
        if (!(instance->flags & INSTANCE_FLAG_KILL_AT_ANIM_EVENT)) return;
        if (instance->flags & INSTANCE_FLAG_LITE)
            LITE_Kill(instance);
        else
            INSTANCE_KillIfAlive(instance);
    } else if (kind == kKindFrame || kind == kKindFrameOwnObject) {
        TypedEvent(section, kind, uint32_t(data), instance, reinterpret_cast<const uint8_t*>(payload));
    }
}

bool STREAMSLOT_ConditionsMet(const StreamCandidate* record) {
    // A condition of 0 is an unused place. Others number a music variable that must be non-zero,
    // so a candidate with only zeros always passes.
    for (uint8_t condition : record->conditions)
        if (condition != 0 && MUSIC_GetVariable(condition) == 0) return false;
    return true;
}

const StreamCandidate* INSTANCE_PickStreamCandidate(Instance* instance, const StreamEventPayload* payload) {
    const InstanceSoundDefs* info = instance->object->soundInfo;
    // Holds as many entries as the payload's candidate list, so the count cannot run past it.
    const StreamCandidate* counted[8];
    int32_t count = 0, sum = 0;
    for (int8_t index : payload->candidates) {
        if (index < 0) continue;
        const StreamCandidate* record = SOUND_GetStreamCandidate(info, index);
        if (!record || !STREAMSLOT_ConditionsMet(record)) continue;
        counted[count++] = record;
        sum += record->weight;
    }
    // Also covers the case where no candidate was counted, and keeps the remainder below from
    // dividing by zero.
    if (sum <= 0) return nullptr;
    // The draw lands in a candidate's share of the weights when it falls
    // below the running sum: draws 0 to w1 - 1 pick the first.
    int32_t b = RAND_Next() % sum;
    // With weights 50, 30 and 20, a draw of 60 leaves 10 after the first and -20 after the second,
    // so the second tries its chance. If it fails, b stays negative and the third tries; the first
    // gets no turn. All may fail, and then nothing plays.
    for (int32_t i = 0; i < count; ++i) {
        b -= counted[i]->weight;
        if (b >= 0) continue;
        // From here on every counted candidate draws its own chance.
        if (RAND_Next() % 100 < counted[i]->chance) return counted[i];
    }
    return nullptr;
}

void INSTANCE_AnimStreamEvent(Instance* instance, const StreamEventPayload* payload) {
    if (payload->start) {
        const StreamCandidate* candidate = INSTANCE_PickStreamCandidate(instance, payload);
        if (!candidate) return;
        // The stored name may fill its whole array without a terminator; the extra zeroed byte
        // supplies one.
        char name[sizeof candidate->name + 1] = {};
        memcpy(name, candidate->name, sizeof candidate->name);
        STREAMSLOT_Register(instance, name, candidate->radius, candidate->volume, payload->key);
        return;
    }
    // The payload's key plays no part in stopping: every slot that belongs to the instance is
    // marked.
    for (int32_t i = 0; i < kSoundStreamSlots; ++i) {
        SoundStreamSlot* slot = STREAMSLOT_Get(i);
        if (slot->instance == instance) slot->stopRequested = 1;
    }
}
