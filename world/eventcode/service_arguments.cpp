/*
 * Checks what level code passes to native services. The EVENT_ checks and the Accept methods each
 * test a pointer, text or record and refuse a bad one with a warning that names the service; null
 * is refused silently. ServiceArguments works earlier, while a call is set up: Realign copies
 * misaligned records to the guest stack, so the service's own checks see the copy's address. Its
 * destructor writes changes back and frees that stack once the service has returned.
 */
#include "world/eventcode/service_arguments.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/util/text.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "world/eventcode/checked_service.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/service_call.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/markers/attack_waves.h"
#include "world/markers/marker_format.h"
#include "world/markup/markup.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

void EVENT_Warn(const char* format, ...) {
    char text[320];
    int n = snprintf(text, sizeof text, "WARNING: ");
    va_list arguments;
    va_start(arguments, format);
    // One byte is held back for the newline. After the 9-character prefix 310 bytes remain, so a
    // message that is cut has its terminator at index 318, and strcat then fills 318 and 319, the
    // last two of the 320.
    vsnprintf(text + n, sizeof text - size_t(n) - 1, format, arguments);
    va_end(arguments);
    strcat(text, "\n");
    HOST_DebugOutput(text);
}

bool EVENT_IsReadable(const void* p, size_t size, const char* service) {
    if (!p) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    // The range tests come before the casts, which would drop the high half: 0x100001000 would
    // otherwise be checked as 0x1000.
    if (address > UINT32_MAX || size > UINT32_MAX || !GUEST_IsAccessible(uint32_t(address), uint32_t(size), false)) {
        EVENT_Warn("%s was handed %p, outside the memory level code may use; refused", service, p);
        return false;
    }
    return true;
}

bool EVENT_IsWritable(void* p, size_t size, const char* service) {
    if (!p) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address <= UINT32_MAX && size <= UINT32_MAX && GUEST_IsAccessible(uint32_t(address), uint32_t(size), true))
        return true;
    // Asked before warning, since a record in a loaded unit's data is accepted although the first
    // test failed.
    if (EVENTMODULE_InUnitData(p, size)) return true;
    EVENT_Warn("%s was handed %p to write, outside the memory level code may write; refused", service, p);
    return false;
}

namespace {

Instance* PoolRecord(Instance* instance, bool liteServed, const char* service) {
    if (!instance) return nullptr;
    if (Instance* record = INSTANCE_Validate(instance)) return record;
    // Looked up even when light-weight records are not served, so that the warning can tell one
    // from a pointer that is no instance.
    Instance* lite = LITE_Validate(instance);
    if (lite && liteServed) return lite;
    if (lite)
        EVENT_Warn("%s was handed the light-weight instance %p, which it does not serve; refused", service,
                   static_cast<void*>(instance));
    else
        EVENT_Warn("%s was handed %p, which is no instance; refused", service, static_cast<void*>(instance));
    return nullptr;
}

}  // namespace

Instance* EVENT_Instance(Instance* instance, const char* service) {
    return PoolRecord(instance, false, service);
}

Instance* EVENT_AnyInstance(Instance* instance, const char* service) {
    return PoolRecord(instance, true, service);
}

namespace {

// Whether a terminator follows at address with every byte up to it in the
// memory level code may use. Looked for a page at a time, each page checked
// before it is read; a page shared with memory level code may not use (the
// edge of a record) byte by byte.
bool IsTerminatedText(uint64_t address) {
    // A 64-bit position lets the loop end: after the page at 0xFFFFF000 it becomes 0x100000000,
    // where 32 bits would wrap to 0 and start again.
    for (uint64_t at = address; at <= UINT32_MAX;) {
        const uint64_t pageEnd = (at | 4095) + 1;
        const uint32_t length = uint32_t(pageEnd - at);
        const char* bytes = reinterpret_cast<const char*>(uintptr_t(at));
        if (GUEST_IsAccessible(uint32_t(at), length, false)) {
            if (memchr(bytes, 0, length)) return true;
        } else {
            for (uint32_t i = 0; i < length; ++i) {
                // A terminator found before the first forbidden byte is enough, so a text may end
                // just short of it.
                if (!GUEST_IsAccessible(uint32_t(at + i), 1, false)) return false;
                if (bytes[i] == 0) return true;
            }
        }
        at = pageEnd;
    }
    return false;
}

}  // namespace

const char* EVENT_Text(const char* text, const char* service) {
    if (!text) return nullptr;
    if (!IsTerminatedText(reinterpret_cast<uintptr_t>(text))) {
        EVENT_Warn("%s was handed a text at %p that does not lie in the memory level code may use; refused", service,
                   static_cast<const void*>(text));
        return nullptr;
    }
    return text;
}

