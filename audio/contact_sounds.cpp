/*
 * Keeps one allocated array of joint rows, while contacts and joint limits are answered with
 * nothing and the sound setters only note the call. Init must come first for there to be rows to
 * clear or reset.
 */
#include "audio/contact_sounds.h"

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"

void SOUND_UpdateContactSounds(float) {
    TRACE_NoteCall("SOUND_UpdateContactSounds");
}
ContactSounds g_contactSounds;

void ContactSounds::Init(ContactSounds* c, const ContactSoundLimits& limits) {
    // Existing rows end a repeated call here, so the first array is not lost.
    if (c->rows || limits.jointRows <= 0) return;
    c->rows = static_cast<ContactSoundRow*>(MEM_Alloc(uint32_t(limits.jointRows) * sizeof(ContactSoundRow)));
    if (!c->rows) return;
    // The count is set only once the array exists, so after a failed allocation the row loops have
    // nothing to visit.
    c->rowCount = limits.jointRows;
    c->recordCapacity = limits.records;
    for (int32_t i = 0; i < c->rowCount; ++i) c->rows[i] = ContactSoundRow{nullptr, nullptr, {0, 0}, 1.0f};
}

void ContactSounds::Release(ContactSounds* c) {
    MEM_Free(c->rows);
    *c = ContactSounds{};
}

void* ContactSounds::AddContact(ContactSounds*, RigidBody*, RigidBody*, void*) {
    return nullptr;
}

void ContactSounds::SetContactPoint(void*, const ContactPoint*) {
}

void ContactSounds::ClearBodyEntry(ContactSounds* c, int32_t joint) {
    if (joint < 0 || joint >= c->rowCount) return;
    c->rows[joint] = ContactSoundRow{nullptr, nullptr, {0, 0}, 1.0f};
}

void ContactSounds::SetBodyEntry(ContactSounds*, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("ContactSounds::SetBodyEntry");
}

void ContactSounds::SetJointSoundParams(ContactSounds*, int32_t, uint32_t, uint32_t) {
    TRACE_NoteCall("ContactSounds::SetJointSoundParams");
}

bool ContactSounds::JointLimitSound(ContactSounds*, const JointLimitEvent*) {
    return false;
}

void ContactSounds::ResetRows(ContactSounds* c) {
    for (int32_t i = 0; i < c->rowCount; ++i) {
        ContactSoundRow& row = c->rows[i];
        // Unlike ClearBodyEntry, this carries the first spare word over.
        row = ContactSoundRow{nullptr, nullptr, {row.spare[0], 0}, 1.0f};
    }
}
