// The object her record names as the one she is busy with is let go unless
// it is the object she holds: it is told (0x800087) and forgotten; the held
// object is never told.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "player/player.h"
#include "player/player_object.h"
#include "player/player_routines.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

constexpr uint32_t kLetGo = 0x800087;

struct Told {
    std::vector<uint32_t> codes;
    int Count(uint32_t code) const { return int(std::count(codes.begin(), codes.end(), code)); }
};
std::deque<Told> s_told;

uint64_t Tell(Instance* instance, uint32_t code, uint32_t) {
    static_cast<Told*>(instance->classData)->codes.push_back(code);
    return 0;
}

class ReleaseItemTest : public PlayerTest {
public:
    // The items hear their removal when the world goes after the test, so
    // their records stay until the next test begins.
    ReleaseItemTest() { s_told.clear(); }
    Instance* Item() {
        Instance* instance = Born(Load(kCrate));
        s_told.emplace_back();
        instance->classData = &s_told.back();
        instance->messageHandler = Tell;
        return instance;
    }
    static const Told& Of(Instance* instance) { return *static_cast<Told*>(instance->classData); }
    // She holds the object: hers, and named by her grab reference.
    void Hold(Instance* item) {
        item->parent = player;
        INSTANCE_RefSet(&gPlayer->grabToolTarget, item);
    }
};

TEST_F(ReleaseItemTest, ANamedObjectSheDoesNotHoldIsLetGo) {
    Birth();
    ASSERT_NE(gPlayer, nullptr);
    ASSERT_NE(object, nullptr);
    enum Which { kNone, kFirst, kSecond };
    struct Case {
        const char* what;
        Which named, held;
        bool firstTold, secondTold, forgotten;
    } cases[] = {
        {"named and held", kFirst, kFirst, false, false, false},
        {"named, nothing held", kFirst, kNone, true, false, true},
        {"named, another held", kFirst, kSecond, true, false, true},
        {"none named, one held", kNone, kSecond, false, false, false},
        {"none named, none held", kNone, kNone, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* first = Item();
        Instance* second = Item();
        Instance* items[] = {nullptr, first, second};
        gPlayer->grabToolTarget = InstanceRef{};
        if (c.held != kNone) Hold(items[c.held]);
        object->interactionObject = items[c.named];

        PLAYER_ReleaseHeldTuningItem();

        EXPECT_EQ(Of(first).Count(kLetGo), c.firstTold ? 1 : 0);
        EXPECT_EQ(Of(second).Count(kLetGo), c.secondTold ? 1 : 0);
        EXPECT_EQ(object->interactionObject, c.forgotten ? nullptr : items[c.named]);
        // What she held she still holds.
        if (c.held != kNone) EXPECT_EQ(INSTANCE_RefGet(&gPlayer->grabToolTarget), items[c.held]);
    }
}

// A named object that has gone meanwhile is only forgotten.
TEST_F(ReleaseItemTest, ANamedObjectThatIsGoneIsForgotten) {
    Birth();
    ASSERT_NE(object, nullptr);
    Instance* item = Item();
    object->interactionObject = item;
    INSTANCE_Remove(item, 0, 1);
    PLAYER_ReleaseHeldTuningItem();
    EXPECT_EQ(object->interactionObject, nullptr);
}

}  // namespace
