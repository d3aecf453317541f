#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/util/list.h"

struct AnimComponent;
struct AnimSetPlayer;
struct FlammableState;
struct CharacterProxy;
struct CollisionListHeader;
struct InstanceGeomList;
struct GameTracker;
struct Instance;
struct InstanceSoundData;
struct Intro;
struct ObjectData;
struct RigidBody;
struct SoftBodyPart;

// An instance's behaviour: plain function pointers, copied from its object's
// class row at birth. Init runs at birth and again, with `deinit` set, at
// removal. The message payload and the query answer are 32-bit words that
// may hold addresses (query answers widen to 64 bits).
using InstanceInitHandler = void (*)(Instance*, GameTracker*);
using InstanceProcessHandler = void (*)(Instance*, GameTracker*);
using InstanceQueryHandler = uint64_t (*)(Instance*, uint32_t code);
using InstanceMessageHandler = uint64_t (*)(Instance*, uint32_t code, uint32_t payload);

// flags.
constexpr uint32_t INSTANCE_FLAG_AT_INTRO_PLACEMENT = 0x1;  // its matrices stay at its intro's placement
constexpr uint32_t INSTANCE_FLAG_DYNAMIC = 0x2;            // born through INSTANCE_FinishBirth
constexpr uint32_t INSTANCE_FLAG_FRAME_BITS = 0x8000001C;  // cleared at the start of every process pass
constexpr uint32_t INSTANCE_FLAG_DEAD = 0x20;
constexpr uint32_t INSTANCE_FLAG_PROBE_IGNORED = 0x40;    // left out by the running line probe
constexpr uint32_t INSTANCE_FLAG_NO_TEXTURE_ANIM = 0x80;  // its draw does not advance texture animations
constexpr uint32_t INSTANCE_FLAG_DRAWN = 0x200;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x400;  // the dead flag is cleared instead of removing it
constexpr uint32_t INSTANCE_FLAG_HIDDEN = 0x800;
constexpr uint32_t INSTANCE_FLAG_MATRICES_BUILT = 0x4000;  // also: its extra segments need recomputing
constexpr uint32_t INSTANCE_FLAG_KILL_AT_ANIM_EVENT = 0x8000;
constexpr uint32_t INSTANCE_FLAG_CLASS_INIT = 0x10000;
constexpr uint32_t INSTANCE_FLAG_DEINIT = 0x20000;
constexpr uint32_t INSTANCE_FLAG_SUSPEND_SAVED = 0x40000;
constexpr uint32_t INSTANCE_FLAG_NO_SPLINE = 0x100000;
constexpr uint32_t INSTANCE_FLAG_NO_PROCESS = 0x200000;
constexpr uint32_t INSTANCE_FLAG_LITE = 0x400000;
constexpr uint32_t INSTANCE_FLAG_RECORD_DEATH = 0x800000;
constexpr uint32_t INSTANCE_FLAG_SPLINE_REVERSE = 0x1000000;
constexpr uint32_t INSTANCE_FLAG_SPLINE_PLAYING = 0x2000000;
constexpr uint32_t INSTANCE_FLAG_GROUND_PROBED = 0x8000000;
constexpr uint32_t INSTANCE_FLAG_CASTS_SHADOW = 0x10000000;
constexpr uint32_t INSTANCE_FLAG_COPIED_20000000 = 0x20000000;
constexpr uint32_t INSTANCE_FLAG_FADING = 0x40000000;
// flags2.
constexpr uint32_t INSTANCE_FLAG2_ASLEEP = 0x1;
constexpr uint32_t INSTANCE_FLAG2_SAVE_FLAGS = 0x4;
constexpr uint32_t INSTANCE_FLAG2_ATTACHED = 0x8;
constexpr uint32_t INSTANCE_FLAG2_COPIED_20 = 0x20;
constexpr uint32_t INSTANCE_FLAG2_COPIED_40 = 0x40;
constexpr uint32_t INSTANCE_FLAG2_KEEP_AWAKE = 0x80;
constexpr uint32_t INSTANCE_FLAG2_SENSES = 0x400;
constexpr uint32_t INSTANCE_FLAG2_DRAW_FLAG_400 = 0x800;  // the model draw gets flag 0x400
constexpr uint32_t INSTANCE_FLAG2_CARRIED = 0x10000;  // stays when its unit goes
constexpr uint32_t INSTANCE_FLAG2_NOT_SAVED = 0x20000;
constexpr uint32_t INSTANCE_FLAG2_NO_COLLISION_LISTS = 0x40000;
constexpr uint32_t INSTANCE_FLAG2_NO_GROUND_PROBE = 0x100000;  // set with carried
constexpr uint32_t INSTANCE_FLAG2_CLASS_INSTALLED = 0x200000;
constexpr uint32_t INSTANCE_FLAG2_NOT_QUEUED = 0x400000;  // marked drawn, not put on the draw list
constexpr uint32_t INSTANCE_FLAG2_TARGETABLE = 0x800000;
constexpr uint32_t INSTANCE_FLAG2_DRAW_FLAG_20 = 0x1000000;  // the model draw gets flag 0x20
constexpr uint32_t INSTANCE_FLAG2_FRAME_BITS = 0x2000000;
constexpr uint32_t INSTANCE_FLAG2_POST_MOVE_OFF = 0x4000000;
constexpr uint32_t INSTANCE_FLAG2_POST_MOVE_FORCED = 0x8000000;
constexpr uint32_t INSTANCE_FLAG2_FROZEN = 0x10000000;
constexpr uint32_t INSTANCE_FLAG2_SUSPENDED = 0x20000000;
constexpr uint32_t INSTANCE_FLAG2_MARKED_DRAW = 0x40000000;  // the draw adds the tint; set for some faded draws
constexpr uint32_t INSTANCE_FLAG2_NO_MOTION_NEXT = 0x80000000;  // the next matrices show no motion
// The status byte.
constexpr uint8_t INSTANCE_STATUS_NO_CONTACT_DAMAGE = 0x80;  // its touch hurts nobody
// flags3.
constexpr uint32_t INSTANCE_FLAG3_SOFT_PARTS_ACTIVE = 0x1;
constexpr uint32_t INSTANCE_FLAG3_REFLECT_IN_VIEW = 0x4;
constexpr uint32_t INSTANCE_FLAG3_WANTS_GROUND_PROBE = 0x8;
constexpr uint32_t INSTANCE_FLAG3_NAV_AGENT = 0x10;
constexpr uint32_t INSTANCE_FLAG3_MATRICES_KEPT = 0x40;  // the matrix pass leaves its matrices as they are
constexpr uint32_t INSTANCE_FLAG3_COPIED_200 = 0x200;
constexpr uint32_t INSTANCE_FLAG3_TEXTURE_OVERRIDE = 0x400;  // drawn with overrideTexture

