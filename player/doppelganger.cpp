#include "player/doppelganger.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_format.h"
#include "anim/anim_layer.h"
#include "anim/anim_registry.h"
#include "anim/anim_section.h"
#include "core/general_data.h"
#include "core/memory/allocator.h"
#include "objects/projectiles/projectile_payloads.h"
#include "physics/character_proxy.h"
#include "platform/host/host.h"
#include "player/equipment/equipment_data.h"
#include "player/player_probes.h"
#include "player/weapon_state.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"
#include "core/math/angles.h"

Instance* g_doppelganger = nullptr;
DoppelgangerRecord g_doppelgangerRecord{};

namespace {

constexpr uint32_t kInstanceDeinit = 0x20000, kInstanceCharacter = 0x10000;
constexpr uint32_t kObjectMirrorDouble = 0x200;
constexpr int32_t kDoubleSectionCount = 8;
constexpr uint8_t kItemKindThrown = 3;
constexpr uint32_t kSectionFlag20 = 0x20;
constexpr uint32_t kLayerEventKept = 0x200;
// The item descriptor's throw value (its byte 26; the descriptor begins 8
// into the equipment data).
constexpr uint32_t kEquipmentThrowValue = 34;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// The animation id the player's layer plays, or -1.
int32_t LayerAnimId(const AnimLayer& layer) {
    const ObjectData* object = layer.objectData;
    if (!layer.anim || !object || !object->animIds || layer.animIndex < 0 || layer.animIndex >= object->animIdCount)
        return -1;
    return object->animIds.Get()[layer.animIndex].id;
}

int32_t FrameCount(const AnimData* anim) {
    return anim ? int32_t(anim->frameCount) : 0;
}

void CopySection(Instance* self, const AnimSection& from, AnimSection& to, int32_t s) {
    to.weight = from.weight;
    if (from.weight == 0.0f) return;
    to.flags = uint16_t((to.flags & ~kSectionFlag20) | (from.flags & kSectionFlag20));
    DoppelgangerRecord& r = g_doppelgangerRecord;
    float leadFrame = 0.0f;
    int32_t leadFrames = 0;
    int32_t copied = 0;
    for (int32_t i = 0; i < from.layerCount && i < kDoubleLayers && from.layers[i].anim; ++i) {
        const AnimLayer& mine = from.layers[i];
        // New layers take the range of the double's first layer, which its
        // array keeps even while its count is lower.
        if (to.layerCount <= i) to.EnsureLayers(i + 1);
        AnimLayer& layer = to.layers[i];
        layer.section = &to;
        const int32_t id = LayerAnimId(mine);
        if (id != r.animIds[s][i]) {
            r.animIds[s][i] = id;
            r.animRows[s][i] = id >= 0 ? ANIM_FindLoadedAnim(id) : -1;
        }
        const int32_t row = r.animRows[s][i];
        const AnimData* anim = row >= 0 ? ANIM_GetCheckedAnim(row) : nullptr;
        int32_t frame;
        if (i == 0) {
            leadFrame = mine.GetFrame();
            leadFrames = FrameCount(mine.anim);
            frame = int32_t(leadFrame);
        } else {
            const float scaled = leadFrames > 0 ? leadFrame * float(FrameCount(mine.anim)) / float(leadFrames) : 0.0f;
            frame = int32_t(scaled);
        }
        layer.SetBlendFlags(0);
        if (anim && frame < PLAYER_DoubleFrameBound(anim->frameCount, anim->ticksPerFrame)) {
            const float ticks = anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
            layer.Start(anim, mine.animIndex, float(frame) * ticks, self->object, nullptr);
        }
        layer.eventFlags &= ~kLayerEventKept;
        layer.flags = uint16_t(layer.flags & ~kLayerStartCleared);
        ++copied;
    }
    // The playback state the animation system keeps beside the layers.
    to.stateIndex = from.stateIndex;
    to.stateId = from.stateId;
    to.animId = from.animId;
    to.mirror = from.mirror;
    // The count follows what was copied without starting the layers afresh,
    // which would drop the animations just set and the segments each poses.
    // A section of hers that plays nothing leaves the double's layers as
    // they were: with none it would pose none of its segments, and its hand
    // and the gun held in it would stand nowhere.
    if (copied > 0) to.EnsureLayers(copied);
}

// The weapon the general data names, born from the double, kept out of the
// saves (it is born again with the double), held at the segment its item
// descriptor names. Without an entry, or with its object not loaded, the
// double has none and mirrors no shot.
void BirthWeapon(Instance* self) {
    const int32_t id = GENERAL_GetDoubleWeaponObjectId();
    if (id == 0) return;
    Instance* weapon = INSTANCE_BirthFromParent(self, OBJECT_GetLoadedData(id), 0, 0);
    if (!weapon) {
        char line[96];
        snprintf(line, sizeof line, "WARNING: the double's weapon, object %d, could not be born\n", int(id));
        HOST_DebugOutput(line);
        return;
    }
    weapon->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    if (const EquipmentData* data = EQUIP_GetData(weapon))
        MSG_Post<kMsgAttach>(weapon, MSG_PushInstancePair(nullptr, 0, 0, self, data->handSegment));
    INSTANCE_RefSet(&g_doppelgangerRecord.weapon, weapon);
}

}  // namespace

