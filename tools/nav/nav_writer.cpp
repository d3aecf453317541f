/*
 * Packs a navigation mesh into one block: header, polygons with their edges and links, a zeroed
 * carve area, a tree over the polygons, and seam nodes. The sizes of all polygons are added up
 * first, because edges, links, tree leaves and nodes refer to polygons by their place in the
 * packed data, in units of 4 bytes. The polygon pass also fills the boxes the tree is built from,
 * so it must come before the tree. Input that does not fit the format ends the program instead of
 * giving a damaged block.
 */
#include "tools/nav/nav_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "ai/nav/nav_format.h"

namespace {

// Does not return, so the checks below need no error path of their own.
[[noreturn]] void Refuse(const char* what) {
    std::fprintf(stderr, "navigation kit: %s\n", what);
    std::abort();
}

// Rounds down for negative values too, where plain division would round towards zero: with step
// 128, 300 gives 256 and -1 gives -128.
int32_t FloorTo(int32_t v, int32_t step) { return (v >= 0 ? v / step : -((-v + step - 1) / step)) * step; }

struct Box {
    int32_t min[3], max[3];
};

// Each connection gives two links, coded 2c at its a end and 2c + 1 at its b end, so connection 3
// appears as 6 and 7. The order within a polygon's list is the order in which its links are
// stored.
std::vector<std::vector<int32_t>> LinksOf(const NavKitMesh& mesh) {
    std::vector<std::vector<int32_t>> links(mesh.polygons.size());
    for (size_t c = 0; c < mesh.connections.size(); ++c) {
        links[size_t(mesh.connections[c].a)].push_back(int32_t(c) * 2);
        links[size_t(mesh.connections[c].b)].push_back(int32_t(c) * 2 + 1);
    }
    return links;
}

// A head of 12 bytes, 8 for each edge and 12 for each link: four corners and one link make 56
// bytes, or 14 index units.
uint32_t PolygonBytes(const NavKitPolygon& p, size_t links) { return 12 + 8 * uint32_t(p.vertices.size()) + 12 * uint32_t(links); }

// The tree over polygons [first, last) of order, written at `at`.
void WriteTree(std::vector<NavTreeNode>& out, std::vector<int32_t>& order, size_t first, size_t last,
               const std::vector<Box>& boxes, const std::vector<uint16_t>& index) {
    // The slot is taken before the children are written and addressed by index, since their
    // push_back calls may move the vector.
    const size_t at = out.size();
    out.push_back({});
    if (last - first == 1) {
        // A first field of 0 marks a leaf. A branch cannot have it, as its right child lies at
        // least 2 nodes on.
        out[at] = NavTreeNode{0, index[size_t(order[first])], 0, 0};
        return;
    }
    // min + max is twice the centre, which serves for comparing without a division.
    int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (size_t i = first; i < last; ++i)
        for (int k = 0; k < 3; ++k) {
            const Box& b = boxes[size_t(order[i])];
            lo[k] = std::min(lo[k], b.min[k] + b.max[k]);
            hi[k] = std::max(hi[k], b.min[k] + b.max[k]);
        }
    // Splits along the axis where the centres spread widest; a tie keeps the lower axis.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    // With at least two polygons here, both halves get one or more: 3 split into 1 and 2.
    const size_t mid = first + (last - first) / 2;
    // Only the division at mid matters, so a full sort is not needed.
    std::nth_element(order.begin() + long(first), order.begin() + long(mid), order.begin() + long(last),
                     [&](int32_t a, int32_t b) {
                         return boxes[size_t(a)].min[axis] + boxes[size_t(a)].max[axis] <
                                boxes[size_t(b)].min[axis] + boxes[size_t(b)].max[axis];
                     });
    // The halves are divided by centre, so their boxes may overlap and both bounds are kept. A
    // leftMax of 100 is stored as 13 (104) and a rightMin of 100 as 12 (96).
    int32_t leftMax = INT32_MIN, rightMin = INT32_MAX;
    for (size_t i = first; i < mid; ++i) leftMax = std::max(leftMax, boxes[size_t(order[i])].max[axis]);
    for (size_t i = mid; i < last; ++i) rightMin = std::min(rightMin, boxes[size_t(order[i])].min[axis]);
    WriteTree(out, order, first, mid, boxes, index);
    // The left child follows its parent directly, so only the distance to the right one is stored:
    // 2 when the left side is a single leaf.
    const size_t right = out.size() - at;
    WriteTree(out, order, mid, last, boxes, index);
    if (right > 0xffff) Refuse("tree too large");
    // Bounds are kept in units of 8, widened outwards.
    out[at] = NavTreeNode{uint16_t(right), uint16_t(axis), int16_t((leftMax + 7) >> 3), int16_t(rightMin >> 3)};
}

// The size check leaves room for the closing zero, which is copied along.
void PutName(char* to, const std::string& name) {
    if (name.size() >= kNavNameSize) Refuse("name too long");
    std::memcpy(to, name.c_str(), name.size() + 1);
}

}  // namespace

