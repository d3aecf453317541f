// The physics message family and the physics requests of level code,
// natively and from level code: which vector each form sends, where it
// applies it and to which part; forces between points; radial pushes,
// throws and proxies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "physics/body_pushes.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/eventcode/physics_services.h"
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
std::vector<Received> s_received;

uint64_t Receive(Instance*, uint32_t code, uint32_t payload) {
    if (code == 0x800083) s_received.push_back({code, *reinterpret_cast<const MessageScratch*>(uintptr_t(payload))});
    return 0;
}

Ptr32<Instance> s_parts[2];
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
    PhysicsServicesTest() {
        ObjectDesc crate = Object("crate", 1);
        crate.flags2 = kObjectNoAnimations;
        crate.segments = 2;
        crate.collision = {{1, 0, 0, 0}, {1, 0, 0, 0}};
        kit.objects = {crate};
        Open();
        object = Load(1);
    }
    ~PhysicsServicesTest() override { PHYS_ForgetBodyPushes(); }

    // A fresh crate with its points and parts; nothing received yet.
    void Start() {
        instance = Born(object);
        instance->messageHandler = Receive;
        instance->queryHandler = AnswerParts;
        for (int s = 0; s < 2; ++s) {
            instance->matrices[s] = MATH_IdentityMatrix;
            instance->matrices[s].SetTranslation(Vector(0.0f, 100.0f * float(s), 0.0f));
        }
        turned = INSTANCE_AddAttachPoint(instance, AttachPoint{0, 0, {0.0f, 0.0f, 0.0f}, {0.3f, -0.4f, 1.1f}});
        place = INSTANCE_AddAttachPoint(instance, AttachPoint{1, 0, {5.0f, 0.0f, 7.0f}, {0, 0, 0}});
        for (int p = 0; p < 2; ++p) {
            parts[p] = Born(object, Vector(40.0f + float(p), 0.0f, 0.0f));
            s_parts[p] = parts[p];
        }
        s_received.clear();
    }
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

enum Sent { IMPULSE, FORCE, TORQUE, POINT };

TEST_F(PhysicsServicesTest, EachFormSendsItsVectorAtItsPointToItsPart) {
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
        const Vector byPoint = PointMatrix(turned).Row(2);
        const Vector at = PointMatrix(place).Row(3);
        ExpectNear(at, Vector(5.0f, 100.0f, 7.0f), "the place point");
        for (const Form& f : forms) {
            SCOPED_TRACE(f.slot);
            s_received.clear();
            f.call(c, instance, turned, place);
            ASSERT_EQ(s_received.size(), 1u);
            EXPECT_EQ(s_received[0].code, 0x800083u);
            const MessageScratch& s = s_received[0].scratch;
            EXPECT_EQ(s.kind, 11u);
            const Vector d = f.fromAngles ? byAngles.Row(2) : byPoint;
            const Vector v(3.0f * d.x, 3.0f * d.y, 3.0f * d.z);
            ExpectNear(s.vecA, f.sent == IMPULSE ? v : zero, "impulse");
            ExpectNear(s.vecB, f.sent == FORCE ? v : zero, "force");
            ExpectNear(s.vecC, f.sent == TORQUE ? v : zero, "torque");
            // Without a point of its own the record takes the part's place.
            const Vector point = f.sent == POINT ? v : f.at ? at : f.part ? parts[1]->position : zero;
            ExpectNear(s.point, point, "point");
            EXPECT_EQ(s.instance.Get(), f.part ? parts[1] : nullptr);
        }
    });
}

