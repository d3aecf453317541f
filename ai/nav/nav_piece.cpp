/*
 * Unpacks and measures the packed polygons of a mesh block, checks such a block, and builds a
 * piece over it. NAV_CheckBlock has to come before Load, which looks only at the format and then
 * points straight into the block's bytes. Those bytes are also written, since Load clears a mark
 * in the polygons. Polygon indices count 4-byte words from the start of the polygon block, so the
 * base pointer and an index are enough to reach a polygon. CarveAllocate and CarveFree share two
 * range maps that divide up the carving region.
 */
#include "ai/nav/nav_piece.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/nav/nav_carving.h"

namespace {

// Masks first, so callers may pass a word that still carries higher fields. Flipping the sign bit
// and subtracting its weight gives the negative half: with 10 bits, 0x3ff becomes 0x1ff, and 511 -
// 512 is -1.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t m = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return int32_t(value ^ m) - int32_t(m);
}

float Distance3(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool NAV_RegionInSet(const NavRegionSet* set, uint8_t region) {
    if (region == set->region) return true;
    if (!set->extra) return false;
    // The list stops at 0xff or after 8 ids, whichever comes first, so a full list needs no end
    // mark.
    for (int32_t i = 0; i < 8 && set->extra[i] != 0xff; ++i)
        if (set->extra[i] == region) return true;
    return false;
}

// x sits in the low 10 bits, y in the next 10 and z in the top 12. x and y run from -65536 to
// 65408 in steps of 128, z from -65536 to 65504 in steps of 32.
Vector NAV_UnpackVertex(uint32_t packed) {
    return Vector(float(SignExtend(packed, 10) * 128), float(SignExtend(packed >> 10, 10) * 128),
                  float(SignExtend(packed >> 20, 12) * 32));
}

// Only the low 13 bits of each field count, so the bits above cannot move the vertex. Offsets
// reach from -32768 to 32760. z is 0 because the polygon is flat and takes its height from its
// origin.
Vector NAV_UnpackEdgeOffset(const NavEdge& edge) {
    return Vector(float(SignExtend(edge.x, 13) * 8), float(SignExtend(edge.y, 13) * 8), 0.0f);
}

// A whole local point, unlike an edge offset: no polygon origin is added to it. The top bit of
// each 16 is dropped.
Vector NAV_UnpackLinkPoint(const NavLink& link) {
    return Vector(float(SignExtend(link.x, 15) * 8), float(SignExtend(link.y, 15) * 8),
                  float(SignExtend(link.z, 15) * 8));
}

int32_t NAV_CountLinks(const NavPolygon* polygon) {
    if (!polygon->HasLinks()) return 0;
    const NavLink* l = polygon->Links();
    int32_t n = 0;
    // The record marked last is counted too, so a polygon with links has at least one. Nothing
    // else bounds the loop; NAV_CheckBlock makes sure that the mark is there.
    while (!(l[n++].x & kNavLinkLast)) {
    }
    return n;
}

// The link must have a target, as kNavNone is not tested here. The bits of partner above the low 9
// are the answering link's place in the target's own list: 0x0405 picks link 2.
Vector NAV_GetLinkPartnerPoint(const NavPolygon* polygon, int32_t link, const uint8_t* base) {
    const NavLink& l = polygon->Links()[link];
    const NavPolygon* target = reinterpret_cast<const NavPolygon*>(base + uint32_t(l.target) * 4);
    return NAV_UnpackLinkPoint(target->Links()[l.partner >> 9]);
}

Vector NAV_PolygonVertex(const NavPolygon* polygon, int32_t i) {
    Vector o = NAV_UnpackVertex(polygon->origin);
    const Vector e = NAV_UnpackEdgeOffset(polygon->Edges()[i]);
    return Vector(o.x + e.x, o.y + e.y, o.z);
}

// Tests the point against the inward normal of each counter-clockwise edge, ignoring height. For
// an edge from (0,0) to (128,0) the normal is (0,128), so (64,-8) gives -1024 and is outside.
// Points on an edge are inside. A polygon without edges contains every point, so callers that care
// must test for that first.
bool NAV_PointInPolygon(const NavPolygon* polygon, const Vector& point) {
    const int32_t n = polygon->EdgeCount();
    for (int32_t i = 0; i < n; ++i) {
        const Vector a = NAV_PolygonVertex(polygon, i);
        const Vector b = NAV_PolygonVertex(polygon, (i + 1) % n);
        const float nx = -(b.y - a.y), ny = b.x - a.x;
        if (point.x * nx + point.y * ny - (a.x * nx + a.y * ny) < 0.0f) return false;
    }
    return true;
}

Vector NAV_ClosestPointOnPolygon2D(const NavPolygon* polygon, const Vector& point) {
    const int32_t n = polygon->EdgeCount();
    // Must come before the inside test, which would accept any point for a polygon without edges.
    if (n == 0) return NAV_UnpackVertex(polygon->origin);
    if (NAV_PointInPolygon(polygon, point)) return point;
    float best = FLT_MAX;
    Vector result = point;
    for (int32_t i = 0; i < n; ++i) {
        const Vector a = NAV_PolygonVertex(polygon, i);
        const Vector b = NAV_PolygonVertex(polygon, (i + 1) % n);
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len2 = ex * ex + ey * ey;
        // t is the place along the edge, 0 at a and 1 at b. An edge of no length counts as its
        // start, which avoids a division by zero.
        float t = len2 > 0.0f ? ((point.x - a.x) * ex + (point.y - a.y) * ey) / len2 : 0.0f;
        Vector c;
        // Strictly along the edge the point keeps its height; at a corner it
        // takes the polygon's.
        if (t <= 0.0f)
            c = a;
        else if (t >= 1.0f)
            c = b;
        else
            c = Vector(a.x + ex * t, a.y + ey * t, point.z);
        const float dx = point.x - c.x, dy = point.y - c.y;
        const float d = dx * dx + dy * dy;
        // On a tie the earlier edge wins.
        if (d < best) {
            best = d;
            result = c;
        }
    }
    return result;
}

// Treats the polygon as a slab kNavPolygonHeight tall, standing on its origin's height. Over a
// polygon at height 0, a point at 300 keeps its height and has distance 0, while one at 600 comes
// down to 576 and has distance 24.
Vector NAV_ClosestPointOnPolygon(const NavPolygon* polygon, const Vector& point) {
    Vector c = NAV_ClosestPointOnPolygon2D(polygon, point);
    const float z = NAV_UnpackVertex(polygon->origin).z;
    c.z = std::fmin(std::fmax(c.z, z), z + kNavPolygonHeight);
    return c;
}

bool NAV_CarvedPolygonInRegionSet(const NavCarvedPolygon& carving, const uint8_t* base, const NavRegionSet* set) {
    // A closed polygon has no pieces, so it is in no set.
    for (uint16_t i : carving.pieces)
        if (NAV_RegionInSet(set, reinterpret_cast<const NavPolygon*>(base + uint32_t(i) * 4)->Region())) return true;
    return false;
}

// Gives FLT_MAX for a polygon that must not be found; NAV_TreeFindNearest accepts only smaller
// distances, so such a polygon can't win. For a carved polygon the distance is still to the uncut
// outline, and picking the sub-polygon is left to NearestCarvedPolygon.
float NAV_PolygonDistance(uint16_t index, const Vector& point, const uint8_t* base, const NavRegionSet* set,
                          const NavMeshPiece* piece) {
    const NavPolygon* p = reinterpret_cast<const NavPolygon*>(base + uint32_t(index) * 4);
    const NavCarvedPolygon* carving = piece ? piece->Carved(index) : nullptr;
    if (carving) {
        if (carving->pieces.empty()) return FLT_MAX;
        if (set && !NAV_CarvedPolygonInRegionSet(*carving, base, set)) return FLT_MAX;
    } else if (set && !NAV_RegionInSet(set, p->Region())) {
        return FLT_MAX;
    }
    return Distance3(point, NAV_ClosestPointOnPolygon(p, point));
}

// Flooring before the shift makes negative values go down as well: x = -1 becomes cell -1, stored
// as 0x3ff, which NAV_UnpackVertex reads as -128. The point comes back in its own cell only if
// each coordinate lies from -65536 up to, but not including, 65536.
uint32_t NAV_PackVertex(const Vector& point) {
    // Points far beyond any piece keep their side rather than overflow.
    auto whole = [](float v) { return int32_t(std::fmin(std::fmax(std::floor(v), -1.0e9f), 1.0e9f)); };
    const int32_t x = whole(point.x) >> 7;
    const int32_t y = whole(point.y) >> 7;
    const int32_t z = whole(point.z) >> 5;
    return (uint32_t(x) & 0x3ff) | ((uint32_t(y) & 0x3ff) << 10) | ((uint32_t(z) & 0xfff) << 20);
}

// ---------------------------------------------------------------------------
// The block check.

namespace {

// One buffer serves every formatted message, so the next one overwrites it. A caller that keeps
// the text must copy it.
char s_problem[160];

template <class... A>
const char* Problem(const char* format, A... a) {
    std::snprintf(s_problem, sizeof s_problem, format, a...);
    return s_problem;
}

// Byte range within a block. With 64-bit fields, the node count times the record size and the sums
// of start and size don't wrap.
struct Range {
    uint64_t start, size;
    const char* name;
};

// Looks no further than kNavNameSize bytes, so a name without an end doesn't lead the test itself
// astray.
bool Terminated(const char* text) { return std::memchr(text, 0, kNavNameSize) != nullptr; }

// Twice the signed turn at b of a-b-c; integer coordinates keep it exact.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    // Positive for a left turn: (0,0), (1,0), (1,1) gives 1.
    return (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
}

// Accepts a polygon with no edges, or a convex counter-clockwise one with at least three, which
// NAV_PointInPolygon relies on. It compares the raw 13-bit offsets instead of the unpacked floats,
// as the scale and the shared origin don't change the shape.
const char* CheckPolygonShape(const NavPolygon* p, uint32_t index) {
    const int32_t n = p->EdgeCount();
    if (n == 0) return nullptr;
    if (n < 3) return Problem("polygon %u has %d edges", index, n);
    std::vector<int64_t> xs(n), ys(n);
    for (int32_t i = 0; i < n; ++i) {
        xs[i] = SignExtend(p->Edges()[i].x, 13);
        ys[i] = SignExtend(p->Edges()[i].y, 13);
    }
    double turning = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n, k = (i + 2) % n;
        if (xs[i] == xs[j] && ys[i] == ys[j]) return Problem("polygon %u repeats a vertex", index);
        const int64_t c = Cross(xs[i], ys[i], xs[j], ys[j], xs[k], ys[k]);
        const int64_t d = (xs[j] - xs[i]) * (xs[k] - xs[j]) + (ys[j] - ys[i]) * (ys[k] - ys[j]);
        // c is negative on a right turn. With c at 0 the vertex lies on a straight line: going on
        // forwards (d > 0) is allowed, doubling back is not.
        if (c < 0 || (c == 0 && d <= 0)) return Problem("polygon %u is not convex and counter-clockwise", index);
        // Adds the angle turned at the vertex. A square gives four times pi/2, which is one round.
        // A five-pointed star also turns left at every corner, but its five turns of 144 degrees
        // make two rounds, so the sum refuses it.
        turning += std::atan2(double(c), double(d));
    }
    // Every turn is left; together they must go round exactly once.
    if (std::fabs(turning - 2.0 * M_PI) > 1e-3)
        return Problem("polygon %u is not convex and counter-clockwise", index);
    return nullptr;
}

}  // namespace

