// The physics message family and the physics requests of level code,
// natively and from level code: which vector each form sends, where it
// applies it and to which part; forces between points; radial pushes,
// throws and proxies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/eventcode/object_services.h"
#include "world/eventcode/physics_services.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"

namespace {

using slotcall::BothWays;
using slotcall::InGameMemory;
using slotcall::SlotCaller;
using namespace worldtest;

// The physics messages a crate received, their scratch records copied.
struct Received {
    uint32_t code;
    MessageScratch scratch;
};
// File-wide state, as a plain function serves as the message handler and has no fixture to write
// to. Start() clears it, and a test clears it again before each call whose messages it counts.
std::vector<Received> s_received;

// The payload is a 32-bit address, widened before it is read. Only code 0x800083 is read this way;
// the payload of another message need not be an address, so it is left alone.
uint64_t Receive(Instance*, uint32_t code, uint32_t payload) {
    if (code == 0x800083) s_received.push_back({code, *reinterpret_cast<const MessageScratch*>(uintptr_t(payload))});
    return 0;
}

// Static, because AnswerParts hands out the array's own address as a 32-bit value and the list is
// read after the handler has returned. Start() refills it with the parts of the current pass.
Ptr32<Instance> s_parts[2];
// Answers 317 with the length of the list and 318 with its address. The 2 must match the size of
// s_parts: it makes 0 and 1 the valid part numbers.
uint64_t AnswerParts(Instance*, uint32_t code) {
    if (code == 317) return 2;
    if (code == 318) return PTR32_Address(s_parts);
    return 0;
}

void ExpectNear(const Vector& a, const Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// A crate with two segments standing at (0, 0, 0) and (0, 100, 0), and
// attachment points turned and placed on them; two parts.
class PhysicsServicesTest : public instancetest::InstanceTest {
public:
    // The kit's object list has to be filled before Open() and Load(). The object is loaded once
    // per test, while instances are born anew in Start(). Two segments are needed because Start()
    // writes matrices[0] and matrices[1].
    PhysicsServicesTest() {
        ObjectDesc crate = Object("crate", 1);
        crate.flags2 = kObjectNoAnimations;
        crate.segments = 2;
        crate.collision = {{1, 0, 0, 0}, {1, 0, 0, 0}};
        kit.objects = {crate};
        Open();
        object = Load(1);
    }

    // A fresh crate with its points and parts; nothing received yet.
    void Start() {
        // Called at the start of each BothWays pass, so the second pass does not see points or
        // handlers left by the first. The handlers go on after the birth and the list is cleared
        // last, so nothing sent during set-up is counted.
        instance = Born(object);
        instance->messageHandler = Receive;
        instance->queryHandler = AnswerParts;
        for (int s = 0; s < 2; ++s) {
            instance->matrices[s] = MATH_IdentityMatrix;
            instance->matrices[s].SetTranslation(Vector(0.0f, 100.0f * float(s), 0.0f));
        }
        // The two points separate direction from place. The first sits at segment 0's origin but
        // is turned about all three axes, so its z axis matches no world axis. The second is
        // unturned but offset on segment 1, which puts it at (0 + 5, 100 + 0, 0 + 7).
        turned = INSTANCE_AddAttachPoint(instance, AttachPoint{0, 0, {0.0f, 0.0f, 0.0f}, {0.3f, -0.4f, 1.1f}});
        place = INSTANCE_AddAttachPoint(instance, AttachPoint{1, 0, {5.0f, 0.0f, 7.0f}, {0, 0, 0}});
        for (int p = 0; p < 2; ++p) {
            // The parts stand at x = 40 and x = 41, so a record that took its place from the wrong
            // part is off by 1, far beyond the 1e-3 tolerance of ExpectNear.
            parts[p] = Born(object, Vector(40.0f + float(p), 0.0f, 0.0f));
            s_parts[p] = parts[p];
        }
        s_received.clear();
    }
    // Resolves an attachment point's id to its matrix. The tests take Row(2), the z axis, as the
    // point's direction and Row(3) as its position. The matrix depends on what Start() set, so
    // call this after it.
    Matrix PointMatrix(int32_t id) {
        Matrix m;
        EXPECT_EQ(INSTANCE_GetSegmentMatrix(instance, id, &m, 0), 1);
        return m;
    }

    ObjectData* object = nullptr;
    Instance* instance = nullptr;
    Instance* parts[2] = {};
    int32_t turned = 0, place = 0;
};

// Names the field of the record that carries the scaled direction: vecA, vecB, vecC or, for POINT,
// the point itself with all three vectors left at zero.
enum Sent { IMPULSE, FORCE, TORQUE, POINT };

TEST_F(PhysicsServicesTest, EachFormSendsItsVectorAtItsPointToItsPart) {
    // Placed in game memory because level code passes it by a 32-bit address. The expected
    // direction is the z row of the matrix built from the angles field alone.
    const AnglesRecord& angles =
        *InGameMemory(AnglesRecord{Vector(0.5f, 0.25f, -1.0f, 21.0f), Vector(9.0f, 9.0f, 9.0f)});
    Matrix byAngles;
    byAngles.FromEulerZYX(angles.angles);
    struct Form {
        int32_t slot;
        bool fromAngles;
        Sent sent;
        bool part, at;
        // Calls the form with the instance, part 1, the direction (the angles
        // record or the turned point), amount 3 and the place point.
        std::function<void(SlotCaller&, Instance*, int32_t, int32_t)> call;
    };
    using C = SlotCaller;
    const AnglesRecord* a = &angles;
    // One row for each slot from 294 to 313. Each call gives both the slot number and the native
    // function, so the same row serves the native pass and the level-code pass; the number in the
    // call must equal the row's slot.
    const Form forms[] = {
        {294, true, FORCE, false, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(294, EVENT_AddForceAlongAngles, i, a, 3); }},
        {295, false, FORCE, false, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(295, EVENT_AddForceAlongPoint, i, p, 3); }},
        {296, true, TORQUE, false, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(296, EVENT_AddTorqueAlongAngles, i, a, 3); }},
        {297, false, TORQUE, false, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(297, EVENT_AddTorqueAlongPoint, i, p, 3); }},
        {298, true, FORCE, false, true,
         [&](C& c, Instance* i, int32_t, int32_t at) { c(298, EVENT_AddForceAlongAnglesAt, i, a, 3, at); }},
        {299, false, FORCE, false, true,
         [&](C& c, Instance* i, int32_t p, int32_t at) { c(299, EVENT_AddForceAlongPointAt, i, p, 3, at); }},
        {300, true, IMPULSE, false, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(300, EVENT_ApplyImpulseAlongAngles, i, a, 3); }},
        {301, false, IMPULSE, false, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(301, EVENT_ApplyImpulseAlongPoint, i, p, 3); }},
        {302, true, IMPULSE, false, true,
         [&](C& c, Instance* i, int32_t, int32_t at) { c(302, EVENT_ApplyImpulseAlongAnglesAt, i, a, 3, at); }},
        {303, false, IMPULSE, false, true,
         [&](C& c, Instance* i, int32_t p, int32_t at) { c(303, EVENT_ApplyImpulseAlongPointAt, i, p, 3, at); }},
        {304, true, FORCE, true, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(304, EVENT_AddPartForceAlongAngles, i, 1, a, 3); }},
        {305, false, FORCE, true, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(305, EVENT_AddPartForceAlongPoint, i, 1, p, 3); }},
        {306, true, TORQUE, true, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(306, EVENT_AddPartTorqueAlongAngles, i, 1, a, 3); }},
        {307, false, TORQUE, true, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(307, EVENT_AddPartTorqueAlongPoint, i, 1, p, 3); }},
        {308, true, FORCE, true, true,
         [&](C& c, Instance* i, int32_t, int32_t at) {
             // With a part, a direction, an amount and a point there are five values, and these
             // forms take them in one record. Its third field holds the address of the angles
             // record here, but the plain point id in the AlongPoint forms.
             c(308, EVENT_AddPartForceAlongAnglesAt, InGameMemory(PartPushRecord{i, 1, PTR32_Address(a), 3, at}));
         }},
        {309, false, FORCE, true, true,
         [&](C& c, Instance* i, int32_t p, int32_t at) {
             c(309, EVENT_AddPartForceAlongPointAt, InGameMemory(PartPushRecord{i, 1, uint32_t(p), 3, at}));
         }},
        {310, true, POINT, true, false,
         [&](C& c, Instance* i, int32_t, int32_t) { c(310, EVENT_SendPartPointAlongAngles, i, 1, a, 3); }},
        {311, false, POINT, true, false,
         [&](C& c, Instance* i, int32_t p, int32_t) { c(311, EVENT_SendPartPointAlongPoint, i, 1, p, 3); }},
        {312, true, IMPULSE, true, true,
         [&](C& c, Instance* i, int32_t, int32_t at) {
             c(312, EVENT_ApplyPartImpulseAlongAnglesAt, InGameMemory(PartPushRecord{i, 1, PTR32_Address(a), 3, at}));
         }},
        {313, false, IMPULSE, true, true,
         [&](C& c, Instance* i, int32_t p, int32_t at) {
             c(313, EVENT_ApplyPartImpulseAlongPointAt, InGameMemory(PartPushRecord{i, 1, uint32_t(p), 3, at}));
         }},
    };
    BothWays([&](SlotCaller& c) {
        Start();
        const Vector zero(0.0f, 0.0f, 0.0f);
        // Worked out after Start(), since the point ids and segment matrices belong to the
        // instance of this pass.
        const Vector byPoint = PointMatrix(turned).Row(2);
        const Vector at = PointMatrix(place).Row(3);
        ExpectNear(at, Vector(5.0f, 100.0f, 7.0f), "the place point");
        for (const Form& f : forms) {
            SCOPED_TRACE(f.slot);
            s_received.clear();
            f.call(c, instance, turned, place);
            // Exactly one message per form, as the list is cleared before each call. This must be
            // an ASSERT: element 0 is read next. The reference taken to it is good only until the
            // list changes again.
            ASSERT_EQ(s_received.size(), 1u);
            EXPECT_EQ(s_received[0].code, 0x800083u);
            const MessageScratch& s = s_received[0].scratch;
            EXPECT_EQ(s.kind, 11u);
            const Vector d = f.fromAngles ? byAngles.Row(2) : byPoint;
            const Vector v(3.0f * d.x, 3.0f * d.y, 3.0f * d.z);
            // The amount is 3, so v is three times the unit direction. It must appear in one field
            // only: a torque form that also filled vecB would fail here.
            ExpectNear(s.vecA, f.sent == IMPULSE ? v : zero, "impulse");
            ExpectNear(s.vecB, f.sent == FORCE ? v : zero, "force");
            ExpectNear(s.vecC, f.sent == TORQUE ? v : zero, "torque");
            // Without a point of its own the record takes the part's place.
            const Vector point = f.sent == POINT ? v : f.at ? at : f.part ? parts[1]->position : zero;
            // A given point wins over the part's place: 308 has both and expects (5, 100, 7),
            // while 304 has only part 1 and expects (41, 0, 0). A form with neither, such as 294,
            // expects zero.
            ExpectNear(s.point, point, "point");
            EXPECT_EQ(s.instance.Get(), f.part ? parts[1] : nullptr);
        }
    });
}

