/*
 * Turns level-code pushes into physics messages for an instance. Most entry points pair a constant
 * Form with a Direction and hand both to Apply, which checks the instance, builds the scaled
 * vector and passes it to Send; the calls that take a part record go through ApplyRecord first.
 * The push between two points works out its own vector and joins the path at Send. The radial
 * impulse, the throw and the proxy switch post no message here and call the physics directly.
 */
#include "world/eventcode/physics_services.h"

#include "core/math/matrix.h"
#include "physics/character_proxy.h"
#include "physics/instance_physics.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kScratchPhysics = 11;

// The kind decides which slot of the message carries the vector. PointOnly puts it in the point
// slot and leaves impulse, force and torque null.
enum class Push { Impulse, Force, Torque, PointOnly };

// A form of the family: what it pushes, and whether it names a part and a
// point of application.
struct Form {
    Push kind;
    // When false, Apply ignores its part argument and sends a null part.
    bool hasPart;
    // When false, Apply ignores its at argument and sends no point of application.
    bool hasAt;
};
constexpr Form kForce{Push::Force, false, false};
constexpr Form kTorque{Push::Torque, false, false};
constexpr Form kImpulse{Push::Impulse, false, false};
constexpr Form kForceAt{Push::Force, false, true};
constexpr Form kImpulseAt{Push::Impulse, false, true};
constexpr Form kPartForce{Push::Force, true, false};
constexpr Form kPartTorque{Push::Torque, true, false};
constexpr Form kPartForceAt{Push::Force, true, true};
constexpr Form kPartImpulseAt{Push::Impulse, true, true};
// hasAt is false because the pushed vector itself takes the point slot; Send would drop a separate
// position.
constexpr Form kPartPoint{Push::PointOnly, true, false};

// Where a push's direction comes from: an angles record or an attachment
// point of the instance.
struct Direction {
    // Tells which of the two fields below counts. It also separates a refused angles record from a
    // point direction, since angles is null in both.
    bool byAngles;
    const AnglesRecord* angles;  // null when refused
    int32_t point;
};

// The record is checked here, while the service name is at hand, but a refusal takes effect later,
// when Apply sees byAngles with null angles.
Direction ByAngles(const AnglesRecord* angles, const char* service) {
    return Direction{true, EVENT_Readable(angles, service), 0};
}

Direction ByPoint(int32_t point) {
    return Direction{false, nullptr, point};
}

// Callers take row 2 of the result as a direction and row 3 as a position.
Matrix PointMatrix(Instance* instance, int32_t point) {
    Matrix m;
    INSTANCE_GetSegmentMatrix(instance, point, &m, 0);
    return m;
}

// The fourth component is set to 0 and not scaled. A negative amount reverses the vector.
Vector Scaled(const Vector& v, float amount) {
    return Vector(v.x * amount, v.y * amount, v.z * amount, 0.0f);
}

// Finds a part by index, or gives null. With a count of 3, indices 0 to 2 reach the list, while -1
// and 3 are turned away before the list is asked for.
Instance* PartOf(Instance* instance, int32_t part) {
    const int64_t count = int64_t(MSG_Query<kQueryPartCount>(instance));
    if (part < 0 || part >= count) return nullptr;
    const uint32_t list = MSG_Query<kQueryPartList>(instance);
    // The list arrives as a 32-bit address and its entries are 4-byte Ptr32 values, so indexing it
    // as an array of native pointers would use the wrong stride on a 64-bit build.
    const auto* parts = reinterpret_cast<const Ptr32<Instance>*>(uintptr_t(list));
    return parts ? parts[part].Get() : nullptr;
}

// Fills the scratch record and posts it. The vector goes into the one slot its kind selects and
// the others stay null; at counts for every kind except PointOnly.
void Send(Instance* instance, Push kind, const Vector& v, const Vector* at, Instance* part) {
    const Vector* point = kind == Push::PointOnly ? &v : at;
    const MessageScratch* scratch =
        MSG_FillScratch(kScratchPhysics, part, point, kind == Push::Impulse ? &v : nullptr,
                        kind == Push::Force ? &v : nullptr, kind == Push::Torque ? &v : nullptr, 0);
    MSG_Post<kMsgPhysicsImpulse>(instance, scratch);
}

