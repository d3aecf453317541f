/*
 * Appends an axis-aligned box to a drawing as one new group of 24 vertices and 36 indices, then
 * records which vertices the segment uses. The segment serves as an index, so it must not be
 * negative.
 */
#include "tools/units/model_kit.h"

namespace {

constexpr uint16_t kCoordZero = 0x0000;  // 0.0 as the high half of a float
constexpr uint16_t kCoordOne = 0x3F80;   // 1.0

}  // namespace

void MODELKIT_AddBox(ObjectDesc::Drawing* d, int16_t segment, const float centre[3], const float half[3],
                     uint32_t modeWord, uint32_t colour) {
    const uint16_t first = uint16_t(d->vertices.size());
    ObjectDesc::Group group;
    group.segment = int8_t(segment);
    group.modeWord = modeWord;
    // Each face: its axis, its side, and the two axes it spans.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = -1; side <= 1; side += 2) {
            // The other two axes follow in cyclic order: for axis 1, a is 2 and b is 0.
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const uint16_t base = uint16_t(d->vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                float p[3];
                p[axis] = centre[axis] + side * half[axis];
                p[a] = centre[a] + ((corner & 1) ? half[a] : -half[a]);
                p[b] = centre[b] + ((corner & 2) ? half[b] : -half[b]);
                // Corners are not shared between faces, because each face needs its own normal.
                int8_t n[3] = {0, 0, 0};
                n[axis] = int8_t(127 * side);
                // Positions lose their fraction towards zero: 2.7 becomes 2.
                d->vertices.push_back(ModelVertex{int16_t(p[0]), int16_t(p[1]), int16_t(p[2]), n[0], n[1], n[2], 0,
                                                  segment, (corner & 1) ? kCoordOne : kCoordZero,
                                                  (corner & 2) ? kCoordOne : kCoordZero});
                d->colours.push_back(colour);
            }
            for (uint16_t k : {0, 1, 2, 2, 1, 3}) group.indices.push_back(uint16_t(base + k));
        }
    }
    d->groups.push_back(group);
    const uint16_t last = uint16_t(d->vertices.size() - 1);
    if (d->segmentRuns.size() <= size_t(segment)) d->segmentRuns.resize(size_t(segment) + 1, {-1, -1});
    std::array<int16_t, 2>& run = d->segmentRuns[size_t(segment)];
    // The start is set once and the end moves on: a second box straight after the first widens 0
    // to 23 into 0 to 47.
    if (run[0] < 0) run[0] = int16_t(first);
    run[1] = int16_t(last);
}
