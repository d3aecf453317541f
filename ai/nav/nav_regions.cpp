/*
 * Works out which regions of a piece can be reached from which, and answers connectivity questions
 * from that. A flood over the polygons gathers region ids, which are stored as one short row per
 * region in the piece's table. The queries read those rows instead of flooding again, so a row
 * must be built before it is asked about and rebuilt when the mesh around it changes. Between two
 * pieces, the rows on both sides are joined through paired nodes.
 */
#include "ai/nav/nav_regions.h"

#include <algorithm>
#include <cstring>

void NAV_FloodRegions(uint16_t start, uint8_t* base, bool clearSeeds, std::vector<uint8_t>* regions) {
    // Indices count 4-byte units from the base, so polygon 10 starts at byte 40.
    auto polygon = [base](uint16_t i) { return reinterpret_cast<NavPolygon*>(base + uint32_t(i) * 4); };
    const uint8_t startRegion = polygon(start)->Region();
    std::vector<uint16_t> stack;
    std::vector<uint16_t> taken;
    stack.reserve(200);
    stack.push_back(start);
    while (!stack.empty()) {
        const uint16_t i = stack.back();
        stack.pop_back();
        taken.push_back(i);
        // Link targets are pushed without a check for kNavNone, so it is caught here before it
        // becomes an offset.
        if (i == kNavNone) continue;
        NavPolygon* p = polygon(i);
        if (!(p->cost & kNavCostCrossable)) continue;
        // The cleared bit doubles as the visited mark; without it, neighbours would push each
        // other forever.
        p->cost &= uint16_t(~kNavCostCrossable);
        // Seeds of the start's region met on the way are used up, so BuildRegionTable doesn't
        // flood again from them.
        if (clearSeeds && p->Region() == startRegion) p->cost &= uint16_t(~kNavCostSeed);
        for (int32_t e = 0; e < p->EdgeCount(); ++e)
            if (p->Edges()[e].neighbour != kNavNone) stack.push_back(p->Edges()[e].neighbour);
        const int32_t links = NAV_CountLinks(p);
        for (int32_t l = 0; l < links; ++l)
            if (p->Links()[l].z & kNavLinkUsable) stack.push_back(p->Links()[l].target);
    }
    for (uint16_t i : taken) {
        if (i == kNavNone) continue;
        NavPolygon* p = polygon(i);
        p->cost |= kNavCostCrossable;
        const uint8_t r = p->Region();
        // Order matters here: WriteRow keeps only the first eight ids.
        if (r != startRegion && std::find(regions->begin(), regions->end(), r) == regions->end()) regions->push_back(r);
    }
}

namespace {

// The first eight ids; a shorter list ends with 0xff over what was there up
// to the row's first 0xff.
void WriteRow(uint8_t* row, const std::vector<uint8_t>& regions) {
    const size_t n = std::min<size_t>(regions.size(), 8);
    size_t i = 0;
    for (; i < n; ++i) row[i] = regions[i];
    // Regions {3, 5} over a row starting 1 2 4 7 ff give 3 5 ff ff ff. A full row of eight has no
    // terminator.
    for (; i < 8 && row[i] != 0xff; ++i) row[i] = 0xff;
}

}  // namespace

void NavMeshPiece::BuildRegionTable() {
    ForEachPolygon([this](uint16_t index, NavPolygon* p) {
        if (p->cost & kNavCostSeed) {
            std::vector<uint8_t> regions;
            NAV_FloodRegions(index, polygonBase, true, &regions);
            if (p->Region() != kNavNoRegion) WriteRow(regionTable[p->Region()], regions);
        }
        p->header &= uint16_t(~kNavHeaderMark);
    });
    // From here on the cost word's low bits say "crossable" everywhere, so a
    // rebuilt row crosses every polygon reachable; bit 15 is the flood mark.
    ForEachPolygon([](uint16_t, NavPolygon* p) { p->cost = uint16_t((p->cost & kNavCostMark) | kNavCostUnreached); });
}

// Floods from this polygon rather than from the region's seeds, and replaces that region's row
// alone; rows of other regions stay as they were.
void NavMeshPiece::UpdateRegionLinks(NavPolygon* polygon) {
    std::vector<uint8_t> regions;
    NAV_FloodRegions(IndexOf(polygon), polygonBase, false, &regions);
    if (polygon->Region() != kNavNoRegion) WriteRow(regionTable[polygon->Region()], regions);
}

// Copies b's current mapping, one step only: if 4 maps to 2, merging 7 into 4 maps 7 to 2. Regions
// mapped through 7 earlier keep their old value.
void NavMeshPiece::MergeRegion(uint8_t a, uint8_t b) {
    if (a < 255 && b < 255) regionRemap[a] = regionRemap[b];
}

// The set points into the piece's own table, so it must not outlive the piece.
NavRegionSet NavMeshPiece::GetRegionSet(uint8_t region) const {
    return NavRegionSet{region, region < 255 ? regionTable[region] : nullptr};
}

// Only p's row is consulted, so swapping the arguments can change the answer.
bool NavMeshPiece::PolygonsConnected(const NavPolygon* p, const NavPolygon* q) const {
    if (!p || !q || p->Region() == kNavNoRegion || q->Region() == kNavNoRegion) return false;
    const NavRegionSet set = GetRegionSet(p->Region());
    return NAV_RegionInSet(&set, q->Region());
}

bool NAV_NodesConnected(const NavMeshPiece* piece, const NavNode* a, const NavNode* b) {
    return piece->PolygonsConnected(piece->GetSearchPolygon(a), piece->GetSearchPolygon(b));
}

// ---------------------------------------------------------------------------
// Manager level.

#include "ai/nav/nav_mesh.h"

int32_t NavMesh::GetPolygonRegion(const NavLocation& location) const {
    if (!location) return -1;
    const uint8_t r = location.polygon->Region();
    return r == kNavNoRegion ? -1 : r;
}

int32_t NavMesh::GetMergedRegion(const NavLocation& location) const {
    const int32_t r = GetPolygonRegion(location);
    // A negative region must not reach the remap lookup as an index.
    if (r < 0) return -1;
    const uint8_t merged = location.piece->regionRemap[r];
    return merged == kNavNoRegion ? -1 : merged;
}

bool NavMesh::RegionsConnected(const NavMeshPiece* a, int32_t regionA, const NavMeshPiece* b, int32_t regionB) const {
    if (!a || !b || regionA < 0 || regionA >= 255 || regionB < 0 || regionB >= 255) return false;
    if (a == b) {
        if (regionA == regionB) return true;
        const NavRegionSet set = a->GetRegionSet(uint8_t(regionA));
        return NAV_RegionInSet(&set, uint8_t(regionB));
    }
    // Say regionA's row lists 5: a node in region 5 whose partner lies in b's region 9 connects
    // them if 9's row lists regionB. Routes through a third piece are not found.
    const NavRegionSet setA = a->GetRegionSet(uint8_t(regionA));
    for (size_t i = 0; i < a->nodes.size(); ++i) {
        const NavNode* node = a->nodes[i];
        const NavNodeRef partner = a->nodeState[i].partner;
        if (!node || partner.piece != b) continue;
        const NavPolygon* q = a->GetSearchPolygon(node);
        const NavPolygon* r = b->GetSearchPolygon(b->nodes[size_t(partner.index)]);
        if (!NAV_RegionInSet(&setA, q->Region())) continue;
        const NavRegionSet setR = b->GetRegionSet(r->Region());
        if (NAV_RegionInSet(&setR, uint8_t(regionB))) return true;
    }
    return false;
}
