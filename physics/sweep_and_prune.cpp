#include "physics/sweep_and_prune.h"

#include <cstdio>
#include <new>

#include "core/memory/allocator.h"
#include "platform/host/host.h"

// The broad phase comes with the physics: until then it is a list of boxes
// tested against each other one by one.

namespace {

bool Overlap(const SapBox& a, const SapBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

void Warn(const char* what, int32_t limit) {
    char text[128];
    snprintf(text, sizeof text, "WARNING: the broad phase has no room for more %s (%d)\n", what, limit);
    HOST_DebugOutput(text);
}

}  // namespace

SweepAndPrune* SweepAndPrune::Create(int32_t boxes, int32_t pairs) {
    void* memory = MEM_Alloc(sizeof(SweepAndPrune));
    SapBox* pool = boxes > 0 ? static_cast<SapBox*>(MEM_Alloc(uint32_t(boxes) * sizeof(SapBox))) : nullptr;
    if (!memory || (boxes > 0 && !pool)) {
        MEM_Free(memory);
        MEM_Free(pool);
        return nullptr;
    }
    SweepAndPrune* sap = new (memory) SweepAndPrune();
    sap->m_boxes = pool;
    sap->m_boxCount = boxes;
    sap->m_pairCapacity = pairs;
    for (int32_t i = 0; i < boxes; ++i) new (&pool[i]) SapBox{};
    return sap;
}

void SweepAndPrune::Destroy(SweepAndPrune* sap) {
    if (!sap) return;
    MEM_Free(sap->m_boxes);
    MEM_Free(sap);
}

SapBox* SweepAndPrune::AddBox(const Vector& min, const Vector& max, uint32_t flag) {
    for (int32_t i = 0; i < m_boxCount; ++i) {
        SapBox& box = m_boxes[i];
        if (box.used) continue;
        box = SapBox{min, max, 0, flag, nullptr, true};
        return &box;
    }
    Warn("boxes", m_boxCount);
    return nullptr;
}

void SweepAndPrune::RemoveBox(SapBox* box) {
    if (box) *box = SapBox{};
}

void SweepAndPrune::MoveBox(SapBox* box, const Vector& min, const Vector& max) {
    box->min = min;
    box->max = max;
}

void SweepAndPrune::Shift(const Vector& delta) {
    for (int32_t i = 0; i < m_boxCount; ++i) {
        SapBox& box = m_boxes[i];
        if (!box.used) continue;
        box.min = Vector(box.min.x + delta.x, box.min.y + delta.y, box.min.z + delta.z, box.min.w);
        box.max = Vector(box.max.x + delta.x, box.max.y + delta.y, box.max.z + delta.z, box.max.w);
    }
}

int32_t SweepAndPrune::Overlapping(const SapBox* box, SapBox** out, int32_t capacity) const {
    int32_t found = 0;
    for (int32_t i = 0; i < m_boxCount; ++i) {
        SapBox& other = m_boxes[i];
        if (!other.used || &other == box || !Overlap(*box, other)) continue;
        if (found == capacity) break;
        if (found == m_pairCapacity) {
            Warn("pairs", m_pairCapacity);
            break;
        }
        out[found++] = &other;
    }
    return found;
}

bool SweepAndPrune::OverlapsAny(const SapBox* box) const {
    for (int32_t i = 0; i < m_boxCount; ++i) {
        const SapBox& other = m_boxes[i];
        if (other.used && &other != box && Overlap(*box, other)) return true;
    }
    return false;
}

int32_t SweepAndPrune::BoxesInUse() const {
    int32_t n = 0;
    for (int32_t i = 0; i < m_boxCount; ++i) n += m_boxes[i].used ? 1 : 0;
    return n;
}