// Given x0 < x1 and y0 < y1, the corners run anticlockwise, so two rectangles side by side run a
// whole shared edge in opposite ways.
NavKitPolygon NAVKIT_Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint8_t region) {
    NavKitPolygon p;
    p.vertices = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    p.z = z;
    p.region = region;
    return p;
}

// Must add up sizes just as NAVKIT_Write does, links included. After a first polygon of four
// corners and no links (44 bytes), polygon 1 has index 11.
uint16_t NAVKIT_PolygonIndex(const NavKitMesh& mesh, int32_t polygon) {
    const auto links = LinksOf(mesh);
    uint32_t at = 0;
    for (int32_t i = 0; i < polygon; ++i) at += PolygonBytes(mesh.polygons[size_t(i)], links[size_t(i)].size());
    return uint16_t(at / 4);
}

std::vector<uint8_t> NAVKIT_Write(const NavKitMesh& mesh) {
    const auto links = LinksOf(mesh);
    const size_t n = mesh.polygons.size();
    std::vector<uint16_t> index(n);
    uint32_t polygonSize = 0;
    for (size_t i = 0; i < n; ++i) {
        index[i] = uint16_t(polygonSize / 4);
        polygonSize += PolygonBytes(mesh.polygons[i], links[i].size());
    }
    if (polygonSize > kNavMaxPolygonBytes) Refuse("too many polygons");

    // Neighbours: the same edge run the other way.
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, std::pair<int32_t, int32_t>> edges;
    for (size_t i = 0; i < n; ++i) {
        const auto& v = mesh.polygons[i].vertices;
        for (size_t e = 0; e < v.size(); ++e) {
            const NavKitPoint a = v[e], b = v[(e + 1) % v.size()];
            // Keys hold x and y only, so height plays no part in matching. If two polygons run the
            // same edge the same way, the later one replaces the earlier.
            edges[{a.x, a.y, b.x, b.y}] = {int32_t(i), int32_t(e)};
        }
    }

    std::vector<Box> boxes(n);
    Box bound{{INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN}};
    // A tree with n leaves and two children at each branch has 2n - 1 nodes, so its size is known
    // before it is built.
    const uint32_t treeSize = uint32_t(n ? 2 * n - 1 : 0) * sizeof(NavTreeNode);
    const uint32_t polygonOffset = sizeof(NavMeshData);
    // Rounded up to a multiple of 8: 100 becomes 104.
    const uint32_t carveOffset = (polygonOffset + polygonSize + 7) & ~7u;
    const uint32_t treeOffset = carveOffset + mesh.carveSize;
    const uint32_t nodeOffset = treeOffset + treeSize;
    const uint32_t size = nodeOffset + uint32_t(mesh.nodes.size() * sizeof(NavNode));
    std::vector<uint8_t> block(size, 0);

    for (size_t i = 0; i < n; ++i) {
        const NavKitPolygon& p = mesh.polygons[i];
        const size_t at = polygonOffset + size_t(index[i]) * 4;
        // The edge count shares the header with the link flag and the region, which starts at bit
        // 7.
        if (p.vertices.size() > 63) Refuse("polygon with more than 63 edges");
        if (p.z % 32) Refuse("polygon height off the 32 grid");
        int32_t minX = INT32_MAX, minY = INT32_MAX;
        Box& box = boxes[i];
        // The floor is flat, and the box reaches a fixed 576 units above it.
        box = Box{{INT32_MAX, INT32_MAX, p.z}, {INT32_MIN, INT32_MIN, p.z + 576}};
        for (const NavKitPoint& v : p.vertices) {
            if (v.x % 8 || v.y % 8) Refuse("vertex off the 8 grid");
            minX = std::min(minX, v.x);
            minY = std::min(minY, v.y);
            box.min[0] = std::min(box.min[0], v.x);
            box.max[0] = std::max(box.max[0], v.x);
            box.min[1] = std::min(box.min[1], v.y);
            box.max[1] = std::max(box.max[1], v.y);
        }
        for (int k = 0; k < 3; ++k) {
            bound.min[k] = std::min(bound.min[k], box.min[k]);
            bound.max[k] = std::max(bound.max[k], box.max[k]);
        }
        // The origin lies on a 128 grid at or below the lowest corner, so edge offsets are never
        // negative. A minX of 304 gives origin 256, and that corner is stored as (304 - 256) / 8 =
        // 6.
        const int32_t ox = FloorTo(minX, 128), oy = FloorTo(minY, 128);
        // The limits are those of the packed fields: 10 signed bits in steps of 128 for x and y,
        // 12 signed bits in steps of 32 for z.
        if (ox < -65536 || ox > 65408 || oy < -65536 || oy > 65408 || p.z < -65536 || p.z > 65504)
            Refuse("polygon origin out of range");
        NavPolygon head{};
        // The masks keep negative values in two's complement: an oy of -512 is -4 steps and is
        // stored as 0x3fc.
        head.origin = (uint32_t(ox >> 7) & 0x3ff) | ((uint32_t(oy >> 7) & 0x3ff) << 10) | ((uint32_t(p.z >> 5) & 0xfff) << 20);
        head.header = uint16_t(p.vertices.size() | (links[i].empty() ? 0 : kNavHasLinks) | (uint32_t(p.region) << 7));
        bool seed = p.seed;
        if (!seed) {
            // A region with no marked polygon gets its first one as seed, so each region in use
            // has at least one. If polygons 2 and 5 share such a region, 2 is chosen.
            bool regionHasSeed = false;
            size_t first = i;
            for (size_t j = 0; j < n; ++j)
                if (mesh.polygons[j].region == p.region) {
                    regionHasSeed |= mesh.polygons[j].seed;
                    first = std::min(first, j);
                }
            seed = !regionHasSeed && first == i;
        }
        head.cost = uint16_t((p.crossable ? kNavCostCrossable : 0) | (seed ? kNavCostSeed : 0));
        std::memcpy(&block[at], &head, sizeof head);
        for (size_t e = 0; e < p.vertices.size(); ++e) {
            const NavKitPoint a = p.vertices[e], b = p.vertices[(e + 1) % p.vertices.size()];
            const int32_t dx = (a.x - ox) / 8, dy = (a.y - oy) / 8;
            if (dx > 4095 || dy > 4095) Refuse("polygon too wide");
            NavEdge edge{};
            edge.x = uint16_t(dx & 0x1fff);
            // Flags share the word with y; an edge beyond the end of edgeFlags has none.
            edge.y = uint16_t((dy & 0x1fff) | (e < p.edgeFlags.size() ? (p.edgeFlags[e] & kNavEdgeFlags) : 0));
            edge.neighbour = kNavNone;
            // The neighbour holds this edge from b to a. Edges that overlap only in part do not
            // match and stay without a neighbour.
            auto it = edges.find({b.x, b.y, a.x, a.y});
            if (it != edges.end()) edge.neighbour = index[size_t(it->second.first)];
            std::memcpy(&block[at + 12 + 8 * e], &edge, sizeof edge);
        }
        for (size_t l = 0; l < links[i].size(); ++l) {
            const int32_t code = links[i][l];
            const NavKitConnection& c = mesh.connections[size_t(code / 2)];
            const bool fromA = code % 2 == 0;
            const int32_t other = fromA ? c.b : c.a;
            // The two ends' codes differ only in the lowest bit, so the other end of 6 is 7 and
            // the reverse.
            const int32_t otherCode = fromA ? code + 1 : code - 1;
            const auto& otherLinks = links[size_t(other)];
            // LinksOf enters both codes of a connection, so the search finds its entry; the result
            // is the link's position in the other polygon's list.
            const size_t partner = size_t(std::find(otherLinks.begin(), otherLinks.end(), otherCode) - otherLinks.begin());
            NavLink link{};
            const int32_t x = fromA ? c.ax : c.bx, y = fromA ? c.ay : c.by, z = fromA ? c.az : c.bz;
            if (x % 8 || y % 8 || z % 8) Refuse("link point off the 8 grid");
            // Link points are absolute, not relative to the polygon's origin. The last link
            // carries a mark because the polygon header tells only whether there are links, not
            // how many.
            link.x = uint16_t(((x / 8) & 0x7fff) | (l + 1 == links[i].size() ? kNavLinkLast : 0));
            link.y = uint16_t((y / 8) & 0x7fff);
            // Each direction has its own flag, so a connection can be usable one way only.
            link.z = uint16_t(((z / 8) & 0x7fff) | ((fromA ? c.usableFromA : c.usableFromB) ? kNavLinkUsable : 0));
            link.target = index[size_t(other)];
            link.kind = c.kind;
            // The partner's position goes above bit 9 and the connection's number, counted from 1,
            // below it: position 2 and connection 3 give 2 * 512 + 4 = 1028.
            link.partner = uint16_t((partner << 9) | ((code / 2 + 1) & 0x1ff));
            std::memcpy(&block[at + 12 + 8 * p.vertices.size() + 12 * l], &link, sizeof link);
        }
    }

    std::vector<NavTreeNode> tree;
    if (n) {
        // WriteTree rearranges this list of polygon numbers, while the boxes and indices stay in
        // mesh order.
        std::vector<int32_t> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = int32_t(i);
        WriteTree(tree, order, 0, n, boxes, index);
    }
    std::memcpy(&block[treeOffset], tree.data(), tree.size() * sizeof(NavTreeNode));

    for (size_t i = 0; i < mesh.nodes.size(); ++i) {
        const NavKitNode& k = mesh.nodes[i];
        NavNode node{};
        PutName(node.name, k.name);
        PutName(node.piece, k.piece);
        PutName(node.partner, k.partner);
        node.position[0] = int16_t(k.x / 8);
        node.position[1] = int16_t(k.y / 8);
        node.position[2] = int16_t(k.z / 8);
        // Link 0 is kept for the seam and carries seamCost, so a node's own links start at 1 and
        // four of them fill the five places.
        if (k.links.size() > 4) Refuse("node with more than 5 links");
        node.linkCount = int8_t(1 + k.links.size());
        node.links[0].cost = k.seamCost;
        for (size_t l = 0; l < k.links.size(); ++l) {
            node.links[l + 1].index = int16_t(k.links[l].node);
            node.links[l + 1].cost = k.links[l].cost;
        }
        // A negative polygon means the node stands on none; otherwise the list position becomes a
        // packed index.
        node.polygon = k.polygon < 0 ? kNavNone : index[size_t(k.polygon)];
        std::memcpy(&block[nodeOffset + i * sizeof(NavNode)], &node, sizeof node);
    }

    NavMeshData h{};
    h.format = kNavFormat;
    h.size = size;
    PutName(h.name, mesh.name);
    for (int k = 0; k < 3; ++k) {
        h.origin[k] = mesh.origin[k];
        // Without polygons the bounds still hold their INT32 starting values, so zeros are stored
        // instead.
        h.boundMin[k] = n ? bound.min[k] : 0;
        h.boundMax[k] = n ? bound.max[k] : 0;
    }
    h.polygonOffset = polygonOffset;
    h.polygonSize = polygonSize;
    h.treeOffset = treeOffset;
    h.treeSize = treeSize;
    h.carveOffset = carveOffset;
    h.carveSize = mesh.carveSize;
    h.nodeOffset = nodeOffset;
    h.nodeCount = int32_t(mesh.nodes.size());
    std::memcpy(block.data(), &h, sizeof h);
    return block;
}
