/*
 * Packs a soft-body description into a section: the fixed definition record is reserved first,
 * then a block for each non-empty table, and the record's pointer fields are aimed at those
 * blocks. The chain maker fills the same kind of description in memory, so its result can go
 * straight to the writer.
 */
#include "tools/units/soft_body_writer.h"

#include <cstring>

#include "tools/units/section_builder.h"

namespace {

template <class T>
void PutTable(SectionBuilder& b, uint32_t def, uint32_t pointerAt, uint32_t countAt, const std::vector<T>& table) {
    // A countAt of 0 means the table has no count field, as with the anchors. The count is written
    // even for an empty table, while the pointer is then left alone.
    if (countAt != 0) b.PutHalf(def + countAt, uint16_t(table.size()));
    if (table.empty()) return;
    const uint32_t at = b.Reserve(uint32_t(table.size() * sizeof(T)), 4);
    memcpy(b.At(at), table.data(), table.size() * sizeof(T));
    b.Point(def + pointerAt, at);
}

}  // namespace

uint32_t SOFTKIT_Put(SectionBuilder& b, const KitSoftBody& body) {
    const uint32_t def = b.Reserve(sizeof(SoftBodyDef), 4);
    b.PutFloat(def + offsetof(SoftBodyDef, gravity), body.gravity);
    b.PutFloat(def + offsetof(SoftBodyDef, drag), body.drag);
    b.PutFloat(def + offsetof(SoftBodyDef, swayAmplitude), body.swayAmplitude);
    b.PutHalf(def + offsetof(SoftBodyDef, flags), uint16_t(body.flags));
    b.PutHalf(def + offsetof(SoftBodyDef, rootParticle), body.rootParticle);
    b.PutHalf(def + offsetof(SoftBodyDef, particleCount), body.particleCount);
    PutTable(b, def, offsetof(SoftBodyDef, anchors), 0, body.anchors);
    PutTable(b, def, offsetof(SoftBodyDef, joints), offsetof(SoftBodyDef, jointCount), body.joints);
    PutTable(b, def, offsetof(SoftBodyDef, distances), offsetof(SoftBodyDef, distanceCount), body.distances);
    PutTable(b, def, offsetof(SoftBodyDef, capsules), offsetof(SoftBodyDef, capsuleCount), body.capsules);
    PutTable(b, def, offsetof(SoftBodyDef, planePairs), offsetof(SoftBodyDef, planePairCount), body.planePairs);
    PutTable(b, def, offsetof(SoftBodyDef, volumePlanes), offsetof(SoftBodyDef, volumePlaneCount),
             body.volumePlanes);
    // Two sphere lists share a pair of arrays in the record: for s = 1 the pointer lies 4 bytes
    // and the count 2 bytes further on.
    for (uint32_t s = 0; s < 2; ++s)
        PutTable(b, def, uint32_t(offsetof(SoftBodyDef, spheres)) + 4 * s,
                 uint32_t(offsetof(SoftBodyDef, sphereCounts)) + 2 * s, body.spheres[s]);
    PutTable(b, def, offsetof(SoftBodyDef, probes), offsetof(SoftBodyDef, probeCount), body.probes);
    PutTable(b, def, offsetof(SoftBodyDef, freeParticles), offsetof(SoftBodyDef, freeCount), body.freeParticles);
    return def;
}

KitSoftBody SOFTKIT_Chain(int32_t n, uint16_t segment, float length, float gravity) {
    KitSoftBody body;
    body.gravity = gravity;
    body.particleCount = uint16_t(n);
    body.flags = kSoftBodyRootFixed;
    for (int32_t k = 0; k < n; ++k) {
        SoftAnchor a{};
        a.segment = segment;
        a.flags = k == 0 ? kSoftAnchorPinned : 0;
        a.eulerOrder = 21;
        a.axisCount = 3;
        a.offset[2] = -length * float(k);
        body.anchors.push_back(a);
        // The pinned particle gets an anchor but no free entry and no link, since a link needs a
        // particle before it. With n = 3 and length 10, particles 1 and 2 are free, and links 0-1
        // and 1-2 have both limits at 100.
        if (k == 0) continue;
        body.freeParticles.push_back({uint16_t(k), 1});
        SoftDistance d{};
        d.i = uint16_t(k - 1);
        d.j = uint16_t(k);
        d.flagsI = k == 1 ? 1 : 0;
        d.minLengthSq = d.maxLengthSq = length * length;
        body.distances.push_back(d);
    }
    return body;
}
