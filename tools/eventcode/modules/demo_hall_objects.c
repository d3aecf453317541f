/* The hall's physical objects at work. Six seconds in the lever is used
   (0x800054); when its use has ended (query 127) the level code sets it on
   (0x800055), opens the door (0x800077 with 1) and switches the gate open
   (0x800020), which closes by itself three seconds later. At nine, ten and eleven
   seconds the barrel takes hits of 40, 40 and 30 from the heroine: only the
   third, whose sum passes 100, breaks it. At twelve the heroine picks up the
   gem (0x800002), which goes once its pickup spin ends. At fifteen the
   hall's first checkpoint (intro 2) is activated (0x800032 with 1): it
   becomes her restart point, and the one that was tells itself to switch
   off. The brazier burns
   from the start and sets the woodpile beside it alight by itself. */
#include "event_code.h"
#include "demo_hall_hit.h"

typedef unsigned long long u64;
typedef u64 (*QueryService)(void* instance, i32 code);
typedef u64 (*PostService)(void* instance, i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);

enum {
    kServiceQuery = 0,
    kServicePost = 1,
    kServiceFindByIntroId = 4,
    kPlayerIntroId = 1,
    kLeverIntroId = 40,
    kDoorIntroId = 41,
    kBarrelIntroId = 44,
    kGemIntroId = 45,
    kGateIntroId = 70,
    kCheckpointIntroId = 2,
    kMessageActivateCheckpoint = 0x800032,
    kMessageUse = 0x800054,
    kMessageSwitch = 0x800020,
    kMessageSetSwitch = 0x800055,
    kMessageActivate = 0x800077,
    kMessagePickUp = 0x800002,
    kMessageHit = 0x1000000,
    kQueryTurnedOn = 127,
    kHits = 3
};


/* What the pickup names: the picker and the point of it the gem goes to. */
typedef struct PickUpRecord {
    void* picker;
    i32 point;
} PickUpRecord;

/* Game time in frames of 1/30 s. */
#define USE_LEVER_AT 180.0f
#define FIRST_HIT_AT 270.0f
#define HIT_EVERY 30.0f
#define PICK_UP_AT 360.0f
#define CHECKPOINT_AT 450.0f

static const float s_hitAmounts[kHits] = {40.0f, 40.0f, 30.0f};
static float s_objectsElapsed = 0.0f;
static i32 s_leverUsed = 0;
static i32 s_doorOpened = 0;
static i32 s_hitsDealt = 0;
static i32 s_gemTaken = 0;
static i32 s_checkpointReached = 0;
/* Payloads live in the module's own memory, which the engine may read. */
static HitRecord s_hit = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0, {0, 0, 0}, 0.0f, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0.0f, {0}};
static PickUpRecord s_pickUp = {0, 0};

static void* Find(EventServicesTable* table, i32 introId) {
    return SERVICE(table, kServiceFindByIntroId, FindByIntroIdService)(introId);
}

static void Post(EventServicesTable* table, void* instance, i32 code, i32 data) {
    if (instance) SERVICE(table, kServicePost, PostService)(instance, code, data);
}

void HallObjects_Start(EventServicesTable* table) {
    (void)table;
    s_objectsElapsed = 0.0f;
    s_leverUsed = 0;
    s_doorOpened = 0;
    s_hitsDealt = 0;
    s_gemTaken = 0;
    s_checkpointReached = 0;
}

/* The lever's use has ended once it answers query 127: level code decides
   what a used lever does. */
static void LeverFrame(EventServicesTable* table) {
    void* lever = Find(table, kLeverIntroId);
    if (!lever) return;
    if (!s_leverUsed && s_objectsElapsed >= USE_LEVER_AT) {
        s_leverUsed = 1;
        Post(table, lever, kMessageUse, 0);
    }
    if (s_leverUsed && !s_doorOpened && SERVICE(table, kServiceQuery, QueryService)(lever, kQueryTurnedOn)) {
        s_doorOpened = 1;
        Post(table, lever, kMessageSetSwitch, 1);
        Post(table, Find(table, kDoorIntroId), kMessageActivate, 1);
        Post(table, Find(table, kGateIntroId), kMessageSwitch, 0);
    }
}

static void HitBarrel(EventServicesTable* table) {
    s_hit.source = Find(table, kPlayerIntroId);
    s_hit.amount = s_hitAmounts[s_hitsDealt];
    s_hit.kind = 2;
    s_hit.wordD = -1;
    s_hit.wordF = -1;
    s_hit.wordK = -1;
    s_hit.byteG = 255;
    s_hit.scale = 1.0f;
    Post(table, Find(table, kBarrelIntroId), kMessageHit, (i32)&s_hit);
}

void HallObjects_Frame(GameTracker* tracker, EventServicesTable* table) {
    s_objectsElapsed += FRAME_TIME(tracker);
    LeverFrame(table);
    if (s_hitsDealt < kHits && s_objectsElapsed >= FIRST_HIT_AT + HIT_EVERY * (float)s_hitsDealt) {
        HitBarrel(table);
        ++s_hitsDealt;
    }
    if (!s_gemTaken && s_objectsElapsed >= PICK_UP_AT) {
        s_gemTaken = 1;
        s_pickUp.picker = Find(table, kPlayerIntroId);
        s_pickUp.point = 0;
        if (s_pickUp.picker) Post(table, Find(table, kGemIntroId), kMessagePickUp, (i32)&s_pickUp);
    }
    if (!s_checkpointReached && s_objectsElapsed >= CHECKPOINT_AT) {
        s_checkpointReached = 1;
        Post(table, Find(table, kCheckpointIntroId), kMessageActivateCheckpoint, 1);
    }
}