// The direction of a missing point is the identity's z axis.
TEST_F(PhysicsServicesTest, PartsOutsideTheListAndMissingPoints) {
    BothWays([&](SlotCaller& c) {
        Start();
        // The list has two parts, so 2 is the first number past its end. Such a part does not stop
        // the message; it goes out with a null instance. Point 99 does not exist either, so the
        // direction is (0, 0, 1) and the amount 2 makes it (0, 0, 2).
        for (int32_t part : {2, -1, 1000}) {
            s_received.clear();
            c(305, EVENT_AddPartForceAlongPoint, instance, part, 99, 2);
            ASSERT_EQ(s_received.size(), 1u) << part;
            EXPECT_EQ(s_received[0].scratch.instance.Get(), nullptr) << part;
            ExpectNear(s_received[0].scratch.vecB, Vector(0.0f, 0.0f, 2.0f), "force");
        }
        s_received.clear();
        // The first call lacks both the instance and the angles, the second only the angles.
        // Missing angles send nothing at all, unlike a missing point, which falls back to the
        // identity.
        c(294, EVENT_AddForceAlongAngles, static_cast<Instance*>(nullptr), static_cast<const AnglesRecord*>(nullptr),
          1);
        c(294, EVENT_AddForceAlongAngles, instance, static_cast<const AnglesRecord*>(nullptr), 1);
        EXPECT_TRUE(s_received.empty());
    });
}

