/* The demo yard's level code: it pulls the triggers of the yard's weapons
   with fire records built in its own memory (0x800120). Every 4 s the
   pistol fires at the dummy, six times in all, its clip; at 6 s the
   crossbow looses a bolt at the dummy; at 10 s the mortar lobs a bomb at a
   point 150 before the dummy, whose blast reaches it and the wall beside
   it; at 12 s it raises the pool's surface by 30 at 2 a frame (0x80009e
   with {4, 30, 2}); at 16 s it switches on the motor of the drawbridge's hinge (0x8000a2
   with joint 0, axis 0), which lowers the deck. */
#include "event_code.h"

DEFINE_FLTUSED

typedef unsigned long long u64;
typedef u64 (*PostService)(void* instance, i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);
typedef void (*GetPositionService)(void* instance, i32* x, i32* y, i32* z);

enum {
    kServicePost = 1,
    kServiceFindByIntroId = 4,
    kServiceGetInstancePosition = 426,
    kCrossbowIntroId = 80,
    kPistolIntroId = 81,
    kMortarIntroId = 82,
    kDummyIntroId = 83,
    kDrawbridgeIntroId = 92,
    kPoolIntroId = 76,
    kMessageMoveSurface = 0x80009e,
    kMessageMotorSwitch = 0x8000a2,
    kMessageFire = 0x800120,
    kPistolShots = 6,
    /* The dummy's middle stands this high above its feet. */
    kDummyMiddle = 80,
    kShortOfDummy = 150
};

/* A trigger pull as the engine reads it: the aim at 16, the spread at 32,
   the damage at 40, the target at 52, the height offset and the greatest
   vertical speed at 58 and 60. */
typedef struct FireRecord {
    unsigned char spare0, hitParameter, spare2[14];
    float aim[4];
    float spread;
    float speed;
    float damage;
    i32 damageKind;
    u32 spare48;
    void* target;
    unsigned short spare56, heightOffset, maxVerticalSpeed, spare62;
} FireRecord;

/* Game time in frames of 1/30 s. */
#define PISTOL_EVERY 120.0f
#define CROSSBOW_AT 180.0f
#define MORTAR_AT 300.0f
#define DRAWBRIDGE_AT 480.0f
#define POOL_RISES_AT 360.0f

/* The pool's surface rises 30 (mode 4, by a height) at 2 a frame. */
static i32 s_rise[3] = {4, 30, 2};
static i32 s_poolRisen = 0;

/* Joint 0's motor on axis 0: the drawbridge's hinge lowers the deck. */
typedef struct JointAxisWord {
    i32 joint, axis, value;
} JointAxisWord;
static JointAxisWord s_motorOn = {0, 0, 1};
static i32 s_drawbridgeLowered = 0;

static i32 s_started = 0;
static float s_elapsed = 0.0f;
static i32 s_pistolShots = 0;
static i32 s_crossbowFired = 0;
static i32 s_mortarFired = 0;
/* One record per weapon: a posted record is read when its message is
   handled, which may be after this frame's code has run. */
static FireRecord s_records[3] = {{0, 0, {0}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 0, {0}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 0, {0}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0}};
static i32 s_at[3] = {0, 0, 0}; /* the services write to game memory only */

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

static void* Find(EventServicesTable* table, i32 introId) {
    return SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(introId);
}

/* Pulls the weapon's trigger, aimed at the dummy's middle, or short of it
   along the line from the weapon. */
static void Fire(EventServicesTable* table, i32 weaponIntroId, FireRecord* record, i32 short_) {
    void* weapon = Find(table, weaponIntroId);
    void* dummy = Find(table, kDummyIntroId);
    float dx, dy, length;
    i32 wx, wy;
    if (!weapon || !dummy) return;
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(weapon, &s_at[0], &s_at[1], &s_at[2]);
    wx = s_at[0];
    wy = s_at[1];
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(dummy, &s_at[0], &s_at[1], &s_at[2]);
    record->aim[0] = (float)s_at[0];
    record->aim[1] = (float)s_at[1];
    record->aim[2] = (float)(s_at[2] + kDummyMiddle);
    if (short_) {
        dx = (float)(s_at[0] - wx);
        dy = (float)(s_at[1] - wy);
        length = dx * dx + dy * dy;
        if (length > 0.0f) {
            /* Newton's steps toward the square root: no C library here. */
            float root = length, step;
            i32 k;
            for (k = 0; k < 30; ++k) root = 0.5f * (root + length / root);
            step = (float)kShortOfDummy / root;
            record->aim[0] -= dx * step;
            record->aim[1] -= dy * step;
        }
        record->aim[2] = (float)s_at[2];
    }
    record->spread = 0.0f;
    record->damage = 20.0f;
    record->target = dummy;
    record->heightOffset = 0;
    record->maxVerticalSpeed = 1000;
    SERVICE(table, kServicePost, PostService)(weapon, kMessageFire, (i32)record);
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)slot;
    if (!s_started) {
        s_started = 1;
        s_elapsed = 0.0f;
    }
    s_elapsed += FRAME_TIME(tracker);
    if (s_pistolShots < kPistolShots && s_elapsed >= PISTOL_EVERY * (float)(s_pistolShots + 1)) {
        ++s_pistolShots;
        Fire(table, kPistolIntroId, &s_records[0], 0);
    }
    if (!s_crossbowFired && s_elapsed >= CROSSBOW_AT) {
        s_crossbowFired = 1;
        Fire(table, kCrossbowIntroId, &s_records[1], 0);
    }
    if (!s_mortarFired && s_elapsed >= MORTAR_AT) {
        s_mortarFired = 1;
        Fire(table, kMortarIntroId, &s_records[2], 1);
    }
    if (!s_poolRisen && s_elapsed >= POOL_RISES_AT) {
        void* pool = Find(table, kPoolIntroId);
        s_poolRisen = 1;
        if (pool) SERVICE(table, kServicePost, PostService)(pool, kMessageMoveSurface, (i32)s_rise);
    }
    if (!s_drawbridgeLowered && s_elapsed >= DRAWBRIDGE_AT) {
        void* drawbridge = Find(table, kDrawbridgeIntroId);
        s_drawbridgeLowered = 1;
        if (drawbridge) SERVICE(table, kServicePost, PostService)(drawbridge, kMessageMotorSwitch, (i32)&s_motorOn);
    }
    return 0;
}