// The direction of a missing point is the identity's z axis.
TEST_F(PhysicsServicesTest, PartsOutsideTheListAndMissingPoints) {
    BothWays([&](SlotCaller& c) {
        Start();
        for (int32_t part : {2, -1, 1000}) {
            s_received.clear();
            c(305, EVENT_AddPartForceAlongPoint, instance, part, 99, 2);
            ASSERT_EQ(s_received.size(), 1u) << part;
            EXPECT_EQ(s_received[0].scratch.instance.Get(), nullptr) << part;
            ExpectNear(s_received[0].scratch.vecB, Vector(0.0f, 0.0f, 2.0f), "force");
        }
        s_received.clear();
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
        other->matrices[0] = MATH_IdentityMatrix;
        other->matrices[0].SetTranslation(Vector(5.0f, 100.0f, 7.0f));
        const int32_t otherPoint = INSTANCE_AddAttachPoint(other, AttachPoint{0, 0, {3.0f, 0.0f, -4.0f}, {0, 0, 0}});
        c(314, EVENT_AddForceBetweenPoints, InGameMemory(PointsPushRecord{instance, place, other, otherPoint, 10}));
        ASSERT_EQ(s_received.size(), 1u);
        const MessageScratch& s = s_received[0].scratch;
        ExpectNear(s.vecB, Vector(6.0f, 0.0f, -8.0f), "force");
        ExpectNear(s.point, Vector(5.0f, 100.0f, 7.0f), "at A's point");
        EXPECT_EQ(s.instance.Get(), nullptr);

        s_received.clear();
        const int32_t same = INSTANCE_AddAttachPoint(other, AttachPoint{0, 0, {0.0f, 0.0f, 0.0f}, {0, 0, 0}});
        c(314, EVENT_AddForceBetweenPoints, InGameMemory(PointsPushRecord{instance, place, other, same, 10}));
        EXPECT_TRUE(s_received.empty());
    });
}

TEST_F(PhysicsServicesTest, RadialPushesThrowsAndProxies) {
    BothWays([&](SlotCaller& c) {
        Start();
        instance->position = Vector(1.0f, 2.0f, 3.0f);
        c(256, EVENT_ApplyImpulseAt, instance, 500, 80);
        const BodyPush& push = PHYS_LastBodyPush();
        EXPECT_STREQ(push.call, "PHYS_ApplyRadialImpulse");
        EXPECT_EQ(push.target, instance);
        EXPECT_EQ(push.point.z, 3.0f);
        EXPECT_EQ(push.values[0], 80.0f) << "the range";
        EXPECT_EQ(push.values[1], 500.0f) << "the strength";
        EXPECT_EQ(push.words[0], 0);
        EXPECT_EQ(push.words[1], 0);
        EXPECT_EQ(push.words[2], 1);

        // Its own body, else its first part's, else nothing to throw.
        RigidBody body{}, partBody{};
        parts[0]->physicsBody = &partBody;
        c(261, EVENT_ThrowFromPlayer, instance, 12);
        EXPECT_STREQ(PHYS_LastBodyPush().call, "PHYS_ThrowBodyFromPlayer");
        EXPECT_EQ(PHYS_LastBodyPush().target, &partBody);
        EXPECT_EQ(PHYS_LastBodyPush().values[0], 12.0f);
        instance->physicsBody = &body;
        c(261, EVENT_ThrowFromPlayer, instance, 12);
        EXPECT_EQ(PHYS_LastBodyPush().target, &body);
        instance->physicsBody = parts[0]->physicsBody = nullptr;
        PHYS_ForgetBodyPushes();
        c(261, EVENT_ThrowFromPlayer, instance, 12);
        EXPECT_EQ(PHYS_LastBodyPush().call, nullptr);

        c(432, EVENT_SetProxyActive, instance, 0);  // no proxy
        EXPECT_EQ(PHYS_LastBodyPush().call, nullptr);
        CharacterProxy* proxy = reinterpret_cast<CharacterProxy*>(&body);  // only handed on
        instance->characterProxy = proxy;
        for (auto [value, call] : {std::pair{0, "PHYS_SuspendCharacterProxy"},
                                   {1, "PHYS_ResumeCharacterProxy"},
                                   {-3, "PHYS_SuspendCharacterProxy"},
                                   {7, "PHYS_ResumeCharacterProxy"}}) {
            c(432, EVENT_SetProxyActive, instance, value);
            EXPECT_STREQ(PHYS_LastBodyPush().call, call) << value;
            EXPECT_EQ(PHYS_LastBodyPush().target, proxy);
        }
        instance->characterProxy = nullptr;
        PHYS_ForgetBodyPushes();
    });
}

}  // namespace
