#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// Cinematic event types and the entities a cinematic moves: the registry of
// named event types (each reads its payload from a block and fires at its
// key time), the binding registry with its one "GameCineEntity", and the
// clean-up of a blocking cinematic's end.

struct CineReader;
struct CineInstance;
struct CineBinding;
struct Instance;
class CinePlayer;

// What a fired event is handed.
enum CineFireMode : int32_t {
    CINEFIRE_SILENT = 0,  // an inactive instance, or a replay after a backward seek
    CINEFIRE_SKIP = 1,
    CINEFIRE_PLAY = 2,
};

struct CineFireContext {
    int32_t mode;
    float time;  // the key time
    CineInstance* instance;
    CinePlayer* player;
    bool playing;
    int32_t* cameraEntity;
    bool* stopFlag;
};

class CineEvent {
public:
    virtual ~CineEvent() = default;
    virtual const char* TypeName() const = 0;
    virtual void Fire(CineBinding* entity, const CineFireContext& context) = 0;
};

// The entity interface: what a track's values are pushed into.
class CineEntity {
public:
    virtual ~CineEntity() = default;
    virtual const char* TypeName() const = 0;
    virtual bool Bind(int32_t) { return true; }
    virtual void SetPosition(const Vector&) {}
    virtual Vector GetPosition() const { return Vector(0, 0, 0, 0); }
    virtual void SetRotation(const Vector&) {}
    virtual Vector GetRotation() const { return Vector(0, 0, 0, 0); }
    virtual void SetScale(const Vector&) {}
    virtual Vector GetScale() const { return Vector(1, 1, 1, 0); }
    virtual void SetHidden(bool) {}
};

constexpr float kCineDefaultFov = 1.3089969f;  // 75 degrees

class CineCamera final : public CineEntity {
public:
    const char* TypeName() const override { return "CineCamera"; }
    void SetPosition(const Vector& p) override { position = p; }
    Vector GetPosition() const override { return position; }
    void SetRotation(const Vector& r) override { rotation = r; }
    Vector GetRotation() const override { return rotation; }

    Vector position{0, 0, 0, 0};
    Vector rotation{0, 0, 0, 0};  // x pitch, y roll, z yaw
    float fov = kCineDefaultFov;
};

// Instance messages of the cinematic binding.
constexpr uint32_t kInstanceFlag2CineControl = 0x80;

// A game instance moved by a cinematic entity.
class GameCineEntity final : public CineEntity {
public:
    ~GameCineEntity() override;
    const char* TypeName() const override { return "GameCineEntity"; }
    // -1 the player, another non-zero key the live instance of that intro,
    // 0 nothing. Whether an instance is bound.
    bool Bind(int32_t key) override;
    void SetPosition(const Vector& position) override;
    Vector GetPosition() const override;
    void SetRotation(const Vector& rotation) override;
    Vector GetRotation() const override;
    void SetScale(const Vector& scale) override;
    Vector GetScale() const override;
    void SetHidden(bool hidden) override;
    // Lets the instance go: control handed back, its mark restored.
    void Unbind();
    // Forgets the instance without touching it (it is gone).
    void Drop() { instance = nullptr; }
    // The bound instance while its record still holds it, else null.
    Instance* Live() const;

    Instance* instance = nullptr;
    uint32_t serial = 0;
    bool floorSnap = false;
    bool motionRate = false;
    float motionTimer = 0.0f;
    bool hadCineMark = false;
    bool placed = false;
};

// The payload of a "Cinematic" event.
struct CineCinematicFields {
    uint32_t unitId = 0;
    int16_t kind = 0, takeCamera = 0, reserved = 0, placeAtEnd = 0;
    uint32_t endTrigger = 0, image = 0, reserved2 = 0;
    const char* streamName = "";
};
// Its fields, or null for an event of another type.
const CineCinematicFields* CINE_CinematicEventFields(const CineEvent* event);

// The registries.
void CINE_CreateEventRegistry();  // with "CameraSelect"
void CINE_RegisterEventTypes();   // the 15 further types
void CINE_DestroyEventRegistry();
bool CINE_HasEventRegistry();
// Reads a type name and the type's payload; null (payload not read) for a
// name that is not registered: the reader then ends the program, naming the
// type and its offset, rather than read on out of step.
CineEvent* CINE_LoadEvent(CineReader* reader);
void CINE_RegisterCineEntityTypes();
void CINE_DestroyEntityRegistry();
// A new entity of the registered binding type, or null.
CineEntity* CINE_CreateEntity(const char* type);

// The end of a blocking cinematic: the clean-up of its event track, the
// stream released, the entities unbound and, when the player owns it, the
// instance destroyed.
void CINE_DispatchEndEvents(CinePlayer* player);

// Per-frame ramps of the current instance's event track (third track).
void CINE_StepEventRamps(CineInstance* instance, float dt, float realDt);

// Limits of the payloads.
constexpr uint32_t kCineEffectOnceMax = 64;
constexpr int32_t kCineRampCurvePoints = 64;
