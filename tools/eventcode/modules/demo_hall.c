/* The demo hall's level code. Every 5 s of game time, from the hall's 3rd
   second on, it pushes the crate up and sideways; every 10 s a blast at the
   crate's feet (a radial impulse around the charge, moved there first) lifts
   it. The crate's physics prints each push and where it comes to rest
   again. At the start the camera rides the hall's camera path
   (demo_hall_camera.c); when it is done the hall's cinematic scene plays,
   then a movie (demo_hall_scene.c). A hint and the objective appear on the
   heads-up display in the first seconds (demo_hall_hints.c). At six seconds
   the heroine is hurt and at nine healed (demo_hall_player.c). The hall's
   physical objects are used, hit and picked up (demo_hall_objects.c). At
   5 s guard_01 gets a fourth station; from 30 s on it is knocked back, hit
   and killed (demo_hall_guard.c). Her death waits in the north-east corner
   (demo_hall_death.c).

   The module may gather further sources: each has a start function, called
   once from HallStart below, and DEFINE_FLTUSED stays in this source alone. */
#include "event_code.h"

DEFINE_FLTUSED

void HallMusic_Start(EventServicesTable* table);
void HallCamera_Start(EventServicesTable* table, StreamUnit* slot);
i32 HallCamera_Frame(EventServicesTable* table);
void HallScene_Start(EventServicesTable* table);
void HallScene_Frame(EventServicesTable* table);
void HallHints_Start(EventServicesTable* table);
void HallHints_Frame(GameTracker* tracker, EventServicesTable* table);
void HallPlayer_Start(EventServicesTable* table);
void HallPlayer_Frame(GameTracker* tracker, EventServicesTable* table);
void HallObjects_Start(EventServicesTable* table);
void HallObjects_Frame(GameTracker* tracker, EventServicesTable* table);
void HallGuard_Start(EventServicesTable* table);
void HallGuard_Frame(GameTracker* tracker, EventServicesTable* table);
void HallDeath_Start(EventServicesTable* table);
void HallDeath_Frame(GameTracker* tracker, EventServicesTable* table);

typedef void* (*FindByIntroIdService)(i32 introId);
typedef void (*ImpulseAlongAnglesService)(void* instance, const void* angles, i32 amount);
typedef void (*ImpulseAtService)(void* instance, i32 strength, i32 radius);
typedef void (*GetPositionService)(void* instance, i32* x, i32* y, i32* z);
typedef void (*SetPositionService)(void* instance, i32 x, i32 y, i32 z);

enum {
    kServiceFindByIntroId = 4,
    kServiceApplyImpulseAt = 256,
    kServiceApplyImpulseAlongAngles = 300,
    kServiceGetInstancePosition = 426,
    kServiceSetInstancePosition = 428,
    kCrateIntroId = 4,
    kChargeIntroId = 7,
    /* The charge goes 40 below the crate's centre, 10 above the floor: the
       push of the crate's box (its area 60000 × 0.0004 × 40, at 40 of 200
       units' range) is 768, straight up. */
    kBlastBelow = 40,
    kBlastStrength = 40,
    kBlastRange = 200,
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
#define BLAST_EVERY 300.0f

/* Every global starts initialised: a section with uninitialised data is
   refused. */
static const AnglesRecord s_pushAngles = {{0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
static i32 s_started = 0;
static float s_elapsed = 0.0f; /* game time since the hall started */
static float s_nextPush = FIRST_PUSH;
static float s_nextBlast = BLAST_EVERY;
static i32 s_crateAt[3] = {0, 0, 0}; /* the services write to game memory only */

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

static void CratePushesStart(void) {
    s_elapsed = 0.0f;
    s_nextPush = FIRST_PUSH;
    s_nextBlast = BLAST_EVERY;
}

/* Whether game time has passed the due time; then the next is due a period
   later, past the present: a frame long enough to pass several still
   answers once. */
static i32 Due(float* due, float period) {
    if (s_elapsed < *due) return 0;
    while (*due <= s_elapsed) *due += period;
    return 1;
}

static void Blast(EventServicesTable* table, void* crate) {
    void* charge = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kChargeIntroId);
    if (!charge) return;
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(crate, &s_crateAt[0], &s_crateAt[1], &s_crateAt[2]);
    SERVICE(table, kServiceSetInstancePosition, SetPositionService)(charge, s_crateAt[0], s_crateAt[1],
                                                                    s_crateAt[2] - kBlastBelow);
    SERVICE(table, kServiceApplyImpulseAt, ImpulseAtService)(charge, kBlastStrength, kBlastRange);
}

static void CratePushesFrame(GameTracker* tracker, EventServicesTable* table) {
    void* crate;
    i32 push, blast;
    s_elapsed += FRAME_TIME(tracker);
    push = Due(&s_nextPush, PUSH_EVERY);
    blast = Due(&s_nextBlast, BLAST_EVERY);
    if (!push && !blast) return;
    crate = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kCrateIntroId);
    if (!crate) return;
    if (push) SERVICE(table, kServiceApplyImpulseAlongAngles, ImpulseAlongAnglesService)(crate, &s_pushAngles, kPushAmount);
    if (blast) Blast(table, crate);
}

/* The hall's start hook: each source's start function is called here. */
static void HallStart(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    CratePushesStart();
    HallMusic_Start(table);
    HallCamera_Start(table, slot);
    HallHints_Start(table);
    HallPlayer_Start(table);
    HallObjects_Start(table);
    HallGuard_Start(table);
    HallDeath_Start(table);
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    if (!s_started) {
        s_started = 1;
        HallStart(tracker, slot, table);
    }
    CratePushesFrame(tracker, table);
    HallHints_Frame(tracker, table);
    HallPlayer_Frame(tracker, table);
    HallObjects_Frame(tracker, table);
    HallGuard_Frame(tracker, table);
    HallDeath_Frame(tracker, table);
    if (HallCamera_Frame(table)) HallScene_Start(table);
    HallScene_Frame(table);
    return 0;
}
