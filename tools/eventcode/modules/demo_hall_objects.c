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
   from the start and sets the woodpile beside it alight by itself.

   The rock hangs on the lamp from the start; at eight seconds it is thrown
   at the crate that breaks in stages (0x800010) and costs it a stage. At
   ten the turret's target is locked on that crate (0x800117); when the
   crate has broken (query 193) the lock is let go, and a second later the
   turret is disarmed (0x800110 with 0). At eighteen the medkit is picked up for the
   heroine, who is hurt by 30 in two blows; at twenty it is used and heals her. */
#include "event_code.h"
#include "demo_hall_hit.h"

typedef unsigned long long u64;
typedef u64 (*QueryService)(void* instance, i32 code);
typedef u64 (*PostService)(void* instance, i32 code, i32 data);
typedef void* (*FindByIntroIdService)(i32 introId);
typedef i32 (*AttachKeepPlacementService)(void* child, i32 parentIntroId, i32 segment);
typedef void (*GetPositionService)(void* instance, i32* x, i32* y, i32* z);
typedef void (*DamagePlayerService)(i32 amount, i32 type);

enum {
    kServiceQuery = 0,
    kServicePost = 1,
    kServiceFindByIntroId = 4,
    kServiceAttachKeepPlacement = 109,
    kServiceDamagePlayer = 381,
    kServiceGetInstancePosition = 426,
    kLampIntroId = 5,
    kTurretIntroId = 60,
    kStagedCrateIntroId = 61,
    kMedkitIntroId = 62,
    kRockIntroId = 63,
    kMessageThrow = 0x800010,
    kMessageTurretArm = 0x800110,
    kMessageTurretLock = 0x800117,
    kMessageItemUse = 0x800120,
    kQueryBroken = 193,
    kThrowAtPoint = 2,
    kMedkitBlow = 15,
    kMedkitHurtType = 8,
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


/* The attach record a pickup reads (32 bytes): the point of the picker the
   item goes to at 12, the picker at 16; the rest is not read. */
typedef struct PickUpRecord {
    void* instance;
    i32 a, b;
    i32 point;
    void* picker;
    i32 unread[3];
} PickUpRecord;

/* Game time in frames of 1/30 s. */
#define USE_LEVER_AT 180.0f
#define FIRST_HIT_AT 270.0f
#define HIT_EVERY 30.0f
#define PICK_UP_AT 360.0f
#define CHECKPOINT_AT 450.0f
#define THROW_ROCK_AT 240.0f
#define LOCK_TURRET_AT 300.0f
#define TAKE_MEDKIT_AT 540.0f
#define SECOND_BLOW_AT 585.0f
#define USE_MEDKIT_AT 600.0f
#define DISARM_AFTER 30.0f

/* A throw as the thrown prop reads it: the point at 16, the launch mode at
   80, the speed at 84 (negative: the prop's own), the hit's amount at 100;
   its points are vectors on 16-byte bounds. */
typedef struct __attribute__((aligned(16))) ThrowRecord {
    void* target;
    unsigned char spare4[12];
    float targetPoint[4];
    float direction[4];
    float velocity[4];
    float spin[3];
    u32 unread76;
    short launchMode;
    short rotationMode;
    float speed;
    float verticalAcceleration;
    float pitchOffset;
    u32 unread96;
    float hitAmount;
    float verticalSpeed;
    i32 homingFrames;
    u32 unread112;
} ThrowRecord;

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
static PickUpRecord s_pickUp;
/* Thrown at a point (mode 2) at the rock's own speed (-1), hitting for 10. */
static ThrowRecord s_throw = {0,    {0}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                              {0.0f, 0.0f, 0.0f}, 0, kThrowAtPoint, 0, -1.0f, 0.0f, 0.0f, 0, 10.0f, 0.0f, 0, 0};
static PickUpRecord s_medkitPickUp;
static i32 s_rockHung = 0;
static i32 s_rockThrown = 0;
static i32 s_turretLocked = 0;
static i32 s_turretDone = 0;
static float s_turretFreedAt = 0.0f;
static i32 s_medkitTaken = 0;
static i32 s_secondBlow = 0;
static i32 s_medkitUsed = 0;
/* The services write to game memory only. */
static i32 s_crate2At[3] = {0, 0, 0};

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
    s_rockHung = 0;
    s_rockThrown = 0;
    s_turretLocked = 0;
    s_turretDone = 0;
    s_turretFreedAt = 0.0f;
    s_medkitTaken = 0;
    s_secondBlow = 0;
    s_medkitUsed = 0;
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

/* The rock hangs where it was born, on the lamp, until it is thrown at the
   middle of the staged crate. */
static void RockFrame(EventServicesTable* table) {
    void* rock = Find(table, kRockIntroId);
    void* crate = Find(table, kStagedCrateIntroId);
    if (!rock) return;
    if (!s_rockHung) {
        s_rockHung = 1;
        SERVICE(table, kServiceAttachKeepPlacement, AttachKeepPlacementService)(rock, kLampIntroId, 0);
    }
    if (s_rockThrown || s_objectsElapsed < THROW_ROCK_AT || !crate) return;
    s_rockThrown = 1;
    SERVICE(table, kServiceGetInstancePosition, GetPositionService)(crate, &s_crate2At[0], &s_crate2At[1],
                                                                    &s_crate2At[2]);
    s_throw.targetPoint[0] = (float)s_crate2At[0];
    s_throw.targetPoint[1] = (float)s_crate2At[1];
    s_throw.targetPoint[2] = (float)s_crate2At[2] + 60.0f;
    Post(table, rock, kMessageThrow, (i32)&s_throw);
}

/* The turret shoots at the staged crate until it has broken. */
static void TurretFrame(EventServicesTable* table) {
    void* turret = Find(table, kTurretIntroId);
    void* crate = Find(table, kStagedCrateIntroId);
    if (!turret || s_turretDone) return;
    if (!s_turretLocked && s_objectsElapsed >= LOCK_TURRET_AT && crate) {
        s_turretLocked = 1;
        Post(table, turret, kMessageTurretLock, (i32)crate);
    }
    if (s_turretLocked && !s_turretFreedAt && crate &&
        SERVICE(table, kServiceQuery, QueryService)(crate, kQueryBroken)) {
        s_turretFreedAt = s_objectsElapsed;
        Post(table, turret, kMessageTurretLock, 0);
    }
    /* Disarmed once its cool-down (15 frames) has run out. */
    if (s_turretFreedAt && s_objectsElapsed >= s_turretFreedAt + DISARM_AFTER) {
        s_turretDone = 1;
        Post(table, turret, kMessageTurretArm, 0);
    }
}

/* The medkit is picked up for her, she is hurt by 30, and its one use heals
   her. The hurt comes as two blows of 15 a second and a half apart: a blow of
   30 is a heavy hit that knocks her down wherever she runs, and a second blow
   while she still smarts from the first would not count. */
static void MedkitFrame(EventServicesTable* table) {
    void* medkit = Find(table, kMedkitIntroId);
    if (!medkit) return;
    if (!s_medkitTaken && s_objectsElapsed >= TAKE_MEDKIT_AT) {
        s_medkitTaken = 1;
        s_medkitPickUp.picker = Find(table, kPlayerIntroId);
        s_medkitPickUp.point = 0;
        if (!s_medkitPickUp.picker) return;
        Post(table, medkit, kMessagePickUp, (i32)&s_medkitPickUp);
        SERVICE(table, kServiceDamagePlayer, DamagePlayerService)(kMedkitBlow, kMedkitHurtType);
    }
    if (s_medkitTaken && !s_secondBlow && s_objectsElapsed >= SECOND_BLOW_AT) {
        s_secondBlow = 1;
        SERVICE(table, kServiceDamagePlayer, DamagePlayerService)(kMedkitBlow, kMedkitHurtType);
    }
    if (s_medkitTaken && !s_medkitUsed && s_objectsElapsed >= USE_MEDKIT_AT) {
        s_medkitUsed = 1;
        Post(table, medkit, kMessageItemUse, 0);
    }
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
    RockFrame(table);
    TurretFrame(table);
    MedkitFrame(table);
}