// A ragdoll's record: its physics part set and bone buffer.
struct InstanceBodyParts {
    void* partSet;
    void* bones;
    int32_t boneCount;
};

// A live game object: one placement of a loaded object with its model,
// animation, handlers and per-class data. Records live in a fixed pool in
// low memory (message payloads carry their 32-bit addresses).
struct Instance {
    ListNode kindLinks;  // on one of the 32 kind lists
    Instance* next;      // on the active list (newest first) or the free list
    Instance* prev;
    Vector position;
    Vector previousPosition;
    Vector rotation;  // Euler x, y, z in radians, w the order code 21
    Vector previousRotation;
    Vector scale;  // relative to the parent while attached
    Vector groundPoint;
    Vector reflectionOffset;
    Matrix* matrices;  // current segment matrices
    Matrix* previousMatrices;
    Matrix* matrixBuffers[2];  // the two halves of one allocation
    uint8_t matrixBufferIndex;
    uint8_t centreSegment;
    int16_t introTag;
    ObjectData* object;
    Intro* intro;  // the intro it was born from, or null
    CollisionListHeader* collisionLists;
    float cameraDistanceSq;
    uint32_t flags;
    uint32_t flags2;
    uint32_t flags3;
    int8_t drawModel;
    int8_t model;
    int16_t unitId;  // the unit it belongs to
    InstanceSoundData* soundData;
    Instance* parent;  // while attached
    int16_t parentSegment;
    int16_t attachPoint;
    int32_t activeRangeSeen;
    int32_t activeRangeUnseen;
    // Per-vertex bytes of its current model (bits 0..6 intensity, 127
    // untouched, bit 7 a pass mark), vertexByteCount of them; null none.
    // While it is held the drawn model does not switch.
    void* ownedBuffer;
    float fade;  // 0 opaque, 1 invisible
    uint8_t fadeMode;
    uint8_t drawState;
    uint8_t overReflectiveGround;
    uint8_t tint[3];
    uint8_t soundVariant;
    // What the effects draw over its model: the burn type of a mesh burn, or
    // on the player the overlay (3 wet, 4 command, 9 alternate); 0 none. The
    // burn colour, and the size of ownedBuffer, its per-vertex bytes.
    uint8_t burnType;
    uint8_t burnColour[3];
    int32_t vertexByteCount;
    // The water it is in: the surface height, the plane (normal in 1/4096,
    // distance), a ripple asked for by its motion and where ripples start.
    float waterHeight;
    int16_t waterNormal[3];
    int32_t waterDistance;
    uint8_t rippleRequest;
    Vector waterPoint;
    float maskFade;
    uint32_t filterMask;
    uint32_t filterMask2;
    RigidBody* physicsBody;
    InstanceGeomList* collisionGeometry;  // hit volumes
    Vector centreOfMass;                  // the body's origin in the instance's frame
    void* physicsResponse;                // with it, radial pushes move the body directly
    uint32_t serial;  // 0 while the record is free
    AnimComponent* anim;
    CharacterProxy* characterProxy;
    void* sceneObject;
    Vector initialPosition;
    Vector velocity;
    Vector acceleration;
    float speedLimits[3];
    uint8_t* objectBlock;  // the object's data block
    void* introBlock;      // the intro's data block {type, data}, or null
    Instance* creator;
    int32_t unit;  // the unit id passed at birth
    int32_t introId;
    float senseRange;
    uint32_t senseMask;
    float targetRadius;
    uint8_t kindIndex;
    uint8_t surfaceMaterial;  // the ground material of the hit that spawned it
    int32_t creatorIntroId;
    void* groundSurface;  // the surface (terrain face) it stands on, or null
    void* currentCollision;  // the collision delivered to the collide handler
    void* groundSurfaceCopy;  // the terrain face its last ground probe hit, kept while it stands there
    void* groundExtra;        // the terrain piece of groundSurface
    // What a character's ground probe keeps (CHAR_ProbeGround): the surface
    // stood on before groundSurface, the terrain piece of the kept face, a
    // byte set while the kept face is marked (shiny ground), the ground's
    // normal and surface id (255 none), and the carrier it rides: the
    // carrier's intro id (0 none), its segment and the character's
    // placement in that segment's frame.
    void* previousGround;
    void* groundSurfaceCopyExtra;
    uint8_t groundSurfaceMarked;
    uint8_t groundSurfaceId;
    uint8_t carrierSegment;
    uint8_t status;  // INSTANCE_STATUS_*
    int32_t carrierIntroId;
    Vector groundNormal;
    Matrix carrierPlacement;
    InstanceProcessHandler processHandler;
    InstanceProcessHandler collideHandler;
    InstanceProcessHandler postMoveHandler;
    InstanceQueryHandler queryHandler;
    InstanceMessageHandler messageHandler;
    Instance* firstChild;
    Instance* nextSibling;
    // What an attacker pinning the player reads of her grip (her tuning's
    // value, written as she is pinned).
    int32_t holdValue;
    int16_t splineFlags;
    int16_t splineTarget;
    int16_t splineRangeStart;
    int16_t splineRangeEnd;
    void* classData;
    int16_t fadeTargetRaw;
    int16_t fadeFrames;
    float fadeTarget;
    float fadeSpeed;
    float secondFade;              // the fade of the draw modes that bit 7 of a fade row picks
    int32_t overrideTexture;       // with INSTANCE_FLAG3_TEXTURE_OVERRIDE
    int32_t softPartCount;
    SoftBodyPart* softParts;
    FlammableState* flammableState;  // the fire of a flammable physical object, or null
    AnimSetPlayer* animSetPlayer;    // a reactive prop's animation sets, or null
    InstanceBodyParts* bodyParts;
    void* attachedSounds;
    Matrix scratchMatrix;  // intermediate results of the attachment operations
};