TEST_F(PhysicsServicesTest, AForceBetweenTwoPointsOrNoneWhenTheyCoincide) {
    BothWays([&](SlotCaller& c) {
        Start();
        Instance* other = parts[0];
        // The other instance's segment is set on the crate's place point, so the vector between
        // the two points is just the offset given to the second one.
        other->matrices[0] = MATH_IdentityMatrix;
        other->matrices[0].SetTranslation(Vector(5.0f, 100.0f, 7.0f));
        const int32_t otherPoint = INSTANCE_AddAttachPoint(other, AttachPoint{0, 0, {3.0f, 0.0f, -4.0f}, {0, 0, 0}});
        c(314, EVENT_AddForceBetweenPoints, InGameMemory(PointsPushRecord{instance, place, other, otherPoint, 10}));
        ASSERT_EQ(s_received.size(), 1u);
        const MessageScratch& s = s_received[0].scratch;
        // The offset (3, 0, -4) has length 5, so the unit direction from A to B is (0.6, 0, -0.8),
        // and the amount 10 gives (6, 0, -8). The amount sets the length of the force, whatever
        // the distance.
        ExpectNear(s.vecB, Vector(6.0f, 0.0f, -8.0f), "force");
        ExpectNear(s.point, Vector(5.0f, 100.0f, 7.0f), "at A's point");
        EXPECT_EQ(s.instance.Get(), nullptr);

        s_received.clear();
        // A zero offset puts this point exactly on the place point. The distance is then 0 and
        // gives no direction to normalise, so no message may go out.
        const int32_t same = INSTANCE_AddAttachPoint(other, AttachPoint{0, 0, {0.0f, 0.0f, 0.0f}, {0, 0, 0}});
        c(314, EVENT_AddForceBetweenPoints, InGameMemory(PointsPushRecord{instance, place, other, same, 10}));
        EXPECT_TRUE(s_received.empty());
    });
}

