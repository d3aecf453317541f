/*
 * Builds the effect library in memory: names are checked and sorted, then a zeroed directory is
 * laid down and its offsets are filled in as each effect is appended.
 */
#include "tools/input/padshock_writer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/pc/padshock_format.h"

namespace {

template <class T>
void Put(std::vector<uint8_t>* bytes, const T& value) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes->insert(bytes->end(), p, p + sizeof value);
}

// Overwrites four bytes that must already be there; it does not grow the vector.
void PutAt(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    memcpy(bytes->data() + at, &value, sizeof value);
}

}  // namespace

bool PADSHOCK_WriteLibrary(const std::vector<PadShockWriterEffect>& effects, std::vector<uint8_t>* bytes,
                           std::string* error) {
    std::vector<const PadShockWriterEffect*> sorted;
    for (const PadShockWriterEffect& e : effects) {
        // A name must leave room for its closing zero.
        if (e.name.size() >= size_t(kPadShockNameSize)) {
            *error = "effect name too long: " + e.name;
            return false;
        }
        sorted.push_back(&e);
    }
    // Sorts pointers into `effects`, so the caller's order and the tracks stay where they are.
    std::sort(sorted.begin(), sorted.end(), [](const PadShockWriterEffect* a, const PadShockWriterEffect* b) {
        return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
    });
    // Sorting has put equal names side by side, so comparing neighbours finds every pair.
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (strcasecmp(sorted[i - 1]->name.c_str(), sorted[i]->name.c_str()) == 0) {
            *error = "two effects named " + sorted[i]->name;
            return false;
        }
    }

    // Cleared only after both checks, so a refused library leaves the caller's bytes as they were.
    bytes->clear();
    Put(bytes, PadShockHeader{0, uint32_t(sorted.size())});
    const size_t directory = bytes->size();
    bytes->resize(bytes->size() + sorted.size() * sizeof(PadShockDirectoryEntry), 0);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const PadShockWriterEffect& e = *sorted[i];
        // The size before the record is appended is the effect's offset from the start of the
        // library.
        PutAt(bytes, directory + i * sizeof(PadShockDirectoryEntry) + 4, uint32_t(bytes->size()));
        PadShockEffect record{};
        memcpy(record.name, e.name.c_str(), e.name.size());
        record.trackCount = uint32_t(e.tracks.size());
        record.loop = e.loop ? 1 : 0;
        record.loopStart = e.loopStart;
        record.loopEnd = e.loopEnd;
        Put(bytes, record);
        for (const PadShockWriterTrack& t : e.tracks) {
            Put(bytes, PadShockTrack{uint32_t(t.points.size()), t.type, 0, t.offset, t.scale});
            for (const PadShockWriterPoint& p : t.points) Put(bytes, PadShockPoint{p.time, p.value});
        }
    }
    return true;
}
