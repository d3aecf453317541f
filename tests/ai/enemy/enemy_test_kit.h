#pragma once
// Enemy data built in memory: an EnemyData block, tuning records linked as
// the loader leaves them, and an instance of an enemy object that carries
// them. Records live in the game's low memory, as loaded data does.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "anim/anim_registry.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "tools/anim/anim_writer.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace enemytest {

// The shared generator's step, written out again: a model of what the
// enemy code must draw.
struct RandModel {
    uint32_t seed;
    int32_t Next() {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 16) & 0x7FFF);
    }
};

class EnemyDataKit {
public:
    EnemyDataKit() {
        data = EnemyData{};
        data.tag = kEnemyDataTag;
        data.objectType = 5;
        // The ground probe looks 400 above the enemy (ledges to refuse are
        // found) and 205 below it while the module is active.
        data.probeDepth = 400;
        data.sideRadius = 205;
    }
    EnemyDataKit(const EnemyDataKit&) = delete;

    TuningRecord* Record(int32_t setId, TuningRecord* parent = nullptr) {
        records.emplace_back();
        TuningRecord* r = &records.back();
        *r = TuningRecord{};
        r->setId = setId;
        r->parent = parent;
        return r;
    }
    // A sub-record of n bytes at slot `offset` of the record.
    template <class T>
    T* Sub(TuningRecord* r, int32_t offset, const T& value) {
        blocks.emplace_back(sizeof(T) + 16);
        T* p = reinterpret_cast<T*>(blocks.back().data());
        *p = value;
        r->slots[TUNING_Slot(offset)] = reinterpret_cast<uint8_t*>(p);
        return p;
    }
    // The list (in this order) and the default record.
    void List(std::vector<TuningRecord*> list, TuningRecord* fallback) {
        entries.assign(list.size(), Ptr32<TuningRecord>());
        for (size_t i = 0; i < list.size(); ++i) entries[i] = list[i];
        data.tuningCount = int8_t(list.size());
        data.tuning = entries.data();
        data.defaultTuning = fallback;
    }

    EnemyData data;
    std::deque<TuningRecord> records;
    std::deque<std::vector<uint8_t>> blocks;
    std::vector<Ptr32<TuningRecord>> entries;
};

// An instance of an enemy object with the kit's data and a record built for
// it (no class installed, so nothing else runs).
class EnemyFixture : public testing::Test {
protected:
    EnemyFixture() {
        INSTANCE_InitPool();
        AI_CreateScheduler();
        AI_CreateEnemyKindRegistry();
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = 77;
        object.dataBlock = reinterpret_cast<uint8_t*>(&kit.data);
        for (int32_t i = 0; i < kAnimRows; ++i) {
            AnimEntryDesc row;
            row.anims = {int16_t(i)};
            animRows[i] = ANIMKIT_Entry(row);
        }
        object.animTable = animRows;
        object.animCount = kAnimRows;
    }
    ~EnemyFixture() override {
        for (auto& r : records) r.second->classData = nullptr;
        records.clear();
        AI_DestroyEnemyKindRegistry();
        AI_DestroyScheduler();
        INSTANCE_InitPool();
    }
    Instance* Enemy() {
        Instance* instance = INSTANCE_Alloc();
        INSTANCE_InitFromObject(instance, &object, 0, 0);
        records.emplace_back(std::make_unique<EnemyRecord>(instance), instance);
        instance->classData = records.back().first.get();
        return instance;
    }
    EnemyRecord* Record(Instance* instance) { return static_cast<EnemyRecord*>(instance->classData); }
    // The tuning's word for row i of the object's animation table.
    int32_t Anim(int32_t i) { return int32_t(PTR32_Address(&animRows[i])); }
    // Animation data for the rows' animations: each turns the root a
    // quarter turn, as a turn or a step does, except those in `still`, which
    // the enemy cannot play.
    void GiveAnimations(std::initializer_list<int32_t> still = {}) {
        ANIM_ResetRegistry();
        for (int32_t i = 0; i < kAnimRows; ++i) {
            auto* anim = static_cast<AnimData*>(ANIM_AcquireAnimBuffer(kFirstAnimId + i, sizeof(AnimData)));
            *anim = AnimData{};
            if (std::find(still.begin(), still.end(), i) == still.end()) anim->rotation[2] = 1.5707964f;
            const int32_t row = ANIM_FindLoadedAnim(kFirstAnimId + i);
            ANIM_AcceptAnim(row);
            animIds[i] = AnimIdPair{int16_t(kFirstAnimId + i), int16_t(row)};
        }
        object.animIds = animIds;
        object.animIdCount = kAnimRows;
    }

    static constexpr int32_t kAnimRows = 16;
    EnemyDataKit kit;
    static constexpr int32_t kFirstAnimId = 300;
    AnimEntry animRows[kAnimRows];
    AnimIdPair animIds[kAnimRows];
    ObjectData object;
    std::vector<std::pair<std::unique_ptr<EnemyRecord>, Instance*>> records;
};

}  // namespace enemytest