// The shared path of the pushes along a direction. Arguments that the form does not use may hold
// anything, and the callers pass 0 for them.
void Apply(const Form& form, Instance* instance, int32_t part, const Direction& from, int32_t amount, int32_t at,
           const char* service) {
    // Both tests must come before the frame is built, because the angles branch reads through
    // from.angles. Null angles alone are no reason to stop, as a point direction carries them too.
    if (!(instance = EVENT_Instance(instance, service)) || (from.byAngles && !from.angles)) return;
    Matrix frame;
    if (from.byAngles)
        frame.FromEulerZYX(from.angles->angles);
    else
        frame = PointMatrix(instance, from.point);
    // Row 2 is the frame's z axis. With a row of (0, 0, 1), an amount of 50 gives (0, 0, 50) and
    // -50 gives (0, 0, -50).
    const Vector v = Scaled(frame.Row(2), float(amount));
    // The zero vector is a mere filler: without hasAt, the next line sends a null point instead of
    // its address.
    const Vector atPosition = form.hasAt ? PointMatrix(instance, at).Row(3) : Vector(0.0f, 0.0f, 0.0f);
    // An index that names no part does not cancel the push; the message goes out with a null part,
    // just as for a form without one.
    Send(instance, form.kind, v, form.hasAt ? &atPosition : nullptr, form.hasPart ? PartOf(instance, part) : nullptr);
}

// Unpacks a part record for Apply. The byAngles flag must match the way the record was filled,
// since direction is read either as an address or as a point id and nothing in the record tells
// which.
void ApplyRecord(const Form& form, const PartPushRecord* record, bool byAngles, const char* service) {
    if (!(record = EVENT_Readable(record, service))) return;
    const Direction from = byAngles
                               ? ByAngles(reinterpret_cast<const AnglesRecord*>(uintptr_t(record->direction)), service)
                               : ByPoint(int32_t(record->direction));
    Apply(form, record->instance, record->part, from, record->amount, record->at, service);
}

}  // namespace

// Neither a part nor a point of application belongs to this form, so both are passed as 0 and not
// read.
void EVENT_AddForceAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_AddForceAlongAngles";
    Apply(kForce, instance, 0, ByAngles(angles, service), amount, 0, service);
}

void EVENT_AddForceAlongPoint(Instance* instance, int32_t point, int32_t amount) {
    Apply(kForce, instance, 0, ByPoint(point), amount, 0, "EVENT_AddForceAlongPoint");
}

void EVENT_AddTorqueAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_AddTorqueAlongAngles";
    Apply(kTorque, instance, 0, ByAngles(angles, service), amount, 0, service);
}

void EVENT_AddTorqueAlongPoint(Instance* instance, int32_t point, int32_t amount) {
    Apply(kTorque, instance, 0, ByPoint(point), amount, 0, "EVENT_AddTorqueAlongPoint");
}

// Here at is a second attachment point, which gives the place of the push; the angles still give
// its direction.
void EVENT_AddForceAlongAnglesAt(Instance* instance, const AnglesRecord* angles, int32_t amount, int32_t at) {
    const char* service = "EVENT_AddForceAlongAnglesAt";
    Apply(kForceAt, instance, 0, ByAngles(angles, service), amount, at, service);
}

void EVENT_AddForceAlongPointAt(Instance* instance, int32_t point, int32_t amount, int32_t at) {
    Apply(kForceAt, instance, 0, ByPoint(point), amount, at, "EVENT_AddForceAlongPointAt");
}

void EVENT_ApplyImpulseAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_ApplyImpulseAlongAngles";
    Apply(kImpulse, instance, 0, ByAngles(angles, service), amount, 0, service);
}

void EVENT_ApplyImpulseAlongPoint(Instance* instance, int32_t point, int32_t amount) {
    Apply(kImpulse, instance, 0, ByPoint(point), amount, 0, "EVENT_ApplyImpulseAlongPoint");
}

void EVENT_ApplyImpulseAlongAnglesAt(Instance* instance, const AnglesRecord* angles, int32_t amount, int32_t at) {
    const char* service = "EVENT_ApplyImpulseAlongAnglesAt";
    Apply(kImpulseAt, instance, 0, ByAngles(angles, service), amount, at, service);
}

void EVENT_ApplyImpulseAlongPointAt(Instance* instance, int32_t point, int32_t amount, int32_t at) {
    Apply(kImpulseAt, instance, 0, ByPoint(point), amount, at, "EVENT_ApplyImpulseAlongPointAt");
}

