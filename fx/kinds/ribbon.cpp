#include "fx/kinds/ribbon.h"

#include <new>

#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

namespace {

// A ribbon row's host: 0 the instance; negative its parent; 2 the instance
// query 84 names; other its first attached instance. Light-weight
// instances are their own host.
Instance* RibbonHost(Instance* instance, int8_t selector) {
    if (selector == 0 || (instance->flags & INSTANCE_FLAG_LITE)) return instance;
    if (selector < 0) return instance->parent;
    if (selector == 2) return reinterpret_cast<Instance*>(uintptr_t(INSTANCE_Query(instance, 84)));
    return instance->firstChild;
}

}  // namespace

EffectRibbon* FX_CreateRibbon(Instance* instance, int32_t first, int32_t last, int32_t type, int32_t lifetime,
                              int32_t length, int32_t width, uint32_t colour, uint32_t colour2) {
    if (type == 1 && last <= first) return nullptr;
    if (lifetime == 0 || length == 0) return nullptr;
    auto* r = new (std::nothrow) EffectRibbon{};
    if (!r) return nullptr;
    r->historyLength = int16_t(type == 1 ? 4 * (last - first + 1) : 8);
    r->history.assign(size_t(r->historyLength), Vector(0.0f, 0.0f, 0.0f));
    // The trail update comes with the ribbon's drawing.
    FX_SetPrimitiveHeader(r, FXK_RIBBON, nullptr, instance, lifetime);
    r->mode = int8_t(type);
    r->firstSegment = int8_t(first);
    r->lastSegment = int8_t(last);
    r->colour = colour;
    r->colour2 = colour2;
    r->phaseStep = int16_t(0x2000 / length);
    r->length = int16_t(length);
    r->startWidth = int16_t(2 * width);
    r->widthStep = int16_t((0x2000 - 2 * width) / length);
    if (type == 2) r->widthStep = int16_t(r->widthStep * 6 / 8);
    const ObjectData* particle = FX_ParticleObject();
    r->texture = particle ? FX_GetModelTextureFrame(particle, 0, 4) : 0;
    r->brightness = int16_t(2 * width);
    if (instance && instance->matrices && FX_SegmentPoint(instance, first, nullptr, &r->history[0]) &&
        FX_SegmentPoint(instance, last, nullptr, &r->history[1])) {
        r->writeIndex = 2;
    } else {
        r->writeIndex = -1;
    }
    FX_AddPrimitive(r);
    return r;
}

EffectRibbon* FX_StartRibbon(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t first, int32_t last,
                             int32_t lifetime, int32_t length, bool conditional) {
    auto* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[1]) return nullptr;
    const uint8_t* row = data->Block(1) + uint32_t(rowIndex) * kEffectRowSizes[1];
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return int32_t(FX_RowField<int16_t>(row, o)); };
    if (conditional && !(row[1] & 0x01)) return nullptr;
    Instance* host = RibbonHost(instance, s8(5));
    if (!host) return nullptr;
    if (first == 0 && last == 0) {
        first = s8(2);
        last = s8(3);
    }
    if (lifetime == 0) lifetime = s16(6);
    if (length == 0) length = s16(8);
    EffectRibbon* r = FX_CreateRibbon(host, first, last, s8(4), lifetime, length, FX_RowField<uint16_t>(row, 10),
                                      FX_RowField<uint32_t>(row, 12), FX_RowField<uint32_t>(row, 16));
    if (!r) return nullptr;
    r->subdivisions = s8(23);
    r->distanceFade = s8(28);
    const uint32_t id = FX_RowField<uint32_t>(row, 24);
    if (id) {
        r->texture = int32_t(id);
    } else {
        const ObjectData* textureObject = row[22] ? object : FX_ParticleObject();
        if (textureObject) r->texture = FX_GetModelTextureFrame(textureObject, s8(21), s8(20));
    }
    if (row[1] >> 6) r->drawMode = uint8_t(row[1] >> 6);
    r->segmentId = row[0];
    r->fadeIn = row[29];
    r->fadeOut = row[30];
    if (r->fadeIn) r->brightness = 0x2000;
    FX_NoteEffectStart(object, rowIndex, r->kind);
    return r;
}
