#pragma once
#include <cstdint>

struct ContactPoint;
struct JointLimitEvent;
struct RigidBody;

// The sounds of physical contacts and joint limits. Its tables are sized
// once; the sounds themselves are not made yet, so a contact asks for a
// record and gets none, and a joint limit plays nothing.

// The capacity record: {spare, contact records, joint rows, spare}.
struct ContactSoundLimits {
    void* spare0;
    int32_t records;
    int32_t jointRows;
    int32_t spare12;
};

// A joint's row: {sound, record, two spare words, volume scale}.
struct ContactSoundRow {
    void* sound;
    void* record;
    uint32_t spare[2];
    float scale;
};

struct ContactSounds {
    ContactSoundRow* rows;
    int32_t rowCount;
    int32_t recordCapacity;

    // Sizes the tables once; later calls do nothing.
    static void Init(ContactSounds* component, const ContactSoundLimits& limits);
    static void Release(ContactSounds* component);
    static void* AddContact(ContactSounds* component, RigidBody* first, RigidBody* second, void* spare);
    static void SetContactPoint(void* record, const ContactPoint* point);
    // Row of a joint index; outside the rows, nothing.
    static void ClearBodyEntry(ContactSounds* component, int32_t joint);
    // A rope joint's sound and its two parameters: noted until the sounds
    // are made.
    static void SetBodyEntry(ContactSounds* component, int32_t joint, int32_t sound, int32_t kind);
    static void SetJointSoundParams(ContactSounds* component, int32_t joint, uint32_t first, uint32_t second);
    static bool JointLimitSound(ContactSounds* component, const JointLimitEvent* event);
    // Every row back to {null, null, its first spare word, 0, 1.0}.
    static void ResetRows(ContactSounds* component);
};

extern ContactSounds g_contactSounds;

// The step's contact sounds: noted until the sounds are made.
void SOUND_UpdateContactSounds(float timeMult);