// A weak reference to an instance: it resolves only while the record still
// carries the serial it had when the reference was set (INSTANCE_RefGet).
struct InstanceRef {
    Instance* instance;
    uint32_t serial;
};

constexpr int kInstancePoolSize = 208;
constexpr int kInstanceKindLists = 32;
// Intro ids of instances born by code start here.
constexpr int32_t kFirstDynamicIntroId = 0x4000;

// The active list, newest first.
extern Instance* g_instanceActiveList;
// Instances on the active list.
extern int32_t g_instanceLiveCount;

// Pool and state.
void INSTANCE_InitPool();
// Grants level code a pool's records: read-only, but for the fade request.
void INSTANCE_GrantToLevelCode(Instance* pool, int32_t count);
// Moves an instance of the active list to its end: it is processed last.
void INSTANCE_MoveToActiveEnd(Instance* instance);
// The head of the free list, now at the head of the active list with the
// next serial; null, with a warning, when the pool is exhausted.
Instance* INSTANCE_Alloc();
// The pointer when it is a record of the pool (not a pointer into one), else
// null.
Instance* INSTANCE_Validate(const void* pointer);
// The same for any pool of count records.
Instance* INSTANCE_PoolRecord(Instance* records, int32_t count, const void* pointer);
// The anchor of kind list k.
ListNode* INSTANCE_GetKindList(int32_t k);
// The intro id and unit id the pool keeps for a record (0 when free).
int16_t INSTANCE_GetSlotIntroId(const Instance* instance);
int16_t INSTANCE_GetSlotUnitId(const Instance* instance);
// Slot by slot, the first record whose intro id is this one decides: it, or
// null when it is dead. 0 finds nothing.
Instance* INSTANCE_FindByIntroId(int32_t introId);
// Whether the object has animation data.
bool OBJECT_HasAnimations(const ObjectData* object);

