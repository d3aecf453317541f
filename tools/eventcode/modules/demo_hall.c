/* The demo hall's level code. Every 5 s of game time, from the hall's 3rd
   second on, it pushes the crate up and sideways; the crate's physics prints
   each push and where it comes to rest again.

   The module may gather further sources: each has a start function, called
   once from HallStart below, and DEFINE_FLTUSED stays in this source alone. */
#include "event_code.h"

DEFINE_FLTUSED

typedef void* (*FindByIntroIdService)(i32 introId);
typedef void (*ImpulseAlongAnglesService)(void* instance, const void* angles, i32 amount);

enum {
    kServiceFindByIntroId = 4,
    kServiceApplyImpulseAlongAngles = 300,
    kCrateIntroId = 4,
    /* The crate weighs 50: this sends it off at 20 units a frame. */
    kPushAmount = 1000
};

/* The angles record the push's direction comes from: the z axis of the
   Euler angles (x, y, z, w) turned about x by 0.5 rad, so up and towards -y;
   the translation is not read. */
typedef struct AnglesRecord {
    float angles[4];
    float translation[4];
} AnglesRecord;

/* Game time in frames of 1/30 s: the first push at 3 s, then every 5 s. */
#define FIRST_PUSH 90.0f
#define PUSH_EVERY 150.0f

/* Every global starts initialised: a section with uninitialised data is
   refused. */
static const AnglesRecord s_pushAngles = {{0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
static i32 s_started = 0;
static float s_elapsed = 0.0f; /* game time since the hall started */
static float s_nextPush = FIRST_PUSH;

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

static void CratePushesStart(void) {
    s_elapsed = 0.0f;
    s_nextPush = FIRST_PUSH;
}

/* Pushes once when game time has passed the next push time; a frame long
   enough to pass several of them still pushes once. */
static void CratePushesFrame(GameTracker* tracker, EventServicesTable* table) {
    void* crate;
    s_elapsed += FRAME_TIME(tracker);
    if (s_elapsed < s_nextPush) return;
    while (s_nextPush <= s_elapsed) s_nextPush += PUSH_EVERY;
    crate = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kCrateIntroId);
    if (crate) SERVICE(table, kServiceApplyImpulseAlongAngles, ImpulseAlongAnglesService)(crate, &s_pushAngles, kPushAmount);
}

/* The hall's start hook: each source's start function is called here. */
static void HallStart(GameTracker* tracker, EventServicesTable* table) {
    (void)tracker;
    (void)table;
    CratePushesStart();
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)slot;
    if (!s_started) {
        s_started = 1;
        HallStart(tracker, table);
    }
    CratePushesFrame(tracker, table);
    return 0;
}
