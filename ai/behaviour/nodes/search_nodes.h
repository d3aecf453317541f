#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"

// Move leaves of the watch (type 34) and search (type 38) composites: walk
// to where the best target was perceived (36), to the lost target (40), or
// sweep the search pattern around the search composite's anchor (42).

// What the three keep: where to walk, its area and the walk's style.
class BTNodeSearchMove : public BehaviourNode {
public:
    void* GetDataBlock() override { return &to; }
    void Relocate(const Vector& offset) override { to.Add(offset); }

    Vector to{};
    int32_t toArea = 0;
    const void* style = nullptr;
};

class BTNodeTacticalMove36 : public BTNodeSearchMove {
public:
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

class BTNodeTacticalMove40 : public BTNodeSearchMove {
public:
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

class BTNodeTacticalMove42 : public BTNodeSearchMove {
public:
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    void Relocate(const Vector& offset) override {
        BTNodeSearchMove::Relocate(offset);
        savedAnchor.Add(offset);
    }

    // The pattern the search composite takes on when this move is entered.
    Vector savedAnchor{};
    float savedRadius = 0.0f;
    uint8_t savedSide = 0;
};

// The sweep's query: around the anchor, ahead along the direction, on the
// side (set: clockwise), at the radius; distances from the enemy in units.
struct SearchPointQuery {
    Vector anchor;
    Vector direction;
    float radius;
    int32_t excluded;
    int32_t preferred;
    uint8_t side;
};

// The candidates nearest the preferred distance on the preferred side
// (first) and elsewhere (second). An area of 0 means no point.
struct SearchPointResult {
    Vector first;
    int32_t firstArea;
    Vector second;
    int32_t secondArea;
};

bool AI_FindSearchPoint(const SearchPointQuery& query, Instance* enemy, SearchPointResult* out);