void INSTANCE_InitFromObject(Instance* instance, ObjectData* object, int32_t model, int32_t introId);
void INSTANCE_SetModel(Instance* instance, int32_t model);
// Moves the instance, and what hangs on it, into a unit (objects that
// follow the player go to the player's unit).
void INSTANCE_SetUnit(Instance* instance, int32_t unitId);
void INSTANCE_FlipMatrixBuffers(Instance* instance, int32_t skip);
// The matrix of segment n among the instance's current matrices (previous
// ones with usePrevious): its segments and extra segments, the root not
// counted. A segment number from data or level code indexes the matrices
// only through here: beyond them there is no segment, and the answer is null
// (with a warning naming `user`, when one is given).
Matrix* INSTANCE_SegmentMatrixAt(const Instance* instance, int32_t segment, const char* user, bool usePrevious = false);
// The root matrix that precedes the current segment matrices of an animated
// instance; null when its buffer holds none.
Matrix* INSTANCE_RootMatrix(Instance* instance);
void INSTANCE_BuildCollisionLists(Instance* instance, ObjectData* object);
void INSTANCE_SetDrawModel(Instance* instance, int32_t model);
// Puts the instance on the kind list its object's flags choose.
void INSTANCE_JoinKindList(Instance* instance);

// Filter masks: clear 0 sets the bit, anything else clears it.
void INSTANCE_SetFilterMaskBit(Instance* instance, int32_t bit, int32_t clear);
void INSTANCE_SetSecondFilterMaskBit(Instance* instance, int32_t bit, int32_t clear);
void INSTANCE_SetAllFilterMask(Instance* instance);
void INSTANCE_ClearAllFilterMask(Instance* instance);
void INSTANCE_SetAllSecondFilterMask(Instance* instance);
void INSTANCE_ClearAllSecondFilterMask(Instance* instance);
// Every active instance of the unit whose object name contains the text
// is shown (show non-zero) or hidden.
void INSTANCE_SetHiddenByName(int32_t unitId, const char* namePart, int32_t show);
// The newest active instance whose object name is the name, case apart;
// null when none.
Instance* INSTANCE_FindByName(const char* name);
// Lets an intro be born again: its dead bit in saved memory and its born bit
// cleared. Null is ignored.
void INSTANCE_ReviveIntro(Intro* intro);
// The object's start effects; objects that skip them run them only when
// forced.
void INSTANCE_RunStartEffects(Instance* instance, ObjectData* object, int32_t force);
void INSTANCE_FreeBodyParts(Instance* instance);
void INSTANCE_SetPosition(Instance* instance, const Vector& position);
// Runs the handler the intro data block's kind word picks.
void INSTANCE_RunIntroBlock(Instance* instance);
// The model settings an intro block carries (kinds 1, 11 and 17): the model
// and the two activation ranges; data are the bytes after the kind word.
void INSTANCE_ApplyModelSettings(Instance* instance, void* data);