const char* EVENT_FileName(const char* name, const char* service) {
    name = EVENT_Text(name, service);
    if (!name) return nullptr;
    if (!UTIL_IsPlainFileName(name)) {
        EVENT_Warn("%s was handed the name \"%.64s\", which would leave the game's folders; refused", service, name);
        return nullptr;
    }
    return name;
}

bool EVENT_CopyName(char* out, size_t size, const char* name, const char* service) {
    // Set first so that a refusal leaves an empty string; size must be at least 1.
    out[0] = 0;
    name = EVENT_Text(name, service);
    if (!name) return false;
    const size_t length = strlen(name);
    if (length >= size)
        EVENT_Warn("%s was handed the name \"%.64s...\", longer than %zu characters; it is cut", service, name,
                   size - 1);
    // With size 8, a name of 7 characters fits whole; one of 10 keeps 7, and the terminator goes
    // to out[7]. A cut name still answers true.
    const size_t kept = length < size ? length : size - 1;
    memcpy(out, name, kept);
    out[kept] = 0;
    return true;
}

bool eventarg::Link::Accept(const MarkupLink* link, const char* service) {
    if (!link) return false;
    if (MARKUP_ValidateLink(g_markupManager, link)) return true;
    EVENT_Warn("%s was handed %p, which is no markup link; refused", service, static_cast<const void*>(link));
    return false;
}

bool eventarg::Wave::Accept(const AttackWave* wave, const char* service) {
    if (!wave) return false;
    for (const StreamUnit& slot : g_streamUnits) {
        // The state is tested first, so the wave table of a unit that is not loaded is not read.
        // The wave pointer itself is only compared.
        if (slot.state != UNITSTATE_LOADED || !slot.data || !slot.data->attackWaves) continue;
        const uint32_t count = slot.data->attackWaves->count;
        for (uint32_t i = 0; i < count; ++i)
            if (ATTACKWAVE_At(slot.data, int32_t(i)) == wave) return true;
    }
    EVENT_Warn("%s was handed %p, which is no attack wave of a loaded unit; refused", service,
               static_cast<const void*>(wave));
    return false;
}

bool eventarg::LoadedObject::Accept(const ObjectData* object, const char* service) {
    if (!object) return false;
    // Compares addresses without reading through the object; a tracked object in another state is
    // refused.
    for (const ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.data == object && entry.state == OBJSTATE_LOADED) return true;
    EVENT_Warn("%s was handed %p, which is no loaded object; refused", service, static_cast<const void*>(object));
    return false;
}

bool eventarg::LoadedUnit::Accept(const StreamUnitData* data, const char* service) {
    if (!data) return false;
    for (const StreamUnit& slot : g_streamUnits)
        if (slot.data == data && slot.state == UNITSTATE_LOADED) return true;
    EVENT_Warn("%s was handed %p, which is no loaded unit; refused", service, static_cast<const void*>(data));
    return false;
}

uint32_t ServiceArguments::Realign(uint32_t word, uint32_t size, uint32_t alignment, bool writable) {
    // Outside level code's memory nothing is copied, and no address near
    // the word is passed on either: an aligned neighbour may be a real
    // record of a pool, which a check by pool would accept.
    if (!GUEST_IsAccessible(word, size, false)) return kNoRecord;
    // With eight copies made or no stack to be had, the service gets kNoRecord rather than the
    // misaligned address.
    const uint32_t to = m_count < kMaxCopies ? GUEST_TakeStack(m_cpu, size, alignment) : 0;
    if (!to) return kNoRecord;
    memcpy(reinterpret_cast<void*>(uintptr_t(to)), reinterpret_cast<const void*>(uintptr_t(word)), size);
    // Marked for copying back only when the parameter is not const and level code may write the
    // original; otherwise the service's changes stay in the copy.
    m_copies[m_count++] = Copy{word, to, size, writable && GUEST_IsAccessible(word, size, true)};
    return to;
}

ServiceArguments::~ServiceArguments() {
    // Goes from last to first: if one record was handed over twice, the first copy made is written
    // back last and its contents stay. The stack is released only afterwards, as the copies lie
    // there.
    for (int i = m_count; i-- > 0;) {
        const Copy& c = m_copies[i];
        if (c.back) memcpy(reinterpret_cast<void*>(uintptr_t(c.from)), reinterpret_cast<const void*>(uintptr_t(c.to)), c.size);
    }
    GUEST_ReleaseStack(m_cpu, m_mark);
}
