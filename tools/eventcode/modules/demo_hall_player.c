/* The hall's turns with the heroine: six seconds into the hall a blow of 25
   hurts her (damage type 8, below her tuning's lightest reacting hit: she
   is hurt without being knocked down while she stands), three seconds later
   a level event heals her fully (posted to the player's objects: message
   0x40044). At eleven seconds she is set down 200 units north of the crate
   (+y), so that the crate lies before her (she faces -y) and becomes her aim
   target; at thirteen she goes back where she stood, the crate behind her. */
#include "event_code.h"

typedef void (*DamagePlayerService)(i32 amount, i32 type);
typedef void (*PostToPlayerObjectsService)(i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);
typedef void (*GetPositionService)(void* instance, i32* x, i32* y, i32* z);
typedef void (*SetPositionService)(void* instance, i32 x, i32 y, i32 z);

enum {
    kServiceFindByIntroId = 4,
    kServiceGetInstancePosition = 426,
    kServiceSetInstancePosition = 428,
    kPlayerIntroId = 1,
    kCrateIntroId = 4,
    kBeforeCrate = 200,
    kServicePostToPlayerObjects = 359,
    kServiceDamagePlayer = 381,
    kHurtAmount = 25,
    kHurtType = 8,
    kMessageHealFully = 0x40044
};

/* Game time in frames of 1/30 s. */
#define HURT_AT 180.0f
#define HEAL_AT 270.0f
#define FACE_CRATE_AT 330.0f
#define TURN_AWAY_AT 390.0f

static float s_playerElapsed = 0.0f;
static i32 s_hurt = 0;
static i32 s_healed = 0;
static i32 s_moves = 0;
/* The services write to game memory only. */
static i32 s_stoodAt[3] = {0, 0, 0};
static i32 s_crateAt[3] = {0, 0, 0};

void HallPlayer_Start(EventServicesTable* table) {
    (void)table;
    s_playerElapsed = 0.0f;
    s_hurt = 0;
    s_healed = 0;
    s_moves = 0;
}

static void FaceCrate(EventServicesTable* table) {
    void* player = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kPlayerIntroId);
    void* crate = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kCrateIntroId);
    if (!player || !crate) return;
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(player, &s_stoodAt[0], &s_stoodAt[1], &s_stoodAt[2]);
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(crate, &s_crateAt[0], &s_crateAt[1], &s_crateAt[2]);
    SERVICE(table, kServiceSetInstancePosition, SetPositionService)(player, s_crateAt[0], s_crateAt[1] + kBeforeCrate,
                                                                    s_stoodAt[2]);
}

static void TurnAway(EventServicesTable* table) {
    void* player = SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(kPlayerIntroId);
    if (player)
        SERVICE(table, kServiceSetInstancePosition, SetPositionService)(player, s_stoodAt[0], s_stoodAt[1], s_stoodAt[2]);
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
    if (s_moves == 0 && s_playerElapsed >= FACE_CRATE_AT) {
        s_moves = 1;
        FaceCrate(table);
    }
    if (s_moves == 1 && s_playerElapsed >= TURN_AWAY_AT) {
        s_moves = 2;
        TurnAway(table);
    }
}
