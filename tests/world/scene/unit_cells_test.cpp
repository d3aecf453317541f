// The cell records of a unit's scene are checked when the unit loads: each
// broken record ends the load with the message naming the unit, never with a
// read outside its data or a walk without end.
#include <gtest/gtest.h>

#include <cstddef>

#include "tests/world/units/world_test_kit.h"
#include "world/scene/unit_cells.h"

namespace {

using namespace worldtest;

// Units are described in memory, written out as unit files and read back by the loader, and the
// tests look at the cell records that come through or at the message that stops the load. FullCell
// and ThreeCells give a well-formed unit as the common start. A broken case either changes that
// description before the file is made or overwrites bytes of the finished file, finding them by
// following the offsets stored in it from the cell table to the record and on to its meshes,
// portals or nodes.
class UnitCellsTest : public WorldTest {
protected:
    // Loads the unit as the start unit and collects its cell records
    // (none when it did not load).
    std::vector<UnitCellEntry> LoadCells(const UnitDesc& unit) {
        kit.units = {unit};
        Open();
        std::vector<UnitCellEntry> cells;
        StreamUnit* slot = LoadStart(unit.name.c_str());
        // The ASSERT macros return without a value, which a function returning a vector cannot do.
        // A failed load is therefore only noted here and gives an empty list; the callers assert
        // the size before they index it.
        EXPECT_NE(slot, nullptr);
        if (slot) UNIT_CollectCells(slot->data->geometry, &cells);
        return cells;
    }
};

// An extra cell with a mesh of a root and a child, a square portal and a
// plane tree over two sub-cells (the second and third extra cells).
UnitCellDesc FullCell() {
    UnitCellDesc cell;
    UnitCellMeshDesc mesh;
    MeshNode root{}, leaf{};
    root.maximum[0] = root.maximum[1] = root.maximum[2] = 10;
    // The children of a node are a run in the same array, given by the first index and a count:
    // here the run is node 1 alone.
    root.firstChild = 1;
    root.childCount = 1;
    leaf.maximum[0] = leaf.maximum[1] = leaf.maximum[2] = 5;
    leaf.flags = 1;
    mesh.nodes = {root, leaf};
    cell.meshes = {mesh};
    UnitCellPortalDesc portal;
    portal.points = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    // The kind of target sits from bit 28 upward and the index in the low bits. The shift binds
    // tighter than the or, so no brackets are needed.
    portal.target = PORTALTARGET_CHILD << 28 | 1;
    cell.portals = {portal};
    // This is an index into the unit's cells. With this cell as number 0, a first of 1 and a count
    // of 2 take in cells 1 and 2, so the unit needs at least three cells.
    cell.firstSubCell = 1;
    cell.subCellCount = 2;
    PlaneNode node{};
    node.normal[0] = 1.0f;
    // A child of -1 means there is no further node on that side, and the cell of that side counts.
    // Those cells are numbered from the first sub-cell: 0 and 1 here stand for cells 1 and 2 of
    // the unit.
    node.frontChild = node.backChild = -1;
    node.frontCell = 0;
    node.backCell = 1;
    cell.nodes = {node};
    return cell;
}

// A mesh of `levels` nodes, each the one child of the one before.
std::vector<MeshNode> MeshChain(int levels) {
    // There must be at least one level, since the last node is written through back(). The child
    // index has 16 bits, which the longest chain used here, 9000, still fits.
    std::vector<MeshNode> nodes(size_t(levels), MeshNode{});
    // The loop stops one short of the end, so the last node keeps its child count of 0. With three
    // levels, node 0 names 1, node 1 names 2, and node 2 closes the chain.
    for (int i = 0; i + 1 < levels; ++i) {
        nodes[size_t(i)].firstChild = uint16_t(i + 1);
        nodes[size_t(i)].childCount = 1;
    }
    nodes.back().flags = 1;
    return nodes;
}

// A plane tree of `levels` nodes, each the front child of the one before;
// the last one's front is the first sub-cell, every back outside.
std::vector<PlaneNode> PlaneChain(int levels) {
    std::vector<PlaneNode> nodes(size_t(levels), PlaneNode{});
    for (int i = 0; i < levels; ++i) {
        PlaneNode& n = nodes[size_t(i)];
        n.normal[0] = 1.0f;
        n.distance = float(i);
        // With 64 levels, node 62 names node 63, and node 63 has -1, so the walk ends there and
        // takes the front cell.
        n.frontChild = i + 1 < levels ? i + 1 : -1;
        n.backChild = -1;
        n.frontCell = 0;
        n.backCell = -1;
    }
    return nodes;
}

// Only the first of the three cells gets a description. The other two are there so that its
// sub-cells 1 and 2 exist. The function has the shape a broken case needs for its setup step.
void ThreeCells(UnitDesc* u) {
    u->extraCells = 3;
    u->cells = {FullCell()};
}

// The table of extra cells holds one four-byte word for each record, and that word is the record's
// offset in the same section. Record 1 is thus found through the word 4 bytes after the table's
// start.
uint32_t Record(UnitFile& f, int i = 0) {
    return f.Section().GetWord(f.extraCells + 4 * uint32_t(i));
}
// Reads a word of the first cell record. For a pointer field the word is again an offset in the
// section, so the result can be used as a base for the next offsetof.
uint32_t Field(UnitFile& f, size_t offset) {
    return f.Section().GetWord(Record(f) + uint32_t(offset));
}
// Takes two steps: the record's mesh field leads to the first mesh entry, and the entry's own
// field leads to the mesh.
uint32_t MeshRecord(UnitFile& f) {
    return f.Section().GetWord(Field(f, offsetof(CellRecord, meshes)) + offsetof(MeshEntry, mesh));
}
uint32_t MeshNodes(UnitFile& f) {
    return f.Section().GetWord(MeshRecord(f) + offsetof(UnitCellMesh, nodes));
}
void Put(UnitFile& f, uint32_t at, uint32_t value) {
    f.Section().PutWord(at, value);
}
// Writes two bytes, low byte first. A whole word would also overwrite the field that follows a
// 16-bit child index.
void PutHalf(UnitFile& f, uint32_t at, uint16_t value) {
    f.Section().data[at] = uint8_t(value);
    f.Section().data[at + 1] = uint8_t(value >> 8);
}

TEST_F(UnitCellsTest, ASoundCellRecordLoads) {
    UnitDesc unit = Unit("cells", 1);
    ThreeCells(&unit);
    const std::vector<UnitCellEntry> cells = LoadCells(unit);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].record->subCellCount, 2);
    EXPECT_EQ(cells[0].record->portals.Get()[0].pointCount, 4);
    EXPECT_EQ(cells[0].maskWord, 2u);
    EXPECT_EQ(cells[1].maskWord, 1u);
}

