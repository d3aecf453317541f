#include "world/instance/activation.h"

#include "world/instance/instance.h"

namespace {

constexpr uint32_t kMessageWoken = 0x40026;

}  // namespace

void INSTANCE_Wake(Instance* instance) {
    if (!(instance->flags2 & INSTANCE_FLAG2_ASLEEP)) return;
    instance->flags2 &= ~INSTANCE_FLAG2_ASLEEP;
    if (instance->messageHandler) instance->messageHandler(instance, kMessageWoken, 1);
    if (instance->flags & INSTANCE_FLAG_SUSPEND_SAVED) {
        instance->flags &= ~INSTANCE_FLAG_SUSPEND_SAVED;
        instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    } else {
        instance->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
    }
}