// Returns at the first problem, and each stage leans on the ones before: header fields, then the
// ranges they describe, then the polygon records, then the indices that point at polygons from
// edges, links, tree and nodes. Moving a stage up would make it read through offsets or indices
// not yet tested.
const char* NAV_CheckBlock(const void* block, uint64_t room) {
    if (!block) return "is missing";
    if (reinterpret_cast<uintptr_t>(block) % 4) return "is not aligned";
    if (room < sizeof(NavMeshData)) return "is shorter than its header";
    const NavMeshData* h = static_cast<const NavMeshData*>(block);
    if (h->format != kNavFormat) return Problem("has format %d, not %d", h->format, kNavFormat);
    if (h->size < sizeof(NavMeshData) || h->size > room) return "has a size beyond its bytes";
    if (!Terminated(h->name)) return "has a name without an end";
    const uint64_t size = h->size;
    // Must come before the table below, where a negative count turned into uint64_t would become
    // huge.
    if (h->nodeCount < 0) return "has a negative node count";
    const Range ranges[] = {
        {0, sizeof(NavMeshData), "header"},
        {h->polygonOffset, h->polygonSize, "polygon block"},
        {h->treeOffset, h->treeSize, "polygon tree"},
        {h->carveOffset, h->carveSize, "carving region"},
        {h->nodeOffset, uint64_t(h->nodeCount) * sizeof(NavNode), "node table"},
    };
    for (const Range& r : ranges) {
        // Testing the start first keeps size - r.start from wrapping below zero.
        if (r.start > size || r.size > size - r.start) return Problem("has its %s outside the block", r.name);
        if (r.start % 4) return Problem("has its %s unaligned", r.name);
    }
    if (h->treeSize % sizeof(NavTreeNode)) return "has a polygon tree of partial records";
    if (h->carveOffset % 8) return "has its carving region unaligned";
    // Comparing addresses takes each pair once. Ranges are half open, so one that ends at 120 and
    // one that starts at 120 may touch. Empty ranges overlap nothing.
    for (const Range& a : ranges)
        for (const Range& b : ranges)
            if (&a < &b && a.size && b.size && a.start < b.start + b.size && b.start < a.start + a.size)
                return Problem("has its %s across its %s", a.name, b.name);
    if (h->polygonSize > kNavMaxPolygonBytes) return "has more polygons than indices";
    // 0x3fffc is 0xffff words of 4 bytes, so the word index of a sub-polygon inside the region
    // stays below 0xffff and fits in 16 bits.
    if (h->carveSize && h->carveOffset + uint64_t(h->carveSize) > uint64_t(h->polygonOffset) + 0x3fffc)
        return "has its carving region beyond the polygon indices";
    // Indices are unsigned and count from the polygon block, so they can't reach backwards to an
    // earlier region.
    if (h->carveSize && h->carveOffset < h->polygonOffset)
        return "has its carving region before the polygons";

    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    const uint8_t* polygons = bytes + h->polygonOffset;
    const uint32_t words = h->polygonSize / 4;
    // One flag per word, set where a polygon record begins. An index into the middle of a record
    // is thereby told from a real one.
    std::vector<uint8_t> start(words, 0);
    std::vector<const NavPolygon*> list;
    // First the walk: every record inside the block, so the polygon starts
    // are known before any index is followed.
    for (uint32_t at = 0; at < h->polygonSize;) {
        if (h->polygonSize - at < sizeof(NavPolygon)) return Problem("has polygon %u past its polygon block", at / 4);
        const NavPolygon* p = reinterpret_cast<const NavPolygon*>(polygons + at);
        // A record is 12 bytes, then 8 per edge, then its links. With 4 edges and two 12-byte
        // links it takes 12 + 32 + 24 = 68 bytes, so the next polygon's index is 17 higher.
        uint32_t length = 12 + 8 * uint32_t(p->EdgeCount());
        if (length > h->polygonSize - at) return Problem("has polygon %u past its polygon block", at / 4);
        if (p->HasLinks()) {
            for (;;) {
                // length never exceeds the bytes left at this point, so the subtraction can't
                // wrap.
                if (h->polygonSize - at - length < sizeof(NavLink))
                    return Problem("has polygon %u with links past its polygon block", at / 4);
                const NavLink* l = reinterpret_cast<const NavLink*>(polygons + at + length);
                length += sizeof(NavLink);
                if (l->x & kNavLinkLast) break;
            }
        }
        start[at / 4] = 1;
        list.push_back(p);
        at += length;
    }
    auto polygonAt = [&](uint16_t index) { return reinterpret_cast<const NavPolygon*>(polygons + uint32_t(index) * 4); };
    auto isStart = [&](uint16_t index) { return index < words && start[index]; };
    // A second pass, because an edge or link may point at a polygon further on in the block.
    for (const NavPolygon* p : list) {
        const uint32_t index = uint32_t(reinterpret_cast<const uint8_t*>(p) - polygons) / 4;
        if (const char* problem = CheckPolygonShape(p, index)) return problem;
        for (int32_t i = 0; i < p->EdgeCount(); ++i) {
            const uint16_t nb = p->Edges()[i].neighbour;
            if (nb != kNavNone && !isStart(nb)) return Problem("polygon %u has edge %d to no polygon", index, i);
        }
        const int32_t links = NAV_CountLinks(p);
        for (int32_t i = 0; i < links; ++i) {
            const NavLink& l = p->Links()[i];
            // A link may have no target; its partner field is then not looked at.
            if (l.target == kNavNone) continue;
            if (!isStart(l.target)) return Problem("polygon %u has link %d to no polygon", index, i);
            // The same shift as in NAV_GetLinkPartnerPoint, which uses the result as an array
            // index without a test.
            if ((l.partner >> 9) >= NAV_CountLinks(polygonAt(l.target)))
                return Problem("polygon %u has link %d to a partner its target lacks", index, i);
        }
    }

    // The tree: children lie after their parent inside the tree, each record
    // is reached once, and leaves stand on polygons.
    const uint32_t treeCount = h->treeSize / sizeof(NavTreeNode);
    const NavTreeNode* tree = reinterpret_cast<const NavTreeNode*>(bytes + h->treeOffset);
    std::vector<uint8_t> reached(treeCount, 0);
    std::vector<uint32_t> stack;
    if (treeCount) stack.push_back(0);
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        // Catches a record with two parents. It also catches a right offset of 1, which would name
        // the left child again.
        if (reached[i]) return Problem("has tree record %u reached twice", i);
        reached[i] = 1;
        const NavTreeNode& t = tree[i];
        // A right offset of 0 marks a leaf, whose value is a polygon index. In other records value
        // is the split axis, 0 to 2.
        if (t.right == 0) {
            if (!isStart(t.value)) return Problem("has tree leaf %u on no polygon", i);
            continue;
        }
        if (t.value > 2) return Problem("has tree record %u with axis %u", i, t.value);
        if (i + 1 >= treeCount || i + uint32_t(t.right) >= treeCount)
            return Problem("has tree record %u with a child outside the tree", i);
        // The left child directly follows its parent, and only the right one needs an offset. The
        // left is pushed last, so it's visited first.
        stack.push_back(i + t.right);
        stack.push_back(i + 1);
    }

    const NavNode* nodes = reinterpret_cast<const NavNode*>(bytes + h->nodeOffset);
    for (int32_t i = 0; i < h->nodeCount; ++i) {
        const NavNode& n = nodes[i];
        if (!Terminated(n.name) || !Terminated(n.piece) || !Terminated(n.partner))
            return Problem("has node %d with a name without an end", i);
        // Has to precede the loop below, which reads links[k] up to this count.
        if (n.linkCount < 0 || n.linkCount > kNavNodeLinks) return Problem("has node %d with %d links", i, n.linkCount);
        // Starts at 1: only the links after the first are required to name a node of this table.
        for (int32_t k = 1; k < n.linkCount; ++k)
            if (n.links[k].index < 0 || n.links[k].index >= h->nodeCount)
                return Problem("has node %d with link %d to no node", i, k);
        if (n.polygon != kNavNone && !isStart(n.polygon)) return Problem("has node %d on no polygon", i);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

NavMeshPiece::NavMeshPiece() {
    // 0xff is also what ends the extra ids of a NavRegionSet, so every row starts out as an empty
    // list.
    std::memset(regionTable, 0xff, sizeof regionTable);
    // Each region id from 0 to 254 stands for itself at first; 255 has no entry.
    for (int32_t i = 0; i < 255; ++i) regionRemap[i] = uint8_t(i);
}

void NAV_ForgetObstacle(NavObstacle* obstacle);

// Obstacles go through their owners' tables, so no table keeps one of a
// destroyed piece; each removal restores the polygons it cut.
NavMeshPiece::~NavMeshPiece() {
    while (!obstacles.empty()) {
        // Takes the newest first. After NAV_ForgetObstacle the pointer is only compared, not
        // followed, until it is seen to be still in the list.
        NavObstacle* o = obstacles.back();
        NAV_ForgetObstacle(o);
        // An obstacle no table knows (made straight through the manager)
        // still goes.
        if (!obstacles.empty() && obstacles.back() == o) RemoveObstacle(o);
    }
}

namespace {
// In bytes. Below this size Load leaves carveFree empty and CarveAllocate returns null. It also
// exceeds the few bytes Load may skip for alignment, so that subtraction stays positive.
constexpr uint32_t kNavMinCarveSize = 64;
}  // namespace

// First fit over the free ranges, in steps of 8.
uint8_t* NavMeshPiece::CarveAllocate(uint32_t size) {
    // Rounding up keeps later offsets on 8 bytes. Asking 52 bytes of a free range of 128 at 0
    // takes 56, leaving 72 free at 56.
    size = (size + 7) & ~7u;
    for (auto it = carveFree.begin(); it != carveFree.end(); ++it) {
        if (it->second < size) continue;
        // Both values are read before the erase, which invalidates the iterator.
        const uint32_t at = it->first, left = it->second - size;
        carveFree.erase(it);
        if (left) carveFree[at + size] = left;
        carveUsed[at] = size;
        return heapRegion + at;
    }
    return nullptr;
}

void NavMeshPiece::CarveFree(uint8_t* block) {
    // The size comes from carveUsed, so the caller passes only the pointer. A block not in the map
    // is ignored, which covers null and a second release.
    auto used = carveUsed.find(uint32_t(block - heapRegion));
    if (used == carveUsed.end()) return;
    uint32_t at = used->first, size = used->second;
    carveUsed.erase(used);
    // Joins the range with free neighbours on both sides, so no two free ranges touch and large
    // requests can be met again. With 56 bytes free at 0 and 8 at 120, releasing 64 at 56 leaves
    // one range of 128 at 0.
    auto next = carveFree.find(at + size);
    if (next != carveFree.end()) {
        size += next->second;
        carveFree.erase(next);
    }
    auto prev = carveFree.lower_bound(at);
    if (prev != carveFree.begin()) {
        --prev;
        if (prev->first + prev->second == at) {
            at = prev->first;
            size += prev->second;
            carveFree.erase(prev);
        }
    }
    carveFree[at] = size;
}

// The piece keeps pointers into the block and does not free it, so the block must stay in place
// and writable for as long as the piece lives.
NavMeshPiece* NavMeshPiece::Create(NavMeshData* data) {
    NavMeshPiece* piece = new NavMeshPiece();
    if (!Load(piece, data)) {
        delete piece;
        return nullptr;
    }
    return piece;
}

// The block has been checked by whoever handed it over (the unit check, the
// kit's tests); only the format is looked at again here.
bool NavMeshPiece::Load(NavMeshPiece* piece, NavMeshData* data) {
    if (!data || data->format != kNavFormat) return false;
    piece->data = data;
    piece->origin = Vector(float(data->origin[0]), float(data->origin[1]), float(data->origin[2]), 0.0f);
    piece->boundMin = Vector(float(data->boundMin[0]), float(data->boundMin[1]), float(data->boundMin[2]), 0.0f);
    piece->boundMax = Vector(float(data->boundMax[0]), float(data->boundMax[1]), float(data->boundMax[2]), 0.0f);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
    piece->polygonBlock = bytes + data->polygonOffset;
    // The tree queries take null as an empty tree and find nothing.
    piece->tree = data->treeSize ? reinterpret_cast<const NavTreeNode*>(bytes + data->treeOffset) : nullptr;
    piece->heapRegion = bytes + data->carveOffset;
    piece->nodeTable = reinterpret_cast<NavNode*>(bytes + data->nodeOffset);
    // The base is set before ForEachPolygon runs below, which works out each index from it.
    piece->polygonBase = piece->polygonBlock;
    piece->nodes.reserve(size_t(data->nodeCount));
    for (int32_t i = 0; i < data->nodeCount; ++i) {
        NavNode* n = &piece->nodeTable[i];
        // Unused nodes keep their place as null, so entry i of nodes, nodeState and nodeTable is
        // the same node.
        piece->nodes.push_back(n->polygon == kNavNone ? nullptr : n);
    }
    piece->nodeState.assign(size_t(data->nodeCount), NavNodeState{{}, {}, FLT_MAX, false});
    // Sub-polygons take indices past the polygon block, up to the carving
    // region's end.
    uint32_t words = data->polygonSize / 4;
    // A region too small for the heap's own records carves nothing.
    if (data->carveSize >= kNavMinCarveSize) {
        // With polygons at 256 and a carving region of 1024 bytes at 4352, this is (4352 + 1024 -
        // 256) / 4 = 1280 words.
        words = std::max<uint32_t>(words, (data->carveOffset + data->carveSize - data->polygonOffset) / 4);
        // Blocks start on 8 bytes from the region's start.
        const uint32_t skip = uint32_t((8 - reinterpret_cast<uintptr_t>(piece->heapRegion) % 8) % 8);
        // The block may itself be aligned to only 4 bytes, so the address decides, not the offset.
        // If it is 4 past a multiple of 8, a region of 1024 bytes skips 4 and offers 1016.
        piece->carveFree[skip] = (data->carveSize - skip) & ~7u;
    }
    piece->searchCost.assign(std::min<uint32_t>(words, 0x10000), kNavSearchUnreached);
    piece->searchParent.assign(piece->searchCost.size(), kNavNone);
    piece->dataNeighbours.assign(data->polygonSize / 4, kNavNone);
    piece->polygonCount = 0;
    piece->ForEachPolygon([piece](uint16_t index, NavPolygon* p) {
        p->carved = 0;
        ++piece->polygonCount;
        // The 12-byte head is 3 words and an edge is 2, so edge 2 of polygon 17 is kept at 17 + 3
        // + 4 = 24. This has to be saved before carving changes any neighbour.
        for (int32_t i = 0; i < p->EdgeCount(); ++i)
            piece->dataNeighbours[size_t(index) + 3 + 2 * size_t(i)] = p->Edges()[i].neighbour;
    });
    piece->BuildRegionTable();
    return true;
}

NavNode* NavMeshPiece::FindNodeByName(const char* name) const {
    for (NavNode* n : nodes)
        if (n && std::strncmp(n->name, name, kNavNameSize) == 0) return n;
    return nullptr;
}

Vector NavMeshPiece::NodeWorldPosition(const NavNode* node) const {
    // Node positions are stored in steps of 8 from the origin: 10 with an origin at 1024 gives
    // 1104.
    return Vector(origin.x + float(node->position[0] * 8), origin.y + float(node->position[1] * 8),
                  origin.z + float(node->position[2] * 8));
}

// The node must have a polygon. If that polygon is carved, the sub-polygon nearest the node stands
// in for it; if it is closed there is none, and the data polygon itself is returned.
NavPolygon* NavMeshPiece::GetSearchPolygon(const NavNode* node) const {
    if (const NavCarvedPolygon* carving = Carved(node->polygon)) {
        const Vector local(float(node->position[0] * 8), float(node->position[1] * 8), float(node->position[2] * 8));
        if (NavPolygon* p = NearestCarvedPolygon(local, *carving, nullptr)) return p;
    }
    return Polygon(node->polygon);
}
