#pragma once
// Markup records with polylines, as a unit holds them, for tests that add
// them to a markup manager; and the player's tuning with fields changed.
#include <cstring>
#include <vector>

#include "core/math/vector.h"
#include "player/player_tuning.h"
#include "world/markup/markup_format.h"

namespace markuptest {

// Markup records with polylines, as a unit holds them.
struct Records {
    Records() { records.reserve(16); }
    std::vector<MarkupRecord> records;
    std::vector<std::vector<uint8_t>> lines;

    MarkupRecord& Line(uint32_t flags, std::vector<Vector> points) {
        std::vector<uint8_t> bytes(16 + 16 * points.size() + 16);
        uint8_t* base = reinterpret_cast<uint8_t*>((uintptr_t(bytes.data()) + 15) & ~uintptr_t(15));
        MarkupPolyline* line = reinterpret_cast<MarkupPolyline*>(base);
        line->count = uint32_t(points.size());
        memcpy(MARKUP_PolylinePoints(line), points.data(), 16 * points.size());
        lines.push_back(std::move(bytes));
        MarkupRecord r{};
        r.flags = flags;
        r.polyline = line;
        records.push_back(r);
        return records.back();
    }
};

// The live tuning with some fields changed, for one test.
class TuningPatch {
public:
    TuningPatch() : bytes(kPlayerTuningSize), saved(g_playerTuningBlock) {
        if (saved.bytes) memcpy(bytes.data(), saved.bytes, kPlayerTuningSize);
        g_playerTuningBlock = PlayerTuning{bytes.data()};
    }
    ~TuningPatch() { g_playerTuningBlock = saved; }
    template <class T>
    void Set(TuningField<T> field, T value) {
        memcpy(bytes.data() + field.offset, &value, sizeof value);
    }

private:
    std::vector<uint8_t> bytes;
    PlayerTuning saved;
};

}  // namespace markuptest
