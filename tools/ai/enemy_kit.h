#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/units/object_writer.h"

class SectionBuilder;

// Writes enemy objects: the enemy data block with its tuning records (each
// a set id, flags, a range, condition bits, a parent and sub-records by
// slot offset).

struct EnemyKitTuning {
    int32_t setId = 0;
    uint32_t flags = 0;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
    uint32_t conditions = 0;
    int32_t parent = -1;  // index among the records, -1 none
    std::map<int32_t, std::vector<uint8_t>> subs;  // slot offset: bytes
};

struct EnemyKitData {
    uint32_t tag = 0xDAF00002;
    int32_t objectType = 5;
    int32_t treeRoot = 0;
    int16_t holdSeconds = 0;
    int16_t ragdollSelector = 0;
    std::vector<EnemyKitTuning> records;
    // The list names these records in this order (-1 a null entry); the
    // default is one of the records.
    std::vector<int32_t> list;
    int32_t defaultRecord = 0;
};

// Lays the data block out and answers its offset.
uint32_t ENEMYKIT_PutData(SectionBuilder& b, const EnemyKitData& data);

// A sub-record's bytes from a plain value.
template <class T>
std::vector<uint8_t> ENEMYKIT_Bytes(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// The guard: type 5, a base record of health 100 and a "wounded" record for
// health up to 50 (the range condition), inheriting the base.
EnemyKitData ENEMYKIT_GuardData();
// A guard object: a humanoid of boxes carrying the guard data.
ObjectDesc ENEMYKIT_GuardObject(const std::string& name, int32_t id);

// The demo's guards: guard_01 stands in the hall, guard_02 in the yard,
// guard_03 is loaded by whoever asks for it.
constexpr int16_t kGuardObjectIds[3] = {60, 61, 62};
std::vector<ObjectDesc> ENEMYKIT_DemoGuards();

struct EnemyData;
// The data block laid out in `memory` with its pointers resolved as the
// loader resolves them, for tests and benchmarks that load no file; the
// memory must lie below 4 GB (the game's heap).
EnemyData* ENEMYKIT_Place(const EnemyKitData& data, std::vector<uint8_t>* memory);
