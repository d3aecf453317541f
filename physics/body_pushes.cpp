/*
 * Each push, throw or proxy switch funnels into one helper that overwrites a single shared record;
 * no body or proxy is touched.
 */
#include "physics/body_pushes.h"

#include "core/trace/call_record.h"

namespace {

BodyPush s_last;

// Stores the bare pointers without dereferencing them; the name must outlive the record, as string
// literals do.
void Keep(const char* call, const void* target, const Vector& point, float a, float b, int32_t w0 = 0, int32_t w1 = 0,
          int32_t w2 = 0) {
    TRACE_NoteCall(call);
    s_last = BodyPush{call, target, point, {a, b}, {w0, w1, w2}};
}

}  // namespace

void PHYS_ApplyRadialImpulse(Instance* instance, const Vector& point, float range, float strength, int32_t a, int32_t b,
                             int32_t c) {
    Keep("PHYS_ApplyRadialImpulse", instance, point, range, strength, a, b, c);
}

void PHYS_ThrowBodyFromPlayer(void* body, float speed) {
    Keep("PHYS_ThrowBodyFromPlayer", body, Vector(0.0f, 0.0f, 0.0f), speed, 0.0f);
}

void PHYS_SuspendCharacterProxy(CharacterProxy* proxy) {
    Keep("PHYS_SuspendCharacterProxy", proxy, Vector(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
}

void PHYS_ResumeCharacterProxy(CharacterProxy* proxy) {
    Keep("PHYS_ResumeCharacterProxy", proxy, Vector(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
}

// The reference is to the live record, so copy it before comparing two calls.
const BodyPush& PHYS_LastBodyPush() {
    return s_last;
}

// Leaves the call name null, which tells "nothing recorded" from a real call.
void PHYS_ForgetBodyPushes() {
    s_last = BodyPush{};
}