float PLAYER_DoubleHeading(float playerHeading) {
    const float turns = (playerHeading + kMathPi) * kMathInv2Pi;
    return (turns - floorf(turns)) * (2.0f * kMathPi);
}

int32_t PLAYER_DoubleFrameBound(int32_t frames, int32_t k) {
    if (k <= 0) return frames;
    return (frames * (k + 1) - 1) / k;
}

Vector PLAYER_MirrorAimPoint(const Vector& a, const Vector& m, const Vector& p) {
    const float dx = 2.0f * ((m.x + p.x) * 0.5f - a.x), dy = 2.0f * ((m.y + p.y) * 0.5f - a.y);
    return Vector(a.x + dx, a.y + dy, a.z, a.w);
}

void PLAYER_DoppelgangerInit(Instance* instance, GameTracker*) {
    if (!instance) return;
    DoppelgangerRecord& r = g_doppelgangerRecord;
    if (instance->flags & kInstanceDeinit) {
        if (g_doppelganger == instance) g_doppelganger = nullptr;
        if (CharacterProxy* proxy = instance->characterProxy) {
            PHYS_DestroyCharacterProxyBody(proxy);
            MEM_Free(proxy);
            instance->characterProxy = nullptr;
        }
        if (Instance* weapon = INSTANCE_RefGet(&r.weapon)) MSG_Post<kMsgKill>(weapon, 0);
        r.weapon = InstanceRef{};
        return;
    }
    if (instance->object) instance->object->flags |= kObjectMirrorDouble;
    PLAYER_SetupCharacterGeometry(instance);
    instance->flags |= kInstanceCharacter;
    r.weapon = InstanceRef{};
    BirthWeapon(instance);
    INSTANCE_SetAnimSectionCount(instance, kDoubleSectionCount);
    if (AnimComponent* anim = instance->anim) {
        const ObjectModel* model = anim->count > 0 ? anim->sections[0].model : nullptr;
        const int32_t last = model && model->segmentCount > 0 ? model->segmentCount - 1 : 0;
        for (int32_t s = 0; s < kDoubleSectionCount; ++s) INSTANCE_SetAnimFrameRange(instance, s, 0, last);
        for (int32_t s = 0; s < anim->count && s < kDoubleSections; ++s) anim->sections[s].CancelBlend();
        if (anim->count > 0) {
            AnimSection& first = anim->sections[0];
            // Layers added keep the first layer's range of segments; none is
            // started afresh, so the ranges just set stay.
            first.EnsureLayers(kDoubleLayers - 1);
        }
    }
    for (int32_t s = 0; s < kDoubleSections; ++s)
        for (int32_t i = 0; i < kDoubleLayers; ++i) r.animIds[s][i] = r.animRows[s][i] = -1;
    g_doppelganger = instance;
}