// Births; each answers the new instance or null.
Instance* INSTANCE_BirthFromIntro(Intro* intro, int32_t unitId, int32_t force);
Instance* INSTANCE_BirthObject(int32_t unitId, const Vector& position, const Vector& rotation, void* introBlock,
                               ObjectData* object, int32_t model, int32_t runEffects);
Instance* INSTANCE_BirthFromParent(Instance* parent, ObjectData* object, int32_t model, int32_t runEffects);
Instance* INSTANCE_BirthByObjectName(const char* name);
// Spawned instances share one intro id: nothing is spawned while another
// spawned instance is active.
Instance* INSTANCE_SpawnAt(int32_t unitId, float x, float y, float z, int32_t objectId);
// Whether INSTANCE_SpawnAt would birth a full instance of the object once
// `leaving` (null: none) has been removed: the object is loaded and not one
// of light-weight instances, the pool has a record for it, and nothing else
// holds the spawned instances' intro id.
bool INSTANCE_CanSpawnAt(int32_t objectId, const Instance* leaving);
Instance* INSTANCE_SpawnAttached(Instance* parent, int32_t objectId, int32_t segment, int32_t model);
// Births from saved records (full records of dynamic instances, compact
// records of intro instances): null when the instance is alive already, its
// intro is gone, or the record waits for a later retry. unsaved is set to 1
// when the restored instance is not to be saved and its record was removed.
Instance* INSTANCE_RestoreDynamic(uint8_t* record, int32_t unitSlot, int32_t* unsaved);
Instance* INSTANCE_RestoreFromIntro(uint8_t* record, int32_t unitSlot, int32_t* unsaved);
// True while a saved record is being restored.
bool INSTANCE_IsRestoring();
// Whether an intro is born already (alive, or kept by saved memory); sets
// its born bit when so.
int32_t INSTANCE_IsIntroBorn(Intro* intro);

// Death and removal. A killed instance stays on the active list, answering
// messages and queries, until the next removal of the dead.
void INSTANCE_Kill(Instance* instance);
void INSTANCE_KillIfAlive(Instance* instance);
void INSTANCE_Remove(Instance* instance, uint32_t introMask, int32_t keepRecord);
// Removes every dead instance (a persistent one loses its dead flag
// instead), after the effects bound to them have been ended.
void INSTANCE_RemoveDead(uint32_t introMask);
// Ends the effects bound to dead instances, then removes every one of them.
void INSTANCE_RemoveMarkedDead(uint32_t introMask, int32_t keepRecord);

// Clears the two surface links an instance keeps while standing on a unit.
void INSTANCE_ClearSurfaceLinks(Instance* instance);
// Whether the instance hangs, directly or not, on the player.
bool INSTANCE_IsAttachedToPlayer(const Instance* instance);
// The tracker's frame-time copies, which handlers may change, taken again
// from its frame factor.
void INSTANCE_RefreshFrameTimeCopies();
