// What creation and teardown do to an enemy's body and surroundings: its
// collision entries and hit volumes, the part numbers its tuning pairs take
// from the model, the random parts it shows, its carried objects and the
// marker it holds.
#include <array>
#include <cstring>

#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/tuning_chain.h"
#include "audio/dialogue/dialogue_manager.h"
#include "core/files/file_loader.h"
#include "core/resources/section_file.h"
#include "objects/physob_services.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "platform/host/file_device.h"
#include "tests/tools/test_files.h"
#include "tools/audio/dialogue_writer.h"
#include "tools/resources/resource_writer.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tools/units/collision_shape_writer.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/markers/marker_format.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

using enemytest::RandModel;

// --- Collision entries ------------------------------------------------------------------

// An instance of one model whose entries are the spheres (by class) and
// boxes of the list, each solid, with hit volumes made for all of them.
class CollisionEntryTest : public testing::Test {
protected:
    struct Entry {
        uint8_t kind;
        uint8_t sphereClass;
    };
    CollisionEntryTest() { PHYS_CreateGameWorld(); }
    ~CollisionEntryTest() override {
        PHYS_FreeInstancePhysics(&instance);
        PHYS_DestroyGameWorld();
    }
    void Build(const std::vector<Entry>& list) {
        shapes.clear();
        items.clear();
        for (const Entry& e : list) {
            if (e.kind == kItemSphere) {
                KitSphere s;
                s.radius = 10;
                s.hitKind = e.sphereClass;
                shapes.push_back(KIT_SphereShape(s));
            } else {
                KitBox b;
                b.sides[0] = b.sides[1] = b.sides[2] = 20.0f;
                shapes.push_back(KIT_BoxShape(b));
            }
        }
        for (size_t i = 0; i < list.size(); ++i)
            items.push_back(CollisionItem{0x04, 0xFF, list[i].kind, 0, shapes[i].data()});
        header = CollisionListHeader{items.data(), int32_t(items.size()), nullptr, 0};
        object = ObjectData{};
        object.modelCount = 1;
        instance = Instance{};
        instance.object = &object;
        instance.collisionLists = &header;
        PHYS_CreateInstanceHitVolumes(&instance, 0);
    }
    // Whether entry i still has its geometry.
    bool HasGeometry(size_t i) {
        const InstanceGeomList* list = instance.collisionGeometry;
        for (int32_t g = 0; list && g < list->count; ++g) {
            const auto* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(list->geometries[g]));
            if (owner && owner->item.Get() == &items[i]) return true;
        }
        return false;
    }

    std::vector<std::vector<uint8_t>> shapes;
    std::vector<CollisionItem> items;
    CollisionListHeader header{};
    ObjectData object{};
    Instance instance{};
};