void PLAYER_DoppelgangerProcess(Instance* instance, GameTracker*) {
    const Instance* player = Player();
    if (!instance || !player) return;
    instance->rotation.z = PLAYER_DoubleHeading(player->rotation.z);
    const AnimComponent* mine = player->anim;
    AnimComponent* theirs = instance->anim;
    if (!mine || !theirs) return;
    for (int32_t s = 0; s < kDoubleSections && s < mine->count && s < theirs->count; ++s)
        CopySection(instance, mine->sections[s], theirs->sections[s], s);
}

uint64_t PLAYER_DoppelgangerQuery(Instance* instance, uint32_t code) {
    if (!instance) return 0;
    switch (code) {
        case kQueryTargetable.number:
            return 1000;
        case kQueryAimOffset.number: {
            Vector offset(0.0f, 0.0f, 200.0f, 0.0f);
            const ObjectModel* model =
                instance->object && instance->object->models ? OBJECT_GetModel(instance->object, instance->model)
                                                             : nullptr;
            if (instance->matrices && instance->previousMatrices && model && model->segmentCount > 1) {
                const Vector at = instance->matrices[1].Row(3);
                offset = Vector(at.x - instance->position.x, at.y - instance->position.y,
                                at.z - instance->position.z, 0.0f);
            }
            return MSG_Answer<kQueryAimOffset>(MSG_PushVector(offset));
        }
        case kQueryAimMatrix.number:
        default:
            return 0;
    }
}

uint64_t PLAYER_DoppelgangerMessage(Instance* instance, uint32_t code, uint32_t payload) {
    if (!instance) return 0;
    switch (code) {
        case kMsgSetPosition:
            if (const Vector* v = MSG_Read<kMsgSetPosition>(code, uintptr_t(payload)))
                INSTANCE_SetPosition(instance, *v);
            return 0;
        case kMsgSetRotation:
            if (const Vector* v = MSG_Read<kMsgSetRotation>(code, uintptr_t(payload)))
                INSTANCE_SetRotation(instance, *v);
            return 0;
        case kMsgReticle:
            g_hud.SetBossMeterSource(nullptr);
            return 0;
        case kMsgItemUse: {
            const Instance* player = Player();
            const FireRecord* shot = MSG_Read<kMsgItemUse>(code, uintptr_t(payload));
            Instance* weapon = INSTANCE_RefGet(&g_doppelgangerRecord.weapon);
            if (!shot || !player || !weapon || instance->unitId != player->unitId) return 0;
            auto* copy = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
            if (!copy) return 0;
            memcpy(static_cast<void*>(copy), shot, sizeof *copy);
            copy->aim = PLAYER_MirrorAimPoint(shot->aim, instance->position, player->position);
            copy->target = nullptr;
            copy->spare56 = 0xFFFF;
            // A thrown item's throw comes from its own data, which stays as
            // it was loaded.
            if (const EquipmentData* data = EQUIP_GetData(weapon); data && data->kind == kItemKindThrown) {
                uint16_t value;
                memcpy(&value, reinterpret_cast<const uint8_t*>(data) + kEquipmentThrowValue, sizeof value);
                copy->speed = float(value);
            }
            if (g_playerWeaponReport) {
                char line[96];
                snprintf(line, sizeof line, "Mirror shot: aim (%.1f, %.1f, %.1f)\n", double(copy->aim.x),
                         double(copy->aim.y), double(copy->aim.z));
                HOST_DebugOutput(line);
            }
            MSG_Post<kMsgItemUse>(weapon, copy);
            // The follow-up carries its value, one, in a record as the
            // weapon reads it: a bare 1 would be taken for an address.
            if (auto* one = static_cast<uint16_t*>(MSG_Alloc(sizeof(uint16_t)))) {
                *one = 1;
                MSG_Post<kMsgReload>(weapon, one);
            }
            return 0;
        }
        default:
            return 0;
    }
}

void PLAYER_ForwardShotToDouble(const FireRecord* shot) {
    if (g_doppelganger && shot) MSG_Post<kMsgItemUse>(g_doppelganger, shot);
}