TEST_F(PhysicsServicesTest, RadialPushesThrowsAndProxies) {
    // One world serves both passes, so each pass has to destroy the bodies it creates before it
    // ends.
    PHYS_CreateGameWorld();
    BothWays([&](SlotCaller& c) {
        Start();
        // The first part stands on a body with a sphere of radius 10 at
        // (40, 0, 0); the push comes from the crate at (1, 2, 3).
        parts[0]->messageHandler = Receive;
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        MassProperties mass;
        MASS_SetSphere(&mass, 10.0f, 10.0f);
        PHYS_SetBodyMass(body, mass);
        PHYS_SetBodyPosition(body, parts[0]->position);
        // Ties the body to its instance. Both the crate and parts[0] record messages now, so a
        // single entry means that just one of them was told, and once.
        PHYS_SetBodyData(body, parts[0]);
        CollisionGeometry* sphere = PHYS_CreateGeom(g_gameWorld);
        PHYS_AttachGeom(body, sphere);
        PHYS_SetGeomSphere(sphere, 10.0f);
        instance->position = Vector(1.0f, 2.0f, 3.0f);
        c(256, EVENT_ApplyImpulseAt, instance, 500, 80);
        ASSERT_EQ(s_received.size(), 1u);
        const MessageScratch& s = s_received[0].scratch;
        // Away from the centre, lifted by half the distance; the sphere's
        // area 400π × strength 500 × 0.0004, times the falloff 1 − r / 80.
        const Vector d(39.0f, -2.0f, -3.0f);
        const float r = d.Length();
        const Vector lifted(d.x, d.y, d.z + 0.5f * r);
        // Here r is about 39.17, so the falloff is about 0.51 and m about 128.3. The lifted vector
        // is divided by its own length l below, which leaves m as the size of the push.
        const float m = 400.0f * 3.14159265f * 500.0f * 0.0004f * (1.0f - r / 80.0f);
        const float l = lifted.Length();
        EXPECT_EQ(s.kind, 6u);
        EXPECT_EQ(s.instance.Get(), instance);
        ExpectNear(s.vecA, Vector(lifted.x * m / l, lifted.y * m / l, lifted.z * m / l), "the push");
        // The contact point lies on the unlifted line between the centres, one radius of 10 back
        // from (40, 0, 0) towards the crate, at about x = 30.04.
        ExpectNear(s.point, Vector(40.0f - 10.0f * d.x / r, -10.0f * d.y / r, -10.0f * d.z / r), "the near side");
        // Beyond the range nothing is pushed.
        s_received.clear();
        // The range is measured to the centre: 39.17 is beyond 30, although the sphere's near side
        // is only about 29.17 away.
        c(256, EVENT_ApplyImpulseAt, instance, 500, 30);
        EXPECT_TRUE(s_received.empty());

        // The crate's own body, else its first part's, goes 200 above the
        // player (facing +y: thrown along +x) at the speed, half of it up.
        Instance* player = parts[1];
        player->rotation.z = 1.5707964f;
        g_gameTracker.playerInstance = player;
        // The crate has no body of its own, so the throw has to find this one through the part
        // list that AnswerParts returns.
        parts[0]->physicsBody = body;
        c(261, EVENT_ThrowFromPlayer, instance, 12);
        ExpectNear(PHYS_GetBodyPosition(body), Vector(41.0f, 0.0f, 200.0f), "thrown from above the player");
        // The upward half is added to the full forward speed: 12 gives 12 along +x and 6 up.
        ExpectNear(PHYS_GetBodyLinearVel(body), Vector(12.0f, 0.0f, 6.0f), "thrown forwards and up");
        // Both pointers are dropped before the body is destroyed. The tracker is global and would
        // otherwise carry this pass's player into the next pass.
        g_gameTracker.playerInstance = nullptr;
        parts[0]->physicsBody = nullptr;
        PHYS_DestroyBody(g_gameWorld, body);

        c(432, EVENT_SetProxyActive, instance, 0);  // no proxy: nothing to touch
        CharacterProxy* proxy = new CharacterProxy{};
        PHYS_InitCharacterProxy(proxy);
        PHYS_CreateCharacterProxy(proxy, instance, 20.0f, 60.0f, 10.0f, 0.0f, 100.0f, 100.0f, 9, 1);
        ASSERT_NE(proxy->geometry, nullptr);
        instance->characterProxy = proxy;
        struct Step {
            int32_t value;
            bool suspended;
            uint8_t flags;
        };
        // Only values above 0 activate the proxy; 0 and -3 both suspend it. The steps alternate,
        // so each one after the first has to change the state, and the geometry's flags must
        // follow: 0 while suspended, 0x2F while active.
        for (const Step& step : {Step{0, true, 0}, Step{1, false, 0x2F}, Step{-3, true, 0}, Step{7, false, 0x2F}}) {
            c(432, EVENT_SetProxyActive, instance, step.value);
            EXPECT_EQ(proxy->suspended, step.suspended) << step.value;
            EXPECT_EQ(PHYS_GetGeomFlags(proxy->geometry), step.flags) << step.value;
        }
        // Set down 5000 away, the proxy's body goes with the instance at
        // once (driven there it crossed the distance in a frame, too fast
        // for any body): it lies within its own size of the new place.
        const Vector from = PHYS_GetBodyPosition(proxy->body);
        // The service takes whole units, so the fractions of the old place are dropped. A body
        // left behind would be about 5000 away, far over the limit of 80 checked below.
        c(428, EVENT_SetInstancePosition, instance, int32_t(from.x) + 5000, int32_t(from.y), int32_t(from.z));
        const Vector at = PHYS_GetBodyPosition(proxy->body);
        EXPECT_LT(Vector(at.x - instance->position.x, at.y - instance->position.y, at.z - instance->position.z).Length(),
                  20.0f + 60.0f);
        // The body leaves the shared world before the proxy that refers to it is freed, and the
        // instance then lets go of the freed pointer.
        PHYS_DestroyCharacterProxyBody(proxy);
        delete proxy;
        instance->characterProxy = nullptr;
    });
    PHYS_DestroyGameWorld();
}

}  // namespace
