/* The hall's north-east corner kills the heroine: from twenty seconds into
   the hall on (once its medkit has healed her; earlier runs up the ramp
   pass through the corner unharmed), once she stands within
   150 of both the east wall and the north wall (the hall's unit lies 500
   west of its coordinates: the walls stand at x 500 and y 400), on the
   platform there, a blow of 15 hurts her, a second one a second later, and
   a second after that she dies falling limp (message 0x40017, death kind 3,
   posted to her alone: the player's objects are every character, and the
   guards would die of it with her). It happens once a hall start: the level
   reloads at her checkpoint after her death and the corner waits again. */
#include "event_code.h"

typedef void (*DamagePlayerService)(i32 amount, i32 type);
typedef unsigned long long (*PostService)(void* instance, i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);
typedef void (*GetPositionService)(void* instance, i32* x, i32* y, i32* z);

enum {
    kServiceFindByIntroId = 4,
    kServicePost = 1,
    kServiceDamagePlayer = 381,
    kServiceGetInstancePosition = 426,
    kPlayerIntroId = 1,
    /* Her proxy keeps her 100 from each wall: the corner is the last 50. */
    kCornerX = 350,
    kCornerY = 250,
    kBlowAmount = 15,
    kBlowType = 8, /* below her lightest reacting hit: hurt, not knocked down */
    kMessageDeath = 0x40017,
    kDeathLimp = 3
};

/* Game time in frames of 1/30 s: from the hall's start, and from her
   arrival in the corner. */
#define ARMED_AT 600.0f
#define SECOND_BLOW_AFTER 30.0f
#define DEATH_AFTER 60.0f

static i32 s_stage = 0; /* 0 waiting, 1 hurt once, 2 hurt twice, 3 dead */
static float s_inCorner = 0.0f;
static float s_deathElapsed = 0.0f;
static i32 s_at[3] = {0, 0, 0}; /* the services write to game memory only */

void HallDeath_Start(EventServicesTable* table) {
    (void)table;
    s_stage = 0;
    s_inCorner = 0.0f;
    s_deathElapsed = 0.0f;
}

static void* Player(EventServicesTable* table) {
    return SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kPlayerIntroId);
}

static i32 InCorner(EventServicesTable* table) {
    void* player = Player(table);
    if (!player) return 0;
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(player, &s_at[0], &s_at[1], &s_at[2]);
    return s_at[0] >= kCornerX && s_at[1] >= kCornerY;
}

void HallDeath_Frame(GameTracker* tracker, EventServicesTable* table) {
    if (s_stage == 3) return;
    s_deathElapsed += FRAME_TIME(tracker);
    if (s_stage == 0) {
        if (s_deathElapsed < ARMED_AT || !InCorner(table)) return;
        s_stage = 1;
        s_inCorner = 0.0f;
        SERVICE(table, kServiceDamagePlayer, DamagePlayerService)(kBlowAmount, kBlowType);
        return;
    }
    s_inCorner += FRAME_TIME(tracker);
    if (s_stage == 1 && s_inCorner >= SECOND_BLOW_AFTER) {
        s_stage = 2;
        SERVICE(table, kServiceDamagePlayer, DamagePlayerService)(kBlowAmount, kBlowType);
    }
    if (s_stage == 2 && s_inCorner >= DEATH_AFTER) {
        void* player = Player(table);
        s_stage = 3;
        if (player) SERVICE(table, kServicePost, PostService)(player, kMessageDeath, kDeathLimp);
    }
}