void EVENT_AddPartForceAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_AddPartForceAlongAngles";
    Apply(kPartForce, instance, part, ByAngles(angles, service), amount, 0, service);
}

// The direction point is looked up on the instance itself, not on the part, which is merely named
// in the message.
void EVENT_AddPartForceAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount) {
    Apply(kPartForce, instance, part, ByPoint(point), amount, 0, "EVENT_AddPartForceAlongPoint");
}

void EVENT_AddPartTorqueAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_AddPartTorqueAlongAngles";
    Apply(kPartTorque, instance, part, ByAngles(angles, service), amount, 0, service);
}

void EVENT_AddPartTorqueAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount) {
    Apply(kPartTorque, instance, part, ByPoint(point), amount, 0, "EVENT_AddPartTorqueAlongPoint");
}

// The true flag makes the record's direction an address of an angles record.
void EVENT_AddPartForceAlongAnglesAt(const PartPushRecord* record) {
    ApplyRecord(kPartForceAt, record, true, "EVENT_AddPartForceAlongAnglesAt");
}

void EVENT_AddPartForceAlongPointAt(const PartPushRecord* record) {
    ApplyRecord(kPartForceAt, record, false, "EVENT_AddPartForceAlongPointAt");
}

void EVENT_SendPartPointAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount) {
    const char* service = "EVENT_SendPartPointAlongAngles";
    Apply(kPartPoint, instance, part, ByAngles(angles, service), amount, 0, service);
}

void EVENT_SendPartPointAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount) {
    Apply(kPartPoint, instance, part, ByPoint(point), amount, 0, "EVENT_SendPartPointAlongPoint");
}

void EVENT_ApplyPartImpulseAlongAnglesAt(const PartPushRecord* record) {
    ApplyRecord(kPartImpulseAt, record, true, "EVENT_ApplyPartImpulseAlongAnglesAt");
}

// The false flag makes the record's direction an attachment point id.
void EVENT_ApplyPartImpulseAlongPointAt(const PartPushRecord* record) {
    ApplyRecord(kPartImpulseAt, record, false, "EVENT_ApplyPartImpulseAlongPointAt");
}

void EVENT_AddForceBetweenPoints(const PointsPushRecord* record) {
    const char* service = "EVENT_AddForceBetweenPoints";
    if (!(record = EVENT_Readable(record, service))) return;
    Instance* a = EVENT_Instance(record->a.Get(), service);
    Instance* b = EVENT_Instance(record->b.Get(), service);
    // Both instances must pass before either point is looked up, though only A is sent the force.
    if (!a || !b) return;
    const Vector from = PointMatrix(a, record->pointA).Row(3);
    const Vector to = PointMatrix(b, record->pointB).Row(3);
    Vector d(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    const float length = d.Length();
    // Coinciding points give no direction, and the division below would be by zero.
    if (length == 0.0f) return;
    // Dividing the amount by the length normalises and scales in one step. For d = (3, 4, 0) and
    // an amount of 10, the length is 5, the factor 2 and the force (6, 8, 0), whose length is 10.
    Send(a, Push::Force, Scaled(d, float(record->amount) / length), &from, nullptr);
}

void EVENT_ApplyImpulseAt(Instance* instance, int32_t a, int32_t b) {
    if (!(instance = EVENT_Instance(instance, "EVENT_ApplyImpulseAt"))) return;
    // The order changes here: b is passed before a.
    PHYS_ApplyRadialImpulse(instance, instance->position, float(b), float(a), 0, 0, 1);
}

void EVENT_ThrowFromPlayer(Instance* instance, int32_t speed) {
    if (!(instance = EVENT_Instance(instance, "EVENT_ThrowFromPlayer"))) return;
    RigidBody* body = instance->physicsBody;
    // An instance without a body of its own falls back on part 0. If that part is absent or has no
    // body either, nothing is thrown.
    if (!body)
        if (Instance* first = PartOf(instance, 0)) body = first->physicsBody;
    if (body) PHYS_LaunchBodyFromPlayer(body, float(speed));
}

void EVENT_SetProxyActive(Instance* instance, int32_t value) {
    // The proxy is read through the checked instance, so the order of the two tests matters.
    if (!(instance = EVENT_Instance(instance, "EVENT_SetProxyActive")) || !instance->characterProxy) return;
    if (value <= 0)
        PHYS_SuspendCharacterProxy(instance->characterProxy);
    else
        PHYS_ResumeCharacterProxy(instance->characterProxy);
}
