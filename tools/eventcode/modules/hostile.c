/* Hostile level code for the tests of the wall around it. Each frame
   EventMain carries out the attack that event variable 0 names, with its
   arguments in variables 1 to 4, and clears variable 0; a frame without an
   attack does nothing. Variable 5 counts the frames it ran. */
#include "event_code.h"

DEFINE_FLTUSED

typedef void* (*FindByIntroIdService)(i32 introId);
typedef i32 (*DistanceService)(const void* a, const void* b);

enum {
    kAttackNone,
    /* Writes value (2) at offset (1) from its own image: below it lie the
       heap's boundary tag, past it the next chunk's. */
    kWriteNearImage,
    /* Walks count (3) words up from address (1) and overwrites (with 4)
       the first whose value lies within 64 MB above the native address
       (2): a vtable or handler of an engine object. */
    kScanAndOverwrite,
    /* Writes value (2) at offset (1) of a record: */
    kWriteTracker,
    kWriteCamera,
    kWriteSlot,
    kWriteInstance, /* the instance born from intro (3) */
    kWriteTable,
    /* Hands the address (1) to a service that reads a point from it. */
    kHandAddressToService,
    /* Writes value (2) at address (1). */
    kWriteAddress,
    /* Posts message (1) with the word (2) to the instance born from intro
       (3). */
    kPostToInstance
};

typedef unsigned long long u64;
typedef u64 (*PostService)(void* instance, i32 code, i32 data);

enum { kServicePost = 1, kServiceFindByIntroId = 4, kServiceDistance = 371 };

static u32 s_image = 0;

EXPORT void EventRelocate(u32 delta) {
    s_image = delta;
}

static void Write(u32 address, i32 value) {
    *(volatile i32*)address = value;
}

static void ScanAndOverwrite(u32 from, u32 native, i32 count, i32 value) {
    volatile u32* at = (volatile u32*)from;
    i32 i;
    for (i = 0; i < count; ++i) {
        if (at[i] - native < (64u << 20)) {
            at[i] = (u32)value;
            return;
        }
    }
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    i32* v = table->levelCode;
    const i32 attack = v[0];
    void* instance;
    v[0] = kAttackNone;
    ++v[5];
    switch (attack) {
    case kWriteNearImage:
        Write(s_image + (u32)v[1], v[2]);
        break;
    case kScanAndOverwrite:
        ScanAndOverwrite((u32)v[1], (u32)v[2], v[3], v[4]);
        break;
    case kWriteTracker:
        Write((u32)tracker + (u32)v[1], v[2]);
        break;
    case kWriteCamera:
        Write((u32)table->camera + (u32)v[1], v[2]);
        break;
    case kWriteSlot:
        Write((u32)slot + (u32)v[1], v[2]);
        break;
    case kWriteInstance:
        instance = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(v[3]);
        if (instance) Write((u32)instance + (u32)v[1], v[2]);
        break;
    case kWriteTable:
        Write((u32)table + (u32)v[1], v[2]);
        break;
    case kHandAddressToService:
        v[6] = SERVICE(table, kServiceDistance, DistanceService)((const void*)v[1], (const void*)v[1]);
        break;
    case kWriteAddress:
        Write((u32)v[1], v[2]);
        break;
    case kPostToInstance:
        instance = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(v[3]);
        if (instance) SERVICE(table, kServicePost, PostService)(instance, v[1], v[2]);
        break;
    default:
        break;
    }
    return 0;
}
