#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "render/scene/cell_format.h"

class SectionBounds;
struct GeometryGroup;
struct UnitGeometry;
struct UnitMeshModel;

// The scene's cells in a unit's data: each geometry group that is drawn may
// name a cell record (the pointer at byte 156), and the unit names extra
// cell records. In unit data a cell record's mesh entries name mesh records
// of the unit (below), not mesh objects: the scene glue puts its own mesh
// objects over them.

// A mesh of a unit cell: its node tree with the dequantization of the
// node bounds, and the model it draws (null: none).
struct UnitCellMesh {  // 48 bytes
    int32_t nodeCount;
    Ptr32<const MeshNode> nodes;  // 4
    Ptr32<UnitMeshModel> model;   // 8
    uint32_t spare12;
    Vector scale;   // 16
    Vector offset;  // 32
};
static_assert(sizeof(UnitCellMesh) == 48);
static_assert(offsetof(UnitCellMesh, scale) == 16);

// An entry of a unit's cell list: its record, its mask word and the
// geometry group behind it (null for an extra cell). Group cells come
// first, in group order, then the extra cells; sub-cell indices of the
// records count in this list.
struct UnitCellEntry {
    const CellRecord* record;
    uint32_t maskWord;
    GeometryGroup* group;
};
void UNIT_CollectCells(const UnitGeometry* geometry, std::vector<UnitCellEntry>* out);

// The unit's cell records are sound: arrays inside the unit, plane-tree
// children and cells inside their tables (-1 allowed), sub-cells inside the
// unit's cells and never leading back to the cell, portal points inside the
// record's points (3 to 32 of them), mesh node children inside the node
// array, each node reached once. A fault ends the load with the unit
// loader's message.
void UNIT_CheckCellRecords(const SectionBounds& b, UnitGeometry* geometry);
