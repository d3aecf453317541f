#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The markup manager's broad phase: boxes in a fixed pool, each with the
// caller's 32-bit user word and a link to the next box of the caller's
// chain; a query lists the boxes that overlap one of them. A full pool, or
// more overlaps than the pairs it has room for, prints a warning.
struct SapBox {
    Vector min;
    Vector max;
    uint32_t user;
    uint32_t flag;
    SapBox* next;  // the caller's chain
    bool used;
};

class SweepAndPrune {
public:
    static SweepAndPrune* Create(int32_t boxes, int32_t pairs);
    static void Destroy(SweepAndPrune* sap);

    // Null, with a warning, when every box is in use.
    SapBox* AddBox(const Vector& min, const Vector& max, uint32_t flag);
    void RemoveBox(SapBox* box);
    void MoveBox(SapBox* box, const Vector& min, const Vector& max);
    // Every box moves when the world origin moves.
    void Shift(const Vector& delta);
    // The other boxes overlapping the box (touching counts), at most
    // capacity of them; more than the pair capacity are cut off with a
    // warning. Answers how many.
    int32_t Overlapping(const SapBox* box, SapBox** out, int32_t capacity) const;
    bool OverlapsAny(const SapBox* box) const;
    int32_t BoxesInUse() const;

private:
    SapBox* m_boxes;
    int32_t m_boxCount;
    int32_t m_pairCapacity;
};
