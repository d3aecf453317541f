#pragma once
// Tree records by id, as the loaded DTPData table gives them, for tests
// that build trees without a file.
#include <cstring>
#include <map>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"

namespace treetest {

class Records : public BTRecordSource {
public:
    BTNodeRecordView Get(int32_t id) const override {
        auto it = records.find(id);
        if (it == records.end()) return BTNodeRecordView{nullptr, 0};
        return BTNodeRecordView{it->second.data(), uint32_t(it->second.size())};
    }
    void Add(int32_t id, uint8_t type, std::vector<int32_t> children) {
        std::vector<uint8_t> bytes(4 + 4 * children.size());
        bytes[0] = type;
        bytes[1] = uint8_t(children.size());
        if (!children.empty()) memcpy(bytes.data() + 4, children.data(), 4 * children.size());
        records[id] = bytes;
    }
    std::map<int32_t, std::vector<uint8_t>> records;
};

}  // namespace treetest