TEST_F(CollisionEntryTest, EachTypeTreatsItsSpheresAsItsOwnHitVolumes) {
    // Spheres of classes 0, 7, 3, 9 and 4, then a box.
    const std::vector<Entry> list = {{kItemSphere, 0}, {kItemSphere, 7}, {kItemSphere, 3},
                                     {kItemSphere, 9}, {kItemSphere, 4}, {kItemBox, 0}};
    struct Want {
        bool geometry;
        uint8_t enable, role, sphereClass, index;
    };
    struct Case {
        const char* what;
        void (*setup)(Instance*);
        std::array<Want, 6> want;
    };
    // Every entry starts with enable 0x04, role 0xFF and index byte 0.
    const Case cases[] = {
        // Classes 4, 7 and 9 lose their volumes; the other spheres lose role
        // bits 0x40, 0x08 and 0x02; the box is left as it is.
        {"common",
         ENEMY_SetupCollisionEntries,
         {{{true, 0x04, 0xB5, 0, 0},
           {false, 0x04, 0xFF, 7, 0},
           {true, 0x04, 0xB5, 3, 0},
           {false, 0x04, 0xFF, 9, 0},
           {false, 0x04, 0xFF, 4, 0},
           {true, 0x04, 0xFF, 0, 0}}}},
        // The first entry and the box lose their volumes; every other sphere
        // becomes an enabled class-9 volume.
        {"type 9",
         ENEMY_SetupCollisionEntriesType9,
         {{{false, 0x04, 0xFF, 0, 0},
           {true, 0x05, 0xFF, 9, 0},
           {true, 0x05, 0xFF, 9, 0},
           {true, 0x05, 0xFF, 9, 0},
           {true, 0x05, 0xFF, 9, 0},
           {false, 0x04, 0xFF, 0, 0}}}},
        // Spheres learn their place in the list; nothing else changes.
        {"type 11",
         ENEMY_IndexCollisionEntriesType11,
         {{{true, 0x04, 0xFF, 0, 0},
           {true, 0x04, 0xFF, 7, 1},
           {true, 0x04, 0xFF, 3, 2},
           {true, 0x04, 0xFF, 9, 3},
           {true, 0x04, 0xFF, 4, 4},
           {true, 0x04, 0xFF, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_FreeInstancePhysics(&instance);
        Build(list);
        ASSERT_NE(instance.collisionGeometry, nullptr);
        ASSERT_EQ(instance.collisionGeometry->count, 6);
        c.setup(&instance);
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& w = c.want[i];
            EXPECT_EQ(HasGeometry(i), w.geometry);
            EXPECT_EQ(items[i].enable, w.enable);
            EXPECT_EQ(items[i].role, w.role);
            if (items[i].kind != kItemSphere) continue;
            EXPECT_EQ(shapes[i][kSphereHitKind], w.sphereClass);
            EXPECT_EQ(shapes[i][0], w.index);
        }
    }
}

TEST_F(CollisionEntryTest, AnInstanceWithoutEntriesOrOnAnotherModelIsLeftAlone) {
    Build({{kItemSphere, 7}, {kItemSphere, 0}});
    instance.model = 1;  // past the object's one model
    ENEMY_SetupCollisionEntries(&instance);
    ENEMY_SetupCollisionEntriesType9(&instance);
    ENEMY_IndexCollisionEntriesType11(&instance);
    EXPECT_TRUE(HasGeometry(0));
    EXPECT_EQ(items[1].role, 0xFF);
    EXPECT_EQ(shapes[1][0], 0);
    instance.model = 0;
    instance.collisionLists = nullptr;
    ENEMY_SetupCollisionEntries(&instance);
    EXPECT_TRUE(HasGeometry(0));
}

// --- Enemies made whole -----------------------------------------------------------------

class EnemyBodyTest : public enemytest::EnemyFixture {
protected:
    EnemyBodyTest() {
        base = kit.Record(0);
        kit.List({base}, base);
        static char name[] = "grunt";
        object.name = name;
        savedSeed = g_randSeed;
    }
    ~EnemyBodyTest() override {
        for (Instance* i : created) ENEMY_Destroy(i);
        g_randSeed = savedSeed;
    }
    Instance* Create(int16_t unit = 0) {
        Instance* i = INSTANCE_Alloc();
        INSTANCE_InitFromObject(i, &object, 0, 0);
        i->unitId = unit;
        testing::internal::CaptureStderr();
        ENEMY_Create(i);
        testing::internal::GetCapturedStderr();
        created.push_back(i);
        return i;
    }
    void Destroy(Instance* i) {
        testing::internal::CaptureStderr();
        ENEMY_Destroy(i);
        testing::internal::GetCapturedStderr();
        created.erase(std::find(created.begin(), created.end(), i));
    }

    TuningRecord* base;
    std::vector<Instance*> created;
    uint32_t savedSeed;
};

// The +72 record with its pairs behind it, as the file lays them out.
struct HealthWithPairs {
    TuningHealth health;
    TuningPair pairs[5];
};
static_assert(offsetof(HealthWithPairs, pairs) == sizeof(TuningHealth));

TEST_F(EnemyBodyTest, TuningPairsTakeTheModelsPartNumbersThenTheOverrides) {
    // Two models; segment 3's markers say part 30 in the first and 31 in
    // the second (the later one stands), segment 5's says 50, segment 8's
    // (no pair names it) 80.
    ModelMarker first[2] = {}, second[2] = {};
    first[0].segment = 3, first[0].key = 30;
    first[1].segment = 5, first[1].key = 50;
    second[0].segment = 8, second[0].key = 80;
    second[1].segment = 3, second[1].key = 31;
    ObjectModel models[2] = {};
    models[0].markerCount = 2, models[0].markers = first;
    models[1].markerCount = 2, models[1].markers = second;
    Ptr32<ObjectModel> table[2] = {&models[0], &models[1]};
    object.models = table;
    object.modelCount = 2;

    struct Case {
        const char* what;
        int8_t keyA, keyB;
        std::array<int32_t, 5> want;  // the values of pairs keyed 3, 5, 7, 9, 12
    };
    const Case cases[] = {
        // 7 and 9 have no marker: only the overrides reach them.
        {"A and B on unmarked segments", 7, 9, {31, 50, 700, 900, -12}},
        // An override wins over the model.
        {"A over a marked segment", 5, 9, {31, 700, -7, 900, -12}},
        // The same key twice: B is applied last.
        {"A and B alike", 12, 12, {31, 50, -7, -9, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthWithPairs h{};
        h.health.overrideKeys[0] = c.keyA;
        h.health.overrideKeys[1] = c.keyB;
        h.health.overrideValues[0] = 700;
        h.health.overrideValues[1] = 900;
        h.health.pairCount = 5;
        const int32_t keys[5] = {3, 5, 7, 9, 12};
        for (int32_t i = 0; i < 5; ++i) h.pairs[i] = TuningPair{keys[i], -keys[i]};
        kit.records.clear();
        TuningRecord* record = kit.Record(0);
        HealthWithPairs* stored = kit.Sub(record, 72, h);
        kit.List({record}, record);
        Instance* enemy = Create();
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(stored->pairs[i].key, keys[i]);
            EXPECT_EQ(stored->pairs[i].value, c.want[i]) << "pair " << keys[i];
        }
        Destroy(enemy);
    }
    // Without the record nothing is touched.
    ENEMY_ResolveTuningPairs(Create(), nullptr);
}

TEST_F(EnemyBodyTest, CreationShowsOnePartOfEachMaskBeforeItRollsItsValue) {
    // A mask of one part (bit 4) and one of two (bits 1 and 6); the
    // list's pick bit is bit 7 of its second byte.
    uint32_t single = 1u << 4, pair = (1u << 1) | (1u << 6);
    struct List {
        PartMaskList head;
        Ptr32<uint32_t> masks[2];
    } list{};
    list.head.head[1] = 0x80;
    list.head.count = 2;
    list.masks[0] = &single;
    list.masks[1] = &pair;
    kit.data.partMasks = &list.head;
    kit.data.objectType = 6;
    kit.Sub(base, 48, TuningRolledValue{100.0f, 40});

    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
        SCOPED_TRACE(seed);
        g_randSeed = seed;
        RandModel model{seed};
        Instance* enemy = Create();
        model.Next();  // the single part: shown whatever the draw
        // Of two parts the second is shown from half the range up.
        const bool second = model.Next() >= 16384;
        // Mask bit k is filter bit 31 - k; a set filter bit hides its part,
        // so only the part not drawn of the pair is hidden.
        const uint32_t want = second ? 1u << 30 : 1u << 25;
        EXPECT_EQ(enemy->filterMask, want);
        EXPECT_EQ(ENEMY_GetRecord(enemy)->health, 100.0f - float(model.Next() % 41)) << "drawn after the parts";
        EXPECT_EQ(g_randSeed, model.seed);
        Destroy(enemy);
    }
    // A list without the pick bit shows nothing and draws nothing.
    list.head.head[1] = 0x7F;
    g_randSeed = 5;
    RandModel model{5};
    Instance* plain = Create();
    EXPECT_EQ(plain->filterMask, 0u);
    EXPECT_EQ(ENEMY_GetRecord(plain)->health, 100.0f - float(model.Next() % 41));
}

TEST_F(EnemyBodyTest, CarriedObjectsWaitInTheirQueueUntilTheyAreBorn) {
    struct Case {
        const char* what;
        int16_t types[2];
        bool queued[2];
        int32_t firstType;
    };
    // Type 9999 is never loaded: every birth fails.
    const Case cases[] = {
        {"both hands", {9999, 9998}, {true, true}, 9999},
        {"second hand only", {0, 9998}, {false, true}, -1},
        {"none", {0, 0}, {false, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.records.clear();
        TuningRecord* record = kit.Record(0);
        kit.Sub(record, 24, TuningCarried{0, {c.types[0], c.types[1]}, {-2, 3}, 12.5f});
        kit.List({record}, record);
        Instance* enemy = Create();
        EnemyRecord* r = ENEMY_GetRecord(enemy);
        for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(r->carry[k].Queued(), c.queued[k]) << k;
        EXPECT_EQ(r->carry[0].objectType, c.firstType);
        if (c.queued[0]) {
            EXPECT_EQ(r->carry[0].segment, -2);
            EXPECT_EQ(r->carry[0].throwSpeed, 12.5f);
        }
        // Queue 7 takes one job a frame; a failed birth keeps its place.
        for (int32_t frame = 0; frame < 3; ++frame) g_aiScheduler->queues[7].Run(g_aiScheduler->budgets[7]);
        for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(r->carry[k].Queued(), c.queued[k]) << k;
        EXPECT_FALSE(r->item.Queued());
        AiJobQueue& q7 = g_aiScheduler->queues[7];
        Destroy(enemy);
        q7.Run(g_aiScheduler->budgets[7]);
        EXPECT_EQ(q7.end, 0) << "teardown let go of the jobs";
    }
}

TEST_F(EnemyBodyTest, TheItemIsCarriedByChance) {
    struct Case {
        int16_t chance, type;
        bool armed, draws;
    };
    // No rows of difficulty are loaded: the chance stands as it is.
    const Case cases[] = {
        {100, 9999, true, true},   // every draw is below 100
        {0, 9999, false, true},    // none is below 0
        {100, 0, false, false},    // no type: no draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chance << " " << c.type);
        kit.records.clear();
        TuningRecord* record = kit.Record(0);
        kit.Sub(record, 28, TuningItem{c.chance, c.type, -4, {}, 3.0f});
        kit.List({record}, record);
        g_randSeed = 99;
        RandModel model{99};
        Instance* enemy = Create();
        EnemyRecord* r = ENEMY_GetRecord(enemy);
        if (c.draws) model.Next();
        EXPECT_EQ(g_randSeed, model.seed);
        EXPECT_EQ(r->item.Queued(), c.armed);
        EXPECT_EQ(r->item.objectType, c.armed ? c.type : -1);
        if (c.armed) EXPECT_EQ(r->item.segment, -4);
        // Forced, the draw is skipped; an armed job is not armed again.
        const uint32_t before = g_randSeed;
        ENEMY_InitItemJob(&r->item, true);
        EXPECT_EQ(g_randSeed, before);
        EXPECT_EQ(r->item.Queued(), c.type != 0);
        Destroy(enemy);
    }
}

TEST_F(EnemyBodyTest, TeardownFreesTheMarkerTheEnemyHolds) {
    // Units 7 and 8 both have markers 12 and 13, held by some enemy (0x10)
    // and marked by another bit (0x08); both also occupied (0x20, the
    // second byte).
    struct Markers {
        MarkerTableHead head;
        uint16_t ids[2];
        UnitMarker records[2];
    };
    Markers tables[2] = {};
    StreamUnitData data[2] = {};
    StreamUnit saved[2] = {g_streamUnits[0], g_streamUnits[1]};
    for (int32_t u = 0; u < 2; ++u) {
        tables[u].head.count = 2;
        tables[u].ids[0] = 12;
        tables[u].ids[1] = 13;
        for (UnitMarker& m : tables[u].records) {
            m.enemyFlags = 0x18;
            m.flags = kMarkerOccupied;
        }
        data[u].markers = &tables[u].head;
        g_streamUnits[u] = StreamUnit{};
        g_streamUnits[u].unitId = 7 + u;
        g_streamUnits[u].state = UNITSTATE_LOADED;
        g_streamUnits[u].data = &data[u];
    }
    struct Case {
        int16_t held;
        uint8_t want[2][2];  // enemy flags by unit and marker
    };
    const Case cases[] = {
        {12, {{0x08, 0x18}, {0x18, 0x18}}},  // its own unit's marker 12 only
        {13, {{0x18, 0x08}, {0x18, 0x18}}},
        {-1, {{0x18, 0x18}, {0x18, 0x18}}},  // holds none
        {40, {{0x18, 0x18}, {0x18, 0x18}}},  // no such marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        for (Markers& t : tables)
            for (UnitMarker& m : t.records) m.enemyFlags = 0x18;
        Instance* enemy = Create(7);
        ENEMY_GetRecord(enemy)->tactical.heldMarkerId = c.held;
        Destroy(enemy);
        for (int32_t u = 0; u < 2; ++u)
            for (int32_t k = 0; k < 2; ++k) {
                EXPECT_EQ(tables[u].records[k].enemyFlags, c.want[u][k]) << "unit " << 7 + u << " marker " << k;
                EXPECT_EQ(tables[u].records[k].flags, kMarkerOccupied);
            }
    }
    g_streamUnits[0] = saved[0];
    g_streamUnits[1] = saved[1];
}

TEST_F(EnemyBodyTest, AnEnemyWithSpeakerDataSpeaksUntilItIsGone) {
    // The record in a resource file of its own, loaded as data is.
    TempFolder folder;
    FileLoader loader(HOST_CreateFileDevice(folder.Path().c_str()));
    DialogueDesc desc;
    desc.topics.push_back(DialogueTopicDesc{});
    desc.topics.back().phrases.push_back({"hello"});
    ResourceWriter writer;
    writer.AddSection(AUDIOKIT_DialogueSection(desc));
    std::string error;
    ASSERT_TRUE(writer.WriteFile(folder / "speaker.drm", &error)) << error;
    FileSystem* previous = FILE_GetFileSystem();
    FILE_SetFileSystem(&loader);
    void* record = nullptr;
    SectionFile* file = SECTION_RequestLoad("speaker.drm", nullptr, 0, 0, &record);
    loader.WaitAll();
    FILE_SetFileSystem(previous);
    ASSERT_TRUE(SECTION_IsLoaded(file));
    g_dialogueManager.Reset();

    Instance* silent = Create();
    EXPECT_EQ(g_dialogueManager.Count(), 0);
    kit.data.speakerData = static_cast<uint8_t*>(record);
    Instance* speaker = Create();
    EXPECT_EQ(g_dialogueManager.Count(), 1);
    EXPECT_NE(g_dialogueManager.Find(speaker), nullptr);
    EXPECT_EQ(g_dialogueManager.Find(silent), nullptr);
    Destroy(speaker);
    EXPECT_EQ(g_dialogueManager.Count(), 0);
    EXPECT_EQ(g_dialogueManager.Find(speaker), nullptr);
    kit.data.speakerData = nullptr;
    g_dialogueManager.Reset();
    SECTION_Unload(&file);
}

}  // namespace
