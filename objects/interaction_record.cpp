/*
 * Turns an object's numeric query answer into a record pointer after null, alignment and
 * file-extent checks; the value getter goes through the same checks, so callers need test only for
 * null.
 */
#include "objects/interaction_record.h"

#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {


}  // namespace

const InteractionRecord* OBJECT_GetInteractionRecord(Instance* object) {
    if (!object) return nullptr;
    // Only the low 32 bits of the answer form the address.
    const uintptr_t address = uintptr_t(uint32_t(MSG_Query<kQueryInteractionRecord>(object)));
    if (!address || address % alignof(InteractionRecord)) return nullptr;
    const auto* record = reinterpret_cast<const InteractionRecord*>(address);
    return OBJECT_FileBytesAt(object->object, record) >= sizeof(InteractionRecord) ? record : nullptr;
}

uint8_t OBJECT_GetInteractionValue(Instance* object) {
    const InteractionRecord* record = OBJECT_GetInteractionRecord(object);
    return record ? record->value : 0;
}
