// The broad phase against a brute-force overlap test: pair lists kept as
// boxes come, move and go; box queries; rays walked in the order they enter
// boxes; full tables; the query stamp's wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/util/random.h"
#include "physics/physics_warning.h"
#include "physics/sweep_and_prune.h"

namespace {

bool Overlap(const SapBox& a, const SapBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

bool Overlap(const Vector& min, const Vector& max, const SapBox& b) {
    return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y && min.z <= b.max.z &&
           b.min.z <= max.z;
}

class BroadPhaseTest : public testing::Test {
public:
    BroadPhaseTest() {
        g_physicsWarningCounter = 0;
        g_physicsWarningText[0] = '\0';
    }
    ~BroadPhaseTest() override { SweepAndPrune::Destroy(sap); }

    SapBox* Add(const Vector& min, const Vector& max, uint32_t flags = 0) {
        SapBox* box = sap->AddBox(min, max, flags);
        if (box) box->userData = box;
        return box;
    }

    SweepAndPrune* sap = nullptr;
};

// A world of small integer boxes: many of them meet exactly face to face.
struct Scene {
    std::vector<SapBox*> live;
    RandomGenerator random;

    explicit Scene(uint32_t seed) { random.Seed(seed); }
    int32_t Below(int32_t n) { return int32_t(random.Next() % uint32_t(n)); }
    float Coordinate() { return float(Below(40)); }
    void Place(Vector* min, Vector* max) {
        *min = Vector(Coordinate(), Coordinate(), Coordinate());
        *max = Vector(min->x + float(Below(7)), min->y + float(Below(7)), min->z + float(Below(7)));
    }
};

// Each box's list against every pair that overlaps, by the static rule: a
// static box lists nothing, a dynamic one every box it overlaps, once.
void ExpectPairsMatchBruteForce(const SweepAndPrune& sap, const std::vector<SapBox*>& live, int step) {
    int32_t entries = 0;
    for (const SapBox* a : live) {
        std::multiset<const SapBox*> listed;
        for (const SapPair* p = a->pairs; p; p = p->next) listed.insert(p->other);
        entries += int32_t(listed.size());
        std::multiset<const SapBox*> expected;
        if (!(a->flags & kSapStatic))
            for (const SapBox* b : live)
                if (b != a && Overlap(*a, *b)) expected.insert(b);
        ASSERT_EQ(listed, expected) << "step " << step;
    }
    EXPECT_EQ(entries, sap.pairCount) << "step " << step;
}

// Per axis: sorted by value, min endpoints ahead of max endpoints of equal
// value, every box's index fields naming its endpoints, and each open count
// the number of boxes begun and not yet ended (a count too low loses boxes
// in queries, one too high makes them walk further than they need).
void ExpectEndpointsConsistent(const SweepAndPrune& sap, int step) {
    ASSERT_EQ(sap.endpointCount, 2 * sap.boxCount) << "step " << step;
    for (int axis = 0; axis < 3; ++axis) {
        const SapEndpoint* e = sap.endpoints[axis];
        int32_t open = 0;
        for (int32_t k = 0; k < sap.endpointCount; ++k) {
            const bool max = e[k].tag & 1;
            const SapBox& box = sap.boxes[e[k].tag >> 1];
            ASSERT_EQ(max ? box.maxIndex[axis] : box.minIndex[axis], k) << "step " << step;
            if (k > 0) {
                ASSERT_LE(e[k - 1].value, e[k].value) << "step " << step;
                if (e[k - 1].value == e[k].value) {
                    ASSERT_FALSE((e[k - 1].tag & 1) && !max) << "step " << step;
                }
            }
            open += max ? -1 : 1;
            ASSERT_EQ(e[k].open, open) << "step " << step << " axis " << axis << " at " << k;
        }
    }
}

void ExpectQueryMatchesBruteForce(SweepAndPrune& sap, const std::vector<SapBox*>& live, const Vector& min,
                                  const Vector& max, int step) {
    std::vector<void*> found(live.size() + 1);
    const int32_t n = sap.QueryBox(min, max, found.data(), int32_t(found.size()));
    std::set<void*> got(found.begin(), found.begin() + n);
    std::set<void*> expected;
    for (SapBox* b : live)
        if (Overlap(min, max, *b)) expected.insert(b);
    ASSERT_EQ(got, expected) << "step " << step;
    ASSERT_EQ(size_t(n), expected.size()) << "step " << step;
}

TEST_F(BroadPhaseTest, PairListsAndQueriesMatchBruteForceThroughRandomChanges) {
    constexpr int32_t kBoxes = 200;
    sap = SweepAndPrune::Create(kBoxes, 40 * kBoxes);
    Scene scene(0x5A9u);
    for (int step = 0; step < 1200; ++step) {
        const int32_t pick = scene.Below(100);
        const bool full = int32_t(scene.live.size()) == kBoxes;
        if (scene.live.empty() || (!full && pick < 25)) {
            Vector min, max;
            scene.Place(&min, &max);
            SapBox* box = Add(min, max, scene.Below(5) == 0 ? kSapStatic : 0);
            ASSERT_NE(box, nullptr);
            scene.live.push_back(box);
        } else if (pick < 40) {
            const int32_t at = scene.Below(int32_t(scene.live.size()));
            sap->RemoveBox(scene.live[at]);
            scene.live.erase(scene.live.begin() + at);
        } else {
            SapBox* box = scene.live[scene.Below(int32_t(scene.live.size()))];
            Vector min, max;
            if (pick < 55) {
                scene.Place(&min, &max);  // a far jump
            } else {
                // A step of up to two units per end, sizes kept at least 0.
                auto step1 = [&scene](float v) { return v + float(scene.Below(5) - 2); };
                min = Vector(step1(box->min.x), step1(box->min.y), step1(box->min.z));
                max = Vector(std::max(min.x, step1(box->max.x)), std::max(min.y, step1(box->max.y)),
                             std::max(min.z, step1(box->max.z)));
            }
            sap->MoveBox(box, min, max);
            EXPECT_EQ(box->min.x, min.x);
            EXPECT_EQ(box->max.z, max.z);
        }
        EXPECT_EQ(sap->BoxesInUse(), int32_t(scene.live.size()));
        ASSERT_NO_FATAL_FAILURE(ExpectEndpointsConsistent(*sap, step));
        ASSERT_NO_FATAL_FAILURE(ExpectPairsMatchBruteForce(*sap, scene.live, step));
        Vector qmin, qmax;
        scene.Place(&qmin, &qmax);
        ASSERT_NO_FATAL_FAILURE(ExpectQueryMatchesBruteForce(*sap, scene.live, qmin, qmax, step));
    }
    EXPECT_EQ(g_physicsWarningCounter, 0) << g_physicsWarningText;
}

TEST_F(BroadPhaseTest, BadBoxesAreInsertedAsTheUnitBoxAndIgnoredElsewhere) {
    sap = SweepAndPrune::Create(4, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector min, max;
    };
    const Case cases[] = {
        {Vector(5, 0, 0), Vector(4, 1, 1)},  // min above max
        {Vector(nan, 0, 0), Vector(1, 1, 1)},
        {Vector(0, 0, 0), Vector(1, inf, 1)},
    };
    for (const Case& c : cases) {
        SapBox* box = Add(c.min, c.max);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->min.x, -1.0f);
        EXPECT_EQ(box->min.z, -1.0f);
        EXPECT_EQ(box->max.y, 1.0f);
        // A move to a bad place, and a query or shift by one, change nothing.
        sap->MoveBox(box, c.min, c.max);
        EXPECT_EQ(box->max.x, 1.0f);
        void* out[4];
        EXPECT_EQ(sap->QueryBox(c.min, c.max, out, 4), 0);
        sap->RemoveBox(box);
    }
    SapBox* box = Add(Vector(0, 0, 0), Vector(1, 1, 1));
    sap->Shift(Vector(nan, 0, 0));
    EXPECT_EQ(box->min.x, 0.0f);
    sap->Shift(Vector(100, -50, 0.5f));
    EXPECT_EQ(box->min.x, 100.0f);
    EXPECT_EQ(box->max.y, -49.0f);
    void* out[4];
    EXPECT_EQ(sap->QueryBox(Vector(100.5f, -49.5f, 1.4f), Vector(200, 0, 2), out, 4), 1);
    EXPECT_EQ(sap->QueryBox(Vector(0, 0, 0), Vector(1, 1, 1), out, 4), 0);
}

TEST_F(BroadPhaseTest, FullTablesWarnAndPairExhaustionStillGivesTheBox) {
    sap = SweepAndPrune::Create(3, 1);  // two pair entries: one pair both ways
    SapBox* a = Add(Vector(0, 0, 0), Vector(2, 2, 2));
    SapBox* b = Add(Vector(1, 1, 1), Vector(3, 3, 3));
    EXPECT_EQ(g_physicsWarningCounter, 0);
    testing::internal::CaptureStderr();
    SapBox* c = Add(Vector(1, 1, 1), Vector(2, 2, 2));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(g_physicsWarningText, "WARNING: [SweepAndPrune] Out of space for pairs!\n");
    EXPECT_EQ(said, "WARNING: [SweepAndPrune] Out of space for pairs!\n") << "printed once";
    EXPECT_EQ(sap->pairCount, 2);
    EXPECT_EQ(c->pairs, nullptr);
    EXPECT_EQ(a->pairs->other, b);
    EXPECT_EQ(Add(Vector(0, 0, 0), Vector(1, 1, 1)), nullptr);
    EXPECT_STREQ(g_physicsWarningText, "WARNING: [SweepAndPrune] Out of space for boxes!\n");
    // Entries come back when a pair ends; the overlap missed meanwhile is
    // found when the boxes part and meet again.
    sap->RemoveBox(b);
    EXPECT_EQ(sap->pairCount, 0);
    sap->MoveBox(c, Vector(1.5f, 1.5f, 1.5f), Vector(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(sap->pairCount, 0);
    sap->MoveBox(c, Vector(5, 5, 5), Vector(6, 6, 6));
    sap->MoveBox(c, Vector(1.5f, 1.5f, 1.5f), Vector(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(sap->pairCount, 2);
    EXPECT_EQ(c->pairs->other, a);
}

struct Walk {
    std::vector<int> met;
    float stopAt = 2.0f;  // a fraction at which the callback claims a hit
};

int32_t Record(float* t, void*, const Vector&, const Vector&, void* data, void* user) {
    Walk* walk = static_cast<Walk*>(user);
    const int id = int(reinterpret_cast<uintptr_t>(data));
    walk->met.push_back(id);
    if (id == 3) {
        *t = walk->stopAt;
        return 1;
    }
    return 0;
}

TEST_F(BroadPhaseTest, ARayMeetsBoxesInTheOrderItEntersThemAndStopsAtAHit) {
    sap = SweepAndPrune::Create(8, 32);
    // Along x from 0 to 100; the ids say where the boxes start. With x alone
    // chosen, y and z do not matter: box 5 lies far off the ray's line.
    const struct {
        int id;
        Vector min, max;
    } boxes[] = {
        {4, Vector(40, -1, -1), Vector(45, 1, 1)}, {1, Vector(-5, -1, -1), Vector(5, 1, 1)},
        {3, Vector(30, -1, -1), Vector(35, 1, 1)}, {5, Vector(50, 900, 900), Vector(60, 901, 901)},
        {2, Vector(20, 0, 0), Vector(80, 1, 1)},   {6, Vector(150, 0, 0), Vector(160, 1, 1)},
    };
    for (const auto& b : boxes) {
        SapBox* box = sap->AddBox(b.min, b.max, 0);
        box->userData = reinterpret_cast<void*>(uintptr_t(b.id));
    }
    struct Case {
        float stopAt;
        std::vector<int> met;
    };
    // Box 1 holds the origin; the rest come by their min x up to the end of
    // the segment (box 6 lies beyond it). A hit at 0.32 ends the walk before
    // box 4 at x = 40; one at 0.55 after box 5 at x = 50.
    const Case cases[] = {
        {1.0f, {1, 2, 3, 4, 5}},
        {0.32f, {1, 2, 3}},
        {0.55f, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Walk walk;
        walk.stopAt = c.stopAt;
        float t = 1.0f;
        void* hit = sap->CastRay(&t, nullptr, Vector(0, 0, 0), Vector(100, 0, 0), 1, Record, &walk);
        EXPECT_EQ(walk.met, c.met) << c.stopAt;
        EXPECT_EQ(hit, reinterpret_cast<void*>(uintptr_t(3)));
        EXPECT_EQ(t, c.stopAt);
    }
    // Backwards from 100 to 0: by max x, box 2 first (it ends at 80).
    Walk back;
    back.stopAt = 1.0f;
    float t = 1.0f;
    sap->CastRay(&t, nullptr, Vector(100, 0, 0), Vector(-100, 0, 0), 1, Record, &back);
    EXPECT_EQ(back.met, (std::vector<int>{2, 5, 4, 3, 1}));
}

TEST_F(BroadPhaseTest, AVerticalRayOnXAndYMeetsTheBoxesAboveAndBelowItsFoot) {
    sap = SweepAndPrune::Create(8, 32);
    const struct {
        int id;
        Vector min, max;
    } boxes[] = {
        {1, Vector(0, 0, -500), Vector(10, 10, -400)},  // below the segment's end: met all the same
        {2, Vector(4, 4, 0), Vector(6, 6, 1)},
        {3, Vector(6, 0, 0), Vector(8, 10, 10)},    // beside it
        {4, Vector(5, 5, 50), Vector(20, 10, 60)},  // starts at x = 5 and y = 5
    };
    for (const auto& b : boxes) {
        SapBox* box = sap->AddBox(b.min, b.max, 0);
        box->userData = reinterpret_cast<void*>(uintptr_t(b.id));
    }
    Walk walk;
    float t = 1.0f;
    sap->CastRay(&t, nullptr, Vector(5, 5, 100), Vector(0, 0, -200), 3, Record, &walk);
    std::sort(walk.met.begin(), walk.met.end());
    EXPECT_EQ(walk.met, (std::vector<int>{1, 2, 4}));
    walk.met.clear();
    EXPECT_EQ(sap->CastRay(&t, nullptr, Vector(5, 5, 100), Vector(0, 0, -200), 0, Record, &walk), nullptr);
    EXPECT_TRUE(walk.met.empty()) << "no axis chosen";
}

// A stamp that wraps must forget the hit counts of long ago: a box counted
// twice under stamp 1 must not count as met on all three axes when stamp 1
// comes round again.
TEST_F(BroadPhaseTest, TheQueryStampWrapsToOneAndForgetsOldCounts) {
    sap = SweepAndPrune::Create(4, 16);
    SapBox* box = Add(Vector(0, 0, 0), Vector(10, 10, 10));
    SweepAndPrune::Reset(sap);
    box = Add(Vector(0, 0, 0), Vector(10, 10, 10));
    EXPECT_EQ(sap->stamp, 1u) << "the first stamp after a reset";
    void* out[4];
    sap->stamp = 0;
    EXPECT_EQ(sap->QueryBox(Vector(5, 5, 20), Vector(6, 6, 30), out, 4), 0);  // x and y only
    EXPECT_EQ(box->hitStamp, 1u);
    EXPECT_EQ(box->hitCount, 2);
    sap->stamp = 0xFFFFFFFFu;
    EXPECT_EQ(sap->QueryBox(Vector(5, 20, 20), Vector(6, 30, 30), out, 4), 0);  // x only
    EXPECT_EQ(sap->stamp, 1u);
    EXPECT_EQ(sap->QueryBox(Vector(5, 5, 5), Vector(6, 6, 6), out, 4), 1);
}

}  // namespace