// This is the passing side of the depth limit; the cases with 65 levels below are the failing
// side. Both chains must be replaced after ThreeCells, which fills in the cell.
TEST_F(UnitCellsTest, TreesNestedToTheLimitLoad) {
    // 64 levels of mesh nodes and of planes.
    UnitDesc unit = Unit("cells", 1);
    ThreeCells(&unit);
    unit.cells[0].meshes[0].nodes = MeshChain(64);
    unit.cells[0].nodes = PlaneChain(64);
    const std::vector<UnitCellEntry> cells = LoadCells(unit);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].record->nodeCount, 64);
}

// With a count of 0 the first index is not held against the unit's cells. The same -1 with a count
// of 2 is one of the broken cases below.
TEST_F(UnitCellsTest, ACellWithoutSubCellsMayNameNone) {
    // -1 as the first of no sub-cells.
    UnitDesc unit = Unit("cells", 1);
    unit.extraCells = 1;
    UnitCellDesc cell;
    cell.firstSubCell = -1;
    cell.subCellCount = 0;
    unit.cells = {cell};
    const std::vector<UnitCellEntry> cells = LoadCells(unit);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].record->firstSubCell, -1);
}

TEST_F(UnitCellsTest, BrokenCellRecordsEndTheLoadWithAMessage) {
    // A case holds its name, the step that describes the unit, the step that damages the finished
    // file, and the full message expected. Where the description itself is already broken, the
    // damaging step is empty.
    const BadUnitCase cases[] = {
        {"mesh entries past the file", ThreeCells,
         [](UnitFile& f) { Put(f, Record(f) + offsetof(CellRecord, meshCount), 100000); },
         "Bad data in unit bad: cell mesh entries lies outside the file's sections"},
        {"a plane-tree child outside the nodes", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, nodes)) + offsetof(PlaneNode, frontChild), 1); },
         "Bad data in unit bad: cell plane tree has a child outside its nodes"},
        {"a plane-tree cell outside the sub-cells", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, nodes)) + offsetof(PlaneNode, backCell), 2); },
         "Bad data in unit bad: cell plane tree names a cell outside its table"},
        {"sub-cells past the unit's cells", ThreeCells,
         [](UnitFile& f) { Put(f, Record(f) + offsetof(CellRecord, firstSubCell), 2); },
         "Bad data in unit bad: cell record has sub-cells outside the unit's cells"},
        {"sub-cells before the unit's cells", ThreeCells,
         [](UnitFile& f) { Put(f, Record(f) + offsetof(CellRecord, firstSubCell), uint32_t(-1)); },
         "Bad data in unit bad: cell record has sub-cells outside the unit's cells"},
        {"a cell its own sub-cell", ThreeCells,
         [](UnitFile& f) { Put(f, Record(f) + offsetof(CellRecord, firstSubCell), 0); },
         "Bad data in unit bad: cell record is its own sub-cell"},
        {"sub-cells leading back", ThreeCells,
         [](UnitFile& f) {
             // Cell 0 has cells 1 and 2 below it, so giving cell 1 the sub-cell 0 closes the ring
             // 0, 1, 0. The count must be written too, since a first index with a count of 0 names
             // nothing.
             Put(f, Record(f, 1) + offsetof(CellRecord, firstSubCell), 0);
             Put(f, Record(f, 1) + offsetof(CellRecord, subCellCount), 1);
         },
         "Bad data in unit bad: cell record has sub-cells that lead back to it"},
        {"a portal of two points", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, portals)) + offsetof(PortalRecord, pointCount), 2); },
         "Bad data in unit bad: cell portals have a portal of fewer than 3 or more than 32 points"},
        {"a portal of 33 points", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, portals)) + offsetof(PortalRecord, pointCount), 33); },
         "Bad data in unit bad: cell portals have a portal of fewer than 3 or more than 32 points"},
        {"portal points past the file", ThreeCells,
         [](UnitFile& f) {
             // The point count stays at 4, which is a valid number, so it is the place of the
             // points that ends the load.
             Put(f, Field(f, offsetof(CellRecord, portals)) + offsetof(PortalRecord, firstPoint), 100000);
         },
         "Bad data in unit bad: cell portal points lies outside the file's sections"},
        {"a mesh node child outside the nodes", ThreeCells,
         [](UnitFile& f) { PutHalf(f, MeshNodes(f) + offsetof(MeshNode, firstChild), 2); },
         "Bad data in unit bad: cell mesh nodes have a child outside the nodes"},
        {"a mesh node reached twice", ThreeCells,
         [](UnitFile& f) {
             // The leaf names itself as its child.
             PutHalf(f, MeshNodes(f) + sizeof(MeshNode) + offsetof(MeshNode, firstChild), 1);
             // The child count is a single byte and is written directly. Child 1 lies inside the
             // two nodes, so the range of the children is in order and the repeated visit is what
             // gets reported.
             f.Section().data[MeshNodes(f) + sizeof(MeshNode) + offsetof(MeshNode, childCount)] = 1;
         },
         "Bad data in unit bad: cell mesh nodes reach a node twice"},
        {"mesh nodes nested 65 deep",
         [](UnitDesc* u) {
             // ThreeCells has to run first: until then there is no cell whose mesh could be given
             // the longer chain.
             ThreeCells(u);
             u->cells[0].meshes[0].nodes = MeshChain(65);
         },
         [](UnitFile&) {}, "Bad data in unit bad: cell mesh nodes are nested too deep"},
        {"mesh nodes nested 9000 deep",
         [](UnitDesc* u) {
             ThreeCells(u);
             u->cells[0].meshes[0].nodes = MeshChain(9000);
         },
         [](UnitFile&) {}, "Bad data in unit bad: cell mesh nodes are nested too deep"},
        {"a plane tree nested 65 deep",
         [](UnitDesc* u) {
             ThreeCells(u);
             u->cells[0].nodes = PlaneChain(65);
         },
         [](UnitFile&) {}, "Bad data in unit bad: cell plane tree is nested too deep"},
        {"a plane tree leading back to its root", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, nodes)) + offsetof(PlaneNode, frontChild), 0); },
         "Bad data in unit bad: cell plane tree is nested too deep"},
        {"a mesh record past the file", ThreeCells,
         [](UnitFile& f) { Put(f, Field(f, offsetof(CellRecord, meshes)) + offsetof(MeshEntry, mesh), 0xFFFF0u); },
         "Bad data in unit bad: cell mesh lies outside the file's sections"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

}  // namespace
