#include "fx/effect_commands.h"

#include "core/trace/call_record.h"
#include "fx/kinds/ambience.h"
#include "fx/kinds/beam.h"
#include "fx/kinds/emitter.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/light_beam.h"
#include "fx/kinds/ribbon.h"
#include "fx/kinds/ring.h"
#include "fx/object_effects.h"
#include "world/instance/instance.h"

namespace {

// The effect data of a loaded object is its own writable memory: a start may
// write back into its row.
ObjectData* Writable(const ObjectData* object) {
    return const_cast<ObjectData*>(object);
}

}  // namespace

EffectPrimitive* FX_RunEffectCommand(const EffectCommand& c) {
    TRACE_NoteCall("FX_RunEffectCommand");
    if (!c.record || !c.instance) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(c.record);
    const int32_t type = bytes[0], paramA = bytes[1];
    const int32_t row = bytes[2] | bytes[3] << 8;
    const bool overridden = c.segmentOverride != 255;
    switch (type) {
        case 5:
            return FX_StartObjectEffect(c.instance, Writable(c.object), row, overridden ? c.segmentOverride : paramA, 0, 0,
                                        c.attachTo, c.birth != 0);
        case 34:
            return FX_StartObjectEffect(c.instance, Writable(c.object), row, overridden ? c.segmentOverride : 0, paramA, 0,
                                        c.attachTo, c.birth != 0);
        case 37: {
            EffectEmitter* e = FX_StartObjectEffect(c.instance, Writable(c.object), row, overridden ? c.segmentOverride : 0, 0,
                                                    0, c.attachTo, c.birth != 0);
            if (e) e->vertexIndex = int8_t(paramA);
            return e;
        }
        // Ambience levels and lights: the low byte at offset 2 is the row.
        case 16:
            return FX_StartAmbienceLevel(c.instance, Writable(c.object), bytes[2], c.birth != 0);
        case 22:
            return FX_StartLight(c.instance, Writable(c.object), bytes[2], 0, c.birth != 0);
        case 6:
            return FX_StartRibbon(c.instance, Writable(c.object), paramA,
                                  overridden ? c.segmentOverride : int8_t(bytes[2]), int8_t(bytes[3]), 0, 0, c.birth != 0);
        case 27:
            return FX_StartRibbon(c.instance, Writable(c.object), paramA, 0, 0, int8_t(bytes[2]), bytes[3], c.birth != 0);
        case 7:
            return FX_StartObjectGlow(c.instance, Writable(c.object), paramA, overridden ? c.segmentOverride : bytes[2],
                                      int8_t(bytes[3]), c.attachTo, c.birth != 0);
        case 14:
            return FX_StartBeam(c.instance, Writable(c.object), paramA, overridden ? c.segmentOverride : int8_t(bytes[2]),
                                int8_t(bytes[3]), 0, c.birth != 0);
        case 30:
            return FX_StartBeam(c.instance, Writable(c.object), paramA, 0, 0, bytes[2], c.birth != 0);
        case 15:
        case 18:
            return FX_StartRingFromRow(c.instance, Writable(c.object), paramA,
                                       overridden ? c.segmentOverride : int8_t(bytes[2]), int8_t(bytes[3]), c.birth != 0);
        default:
            return nullptr;
    }
}

EffectPrimitive* FX_RunInstanceEffectCommand(Instance* instance, const void* record, Instance* attachTo,
                                             int32_t birth) {
    if (!instance) return nullptr;
    return FX_RunEffectCommand(EffectCommand{instance, instance->object, record, attachTo, birth, 255});
}
