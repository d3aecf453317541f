// Soft-body definitions are checked as their object loads: tables outside
// the file, particles past the count, segments the model lacks and frame
// modes past 8 stop the load with a message naming the object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fx/softbody/soft_body.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/units/soft_body_writer.h"
#include "world/units/object_tracker.h"

namespace {

using worldtest::WorldTest;

// Builds an object file with one soft body, puts it into an archive and loads it through the
// object tracker to see which definitions are accepted. Strap gives the sound starting point; a
// case spoils either the kit body before the file is built or the built file through the callback.
// A rejected file ends the process, so those loads run inside EXPECT_EXIT.
class SoftBodyLoadTest : public WorldTest {
public:
    // Builds the strap object (one segment) with the body, lets `change`
    // damage its file, and loads it.
    void LoadStrap(const KitSoftBody& body, const std::function<void(ObjectFile&)>& change) {
        ObjectDesc o = worldtest::Object("strap", 1);
        o.softBodies = {body};
        ObjectFile file = OBJFILE_Build(o);
        if (change) change(file);
        std::vector<uint8_t> bytes;
        std::string error;
        file.Write(&bytes, &error);
        AddFile(WORLDKIT_DataName("PC-W", o.name), bytes);
        const std::string text = OBJNAMES_Build({{o.id, o.name}});
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        OpenArchive();
        OBJECT_Track(o.id);
        // Runs the load to its end within this call, so an EXPECT_EXIT around LoadStrap sees the
        // fatal exit.
        PumpUntilIdle();
    }
};

// Three particles from segment 0, with a joint limit on it.
KitSoftBody Strap() {
    KitSoftBody k = SOFTKIT_Chain(3, 0, 10.0f, 1.0f);
    SoftJointLimit joint{};
    // Zero would name particle 0, so having no position particle takes an explicit value.
    joint.positionParticle = kSoftNoParticle;
    joint.particles[1] = 1;
    joint.particles[3] = 2;
    k.joints = {joint};
    k.capsules = {{0, 1, 2.0f, 0}};
    return k;
}

TEST_F(SoftBodyLoadTest, AWholeDefinitionLoads) {
    KitSoftBody k = Strap();
    // The cast stores -3 as 0xFFFD. An anchor may hold that value, while the same value in a joint
    // limit ends the load in the damaged cases below.
    k.anchors[2].segment = uint16_t(-3);  // a virtual segment
    LoadStrap(k, nullptr);
    const ObjectData* strap = OBJECT_GetLoadedData(1);
    ASSERT_NE(strap, nullptr);
    const SoftBodyDef* def = static_cast<const SoftBodyDef*>(strap->softParts.Get()[0].Get());
    EXPECT_EQ(def->particleCount, 3);
    EXPECT_EQ(def->distances.Get()[1].j, 2);
    EXPECT_EQ(strap->softParts.Get()[1].Get(), nullptr);
}

TEST_F(SoftBodyLoadTest, DamagedDefinitionsEndTheLoadWithAMessageNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(KitSoftBody&)> damage;
        const char* message;
    };
    // With three particles the valid indices are 0 to 2, so 3 is the first bad one; with one
    // segment, segment 1 is already missing. A particle count of 0 leaves no valid index, and the
    // root particle is what gets reported.
    const Case cases[] = {
        {"a distance past the count", [](KitSoftBody& k) { k.distances[1].j = 3; },
         "soft-body distance names a particle beyond the definition's count"},
        {"a root past the count", [](KitSoftBody& k) { k.rootParticle = 7; },
         "soft-body root particle names a particle beyond"},
        {"an anchor on a segment the model lacks", [](KitSoftBody& k) { k.anchors[1].segment = 1; },
         "soft-body anchor names a segment the model does not have"},
        {"a joint on a segment the model lacks", [](KitSoftBody& k) { k.joints[0].segment = 0xfffd; },
         "soft-body joint limit names a segment the model does not have"},
        {"frame mode 9", [](KitSoftBody& k) { k.joints[0].frameMode = 9; }, "soft-body joint limit has a frame mode beyond 8"},
        {"a position particle past the count", [](KitSoftBody& k) { k.joints[0].positionParticle = 3; },
         "soft-body joint limit names a particle beyond"},
        {"a probe past the count", [](KitSoftBody& k) { k.probes = {{0, 200}}; }, "soft-body probe names a particle"},
        {"a volume corner past the count", [](KitSoftBody& k) { k.volumePlanes = {{0, {1, 2, 3}}}; },
         "soft-body volume plane names a particle"},
        {"no particles", [](KitSoftBody& k) { k.particleCount = 0; }, "soft-body root particle names a particle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block runs in a child process, so the exit does not end the test run and no case
        // affects the next. The expected text is a pattern searched for in the error output, so
        // the start of a message is enough.
        EXPECT_EXIT(
            {
                KitSoftBody k = Strap();
                c.damage(k);
                LoadStrap(k, nullptr);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object strap: ") + c.message);
    }
    // Tables that lie outside the file.
    const auto def = [](ObjectFile& f) {
        // The inner read takes the offset of the body table from softParts, and the outer one
        // reads that table's first entry, which is where the definition starts in the section.
        return f.Section().GetWord(f.Section().GetWord(offsetof(ObjectData, softParts)));
    };
    const struct {
        uint32_t field;
        const char* message;
    } outside[] = {
        {offsetof(SoftBodyDef, capsules), "soft-body capsules lies outside the file's sections"},
        {offsetof(SoftBodyDef, anchors), "soft-body anchors lies outside the file's sections"},
        {offsetof(SoftBodyDef, joints), "soft-body joint limits lies outside the file's sections"},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.message);
        // The damage is done to the built file because the kit holds its tables by content and has
        // no pointer to set wrong.
        EXPECT_EXIT(LoadStrap(Strap(), [&](ObjectFile& f) { f.Section().PutWord(def(f) + c.field, 0x00123450); }),
                    testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object strap: ") + c.message);
    }
    EXPECT_EXIT(LoadStrap(Strap(),
                          [&](ObjectFile& f) {
                              const uint32_t at = def(f) + offsetof(SoftBodyDef, distanceCount);
                              // The low byte comes first, so the count becomes 0xFFF0 = 65520. The
                              // table still starts where it did, but at that length it runs past
                              // the end of the file.
                              f.Section().data[at] = 0xf0;
                              f.Section().data[at + 1] = 0xff;
                          }),
                testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Bad data in object strap: soft-body distances");
}

}  // namespace
