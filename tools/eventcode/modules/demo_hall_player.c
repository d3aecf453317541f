/* The hall's turns with the heroine: six seconds into the hall a blow of 25
   (damage type 1) hurts her, three seconds later a level event heals her
   fully (posted to the player's objects: message 0x40044). */
#include "event_code.h"

typedef void (*DamagePlayerService)(i32 amount, i32 type);
typedef void (*PostToPlayerObjectsService)(i32 code, i32 data);

enum {
    kServicePostToPlayerObjects = 359,
    kServiceDamagePlayer = 381,
    kHurtAmount = 25,
    kHurtType = 1,
    kMessageHealFully = 0x40044
};

/* Game time in frames of 1/30 s. */
#define HURT_AT 180.0f
#define HEAL_AT 270.0f

static float s_playerElapsed = 0.0f;
static i32 s_hurt = 0;
static i32 s_healed = 0;

void HallPlayer_Start(EventServicesTable* table) {
    (void)table;
    s_playerElapsed = 0.0f;
    s_hurt = 0;
    s_healed = 0;
}

void HallPlayer_Frame(GameTracker* tracker, EventServicesTable* table) {
    s_playerElapsed += FRAME_TIME(tracker);
    if (!s_hurt && s_playerElapsed >= HURT_AT) {
        s_hurt = 1;
        SERVICE(table, kServiceDamagePlayer, DamagePlayerService)(kHurtAmount, kHurtType);
    }
    if (!s_healed && s_playerElapsed >= HEAL_AT) {
        s_healed = 1;
        SERVICE(table, kServicePostToPlayerObjects, PostToPlayerObjectsService)(kMessageHealFully, 0);
    }
}
