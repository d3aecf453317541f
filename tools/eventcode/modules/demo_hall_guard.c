/* The hall's level code at guard_01 (intro 50). At 5 s, while it is still on
   its rounds, it gives the guard a fourth station (hall marker 53) with a
   look marker (54), which it turns to face once there. Each record naming the heroine as source: at 30 s a knock-back (0x200007) throws it, it lands and
   gets up; at 36 and 40 s hits of 30 (0x1000000, kind 0) take 30 of its 100
   health each; at 44 s a hit of 40 kills it. */
#include "event_code.h"
#include "demo_hall_hit.h"

typedef unsigned long long u64;
typedef u64 (*PostService)(void* instance, i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);

enum {
    kServicePost = 1,
    kServiceFindByIntroId = 4,
    kPlayerIntroId = 1,
    kGuardIntroId = 50,
    kMessageKnockBack = 0x200007,
    kMessageHit = 0x1000000,
    kMessageAddStation = 0x2000013,
    kHallUnitId = 1,
    kFourthStationMarker = 53,
    kFourthStationLook = 54,
    kGuardHits = 3
};

/* A knock-back as the engine reads it: the source at byte 0, then the
   strength, heading and pitch at 36, 40 and 44. */
typedef struct ReactionRecord {
    void* source;
    i32 limits[8];
    float strength;
    float heading;
    float pitch;
    i32 kind;
    i32 word;
    short shorts[2];
    i32 words[2];
    unsigned char spare[12];
} ReactionRecord;

/* A station from markers: the stand point, the look marker (-1 none) and
   their units, the seconds to stay, an animation index (-1 the default) and
   its mode. */
typedef struct StationSpec {
    i32 marker;
    i32 unit;
    i32 lookMarker;
    i32 lookUnit;
    i32 duration;
    i32 animation;
    i32 animationMode;
} StationSpec;

/* Game time in frames of 1/30 s. */
#define FOURTH_STATION_AT 150.0f
#define KNOCK_BACK_AT 900.0f
#define KNOCK_BACK_STRENGTH 10.0f

static const float s_guardHitAt[kGuardHits] = {1080.0f, 1200.0f, 1320.0f};
static const float s_guardHitAmounts[kGuardHits] = {30.0f, 30.0f, 40.0f};
static float s_guardElapsed = 0.0f;
static i32 s_knockedBack = 0;
static i32 s_stationAdded = 0;
static i32 s_guardHitsDealt = 0;
/* Payloads live in the module's own memory, which the engine may read. */
static StationSpec s_fourthStation = {kFourthStationMarker, kHallUnitId, kFourthStationLook, kHallUnitId, 0, -1, 0};
static ReactionRecord s_knockBack = {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, 0.0f, 0.0f, 0, 0, {0, 0}, {0, 0}, {0}};
static HitRecord s_guardHit = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0, {0, 0, 0}, 0.0f, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0.0f, {0}};

static void* Find(EventServicesTable* table, i32 introId) {
    return SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(introId);
}

void HallGuard_Start(EventServicesTable* table) {
    (void)table;
    s_guardElapsed = 0.0f;
    s_knockedBack = 0;
    s_stationAdded = 0;
    s_guardHitsDealt = 0;
}

static void KnockBack(EventServicesTable* table, void* guard) {
    s_knockBack.source = Find(table, kPlayerIntroId);
    s_knockBack.strength = KNOCK_BACK_STRENGTH;
    s_knockBack.heading = 0.0f;
    s_knockBack.pitch = 0.0f;
    SERVICE(table, kServicePost, PostService)(guard, kMessageKnockBack, (i32)&s_knockBack);
}

static void HitGuard(EventServicesTable* table, void* guard) {
    s_guardHit.source = Find(table, kPlayerIntroId);
    s_guardHit.amount = s_guardHitAmounts[s_guardHitsDealt];
    s_guardHit.kind = 0;
    s_guardHit.wordD = -1;
    s_guardHit.wordF = -1;
    s_guardHit.wordK = -1;
    s_guardHit.byteG = 255;
    s_guardHit.scale = 1.0f;
    SERVICE(table, kServicePost, PostService)(guard, kMessageHit, (i32)&s_guardHit);
}

void HallGuard_Frame(GameTracker* tracker, EventServicesTable* table) {
    void* guard;
    s_guardElapsed += FRAME_TIME(tracker);
    if (s_knockedBack && s_guardHitsDealt == kGuardHits) return;
    guard = Find(table, kGuardIntroId);
    if (!guard) return;
    if (!s_stationAdded && s_guardElapsed >= FOURTH_STATION_AT) {
        s_stationAdded = 1;
        SERVICE(table, kServicePost, PostService)(guard, kMessageAddStation, (i32)&s_fourthStation);
    }
    if (!s_knockedBack && s_guardElapsed >= KNOCK_BACK_AT) {
        s_knockedBack = 1;
        KnockBack(table, guard);
    }
    if (s_guardHitsDealt < kGuardHits && s_guardElapsed >= s_guardHitAt[s_guardHitsDealt]) {
        HitGuard(table, guard);
        ++s_guardHitsDealt;
    }
}
