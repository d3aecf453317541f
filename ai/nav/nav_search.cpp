#include "ai/nav/nav_search.h"

#include <algorithm>
#include <functional>
#include <cfloat>
#include <cmath>
#include <list>

#include "ai/nav/nav_regions.h"

namespace {

float Distance3(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An open list kept in ascending f; an entry goes behind those of equal f,
// so equal costs pop in the order they were reached.
template <class T, class F>
struct NavOpenList {
    struct Entry {
        T item;
        F f;
    };
    std::list<Entry> entries;

    bool Empty() const { return entries.empty(); }
    T PopFront() {
        const T item = entries.front().item;
        entries.pop_front();
        return item;
    }
    void Insert(const T& item, F f) {
        auto it = entries.begin();
        while (it != entries.end() && !(it->f > f)) ++it;
        entries.insert(it, Entry{item, f});
    }
    // Takes the item's entry out (if it has one) and puts it back at f.
    void Update(const T& item, F f) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->item == item) {
                entries.erase(it);
                break;
            }
        Insert(item, f);
    }
};
using NavNodeOpenList = NavOpenList<NavNodeRef, float>;

void NAV_OpenListInsert(NavNodeOpenList* open, const NavNodeRef& node, float f) { open->Insert(node, f); }
void NAV_OpenListUpdate(NavNodeOpenList* open, const NavNodeRef& node, float f) { open->Update(node, f); }

// The polygon search's open list: the sorted list's order (lowest f first,
// equal f in the order inserted or repositioned) kept as a binary heap, each
// entry stamped with the count of entries made before it. A repositioned
// polygon gets a new entry of a lower f; its old entry comes up after the
// polygon was closed and is passed over. The sorted list's walks made long
// searches quadratic.
struct NavPolygonOpenList {
    struct Entry {
        uint32_t f;
        uint32_t stamp;
        uint16_t item;
        bool operator>(const Entry& o) const { return f != o.f ? f > o.f : stamp > o.stamp; }
    };
    std::vector<Entry> entries;
    uint32_t stamps = 0;

    bool Empty() const { return entries.empty(); }
    void Push(uint16_t polygon, uint32_t f) {
        entries.push_back(Entry{f, stamps++, polygon});
        std::push_heap(entries.begin(), entries.end(), std::greater<Entry>());
    }
    uint16_t PopFront() {
        std::pop_heap(entries.begin(), entries.end(), std::greater<Entry>());
        const uint16_t polygon = entries.back().item;
        entries.pop_back();
        return polygon;
    }
};

void NAV_PolygonOpenListInsert(NavPolygonOpenList* open, uint16_t polygon, uint32_t f) { open->Push(polygon, f); }
void NAV_PolygonOpenListUpdate(NavPolygonOpenList* open, uint16_t polygon, uint32_t f) { open->Push(polygon, f); }

// The polygon search's view of one piece: its costs, and the start and goal
// origins moved onto the real points (as packed fields would hold them).
struct PolygonSearch {
    NavMeshPiece* piece;
    uint16_t start, goal;
    Vector startOrigin, goalOrigin;
    const NavPathFilter* filter;

    Vector Origin(uint16_t i) const {
        if (i == start) return startOrigin;
        if (i == goal) return goalOrigin;
        return NAV_UnpackVertex(piece->Polygon(i)->origin);
    }
    uint32_t& Cost(uint16_t i) const { return piece->searchCost[i]; }
    uint16_t& Parent(uint16_t i) const { return piece->searchParent[i]; }
};

// A point as a polygon's packed origin would hold it (x and y floored to 128,
// z to 32), without the field's wrap for points far outside the piece.
Vector Packed(const Vector& p) {
    return Vector(std::floor(p.x / 128.0f) * 128.0f, std::floor(p.y / 128.0f) * 128.0f, std::floor(p.z / 32.0f) * 32.0f);
}

// Whole units of 8; far points saturate rather than wrap.
uint32_t Units(float distance) { return distance < 8.0e9f ? uint32_t(uint64_t(distance) / 8) : 1000000000u; }

uint32_t AddCost(uint32_t a, uint32_t b) { return uint32_t(std::min<uint64_t>(uint64_t(a) + b, kNavSearchUnreached - 1)); }

void NAV_RelaxPolygon(const PolygonSearch& s, uint16_t from, uint16_t to, const Vector& goalPoint,
                      NavPolygonOpenList* open) {
    uint32_t& c = s.Cost(to);
    const bool unreached = (c & ~kNavSearchOpen) == kNavSearchUnreached;
    if (!unreached && !(c & kNavSearchOpen)) return;  // closed
    const Vector p = s.Origin(from);
    const Vector q = s.Origin(to);
    const uint32_t g = AddCost(Units(Distance3(q, p)), s.Cost(from) & ~kNavSearchOpen);
    const uint32_t f = AddCost(Units(Distance3(q, goalPoint)), g);
    if (unreached) {
        NAV_PolygonOpenListInsert(open, to, f);
        c = g | kNavSearchOpen;
        s.Parent(to) = from;
    } else if (g < (c & ~kNavSearchOpen)) {
        NAV_PolygonOpenListUpdate(open, to, f);
        c = g | kNavSearchOpen;
        s.Parent(to) = from;
    }
}

void NAV_ExpandPolygon(const PolygonSearch& s, uint16_t index, const Vector& goalPoint,
                       NavPolygonOpenList* open) {
    const NavPolygon* p = s.piece->Polygon(index);
    for (int32_t e = 0; e < p->EdgeCount(); ++e)
        if (p->Edges()[e].neighbour != kNavNone) NAV_RelaxPolygon(s, index, p->Edges()[e].neighbour, goalPoint, open);
    if (!s.filter->enabled) return;
    const int32_t links = NAV_CountLinks(p);
    for (int32_t l = 0; l < links; ++l) {
        const NavLink& link = p->Links()[l];
        if (!(link.z & kNavLinkUsable) || link.target == kNavNone) continue;
        if (s.filter->kindTest && !s.filter->kindTest(link.kind, s.filter->userData)) continue;
        NAV_RelaxPolygon(s, index, link.target, goalPoint, open);
    }
}

// Back from the goal along the polygons the search reached each one from.
// Costs alone do not tell the way back: polygons whose origins share a grid
// cell (the halves of a split quad, a fan round one corner, carved pieces)
// are 0 apart, so a walk to the cheapest neighbour can step into such a
// neighbour that was itself reached from here and find no way on.
bool NAV_TraceCorridor(const PolygonSearch& s, std::vector<NavCorridorEntry>* corridor) {
    uint16_t at = s.goal;
    // The search tree holds no cycle; the bound only guards against a fault.
    for (size_t steps = 0; steps <= s.piece->searchParent.size(); ++steps) {
        NavPolygon* p = s.piece->Polygon(at);
        if (at == s.start) {
            corridor->push_back({p, kNavStepStart | (255u << 4)});
            return true;
        }
        const uint16_t from = s.Parent(at);
        uint32_t code = UINT32_MAX;
        for (int32_t e = 0; e < p->EdgeCount() && code == UINT32_MAX; ++e)
            if (p->Edges()[e].neighbour == from) code = kNavStepEdge | (uint32_t(e) << 4);
        const int32_t links = s.filter->enabled ? NAV_CountLinks(p) : 0;
        for (int32_t l = 0; l < links && code == UINT32_MAX; ++l) {
            const NavLink& link = p->Links()[l];
            if (link.target != from) continue;
            const NavPolygon* t = s.piece->Polygon(link.target);
            const NavLink& partner = t->Links()[link.partner >> 9];
            if (partner.z & kNavLinkUsable) code = kNavStepLink | (uint32_t(l) << 4);
        }
        if (from == kNavNone || code == UINT32_MAX) break;
        corridor->push_back({p, code});
        at = from;
    }
    corridor->clear();
    return false;
}

// Every polygon the search touched back to unreached, so the next search
// starts clean.
void NAV_ResetPolygonCosts(NavMeshPiece* piece, const NavPolygonOpenList& open, const std::vector<uint16_t>& closed) {
    for (const auto& e : open.entries) piece->searchCost[e.item] = kNavSearchUnreached;
    for (uint16_t i : closed) piece->searchCost[i] = kNavSearchUnreached;
}

}  // namespace

void NAV_SearchPolygons(NavMeshPiece* piece, NavPolygon* start, NavPolygon* goal, const Vector& startLocal,
                        const Vector& goalLocal, const NavPathFilter& filter, std::vector<NavCorridorEntry>* corridor) {
    PolygonSearch s{piece, piece->IndexOf(start), piece->IndexOf(goal), Packed(startLocal), Packed(goalLocal), &filter};
    // Where start and goal share a polygon the goal's point stands for both.
    if (s.start == s.goal) s.startOrigin = s.goalOrigin;
    NavPolygonOpenList open;
    open.entries.reserve(64);
    std::vector<uint16_t> closed;
    closed.reserve(64);
    NAV_PolygonOpenListInsert(&open, s.start, Units(Distance3(goalLocal, startLocal)));
    s.Cost(s.start) = kNavSearchOpen;
    while (!open.Empty()) {
        const uint16_t i = open.PopFront();
        if (!(s.Cost(i) & kNavSearchOpen)) continue;  // left behind by a reposition
        s.Cost(i) &= ~kNavSearchOpen;
        closed.push_back(i);
        if (i == s.goal) {
            NAV_TraceCorridor(s, corridor);
            break;
        }
        NAV_ExpandPolygon(s, i, s.goalOrigin, &open);
    }
    NAV_ResetPolygonCosts(piece, open, closed);
}

NavPath* NAV_FindPiecePath(NavMeshPiece* piece, const Vector& start, NavPolygon* startPolygon, const Vector& goal,
                           NavPolygon* goalPolygon, const NavPathFilter& filter) {
    if (!startPolygon || !goalPolygon) return nullptr;
    const Vector s = piece->ToLocal(start), g = piece->ToLocal(goal);
    std::vector<NavCorridorEntry> corridor;
    corridor.reserve(25);
    NAV_SearchPolygons(piece, startPolygon, goalPolygon, s, g, filter, &corridor);
    if (corridor.empty()) return nullptr;
    NavPath* path = new NavPath;
    path->segments = NAV_BuildPathSegments(s, g, corridor, kNavPathRadius, piece->polygonBase);
    for (NavPathSegment& seg : path->segments) {
        seg.from = piece->ToWorld(seg.from);
        seg.to = piece->ToWorld(seg.to);
    }
    return path;
}

// ---------------------------------------------------------------------------
// Across pieces.

namespace {

NavNodeState& State(const NavNodeRef& r) { return r.piece->nodeState[size_t(r.index)]; }
NavNode* Node(const NavNodeRef& r) { return r.piece->nodes[size_t(r.index)]; }
Vector Position(const NavNodeRef& r) { return r.piece->NodeWorldPosition(Node(r)); }

void NAV_ExpandNode(const NavNodeRef& at, const Vector& goal, NavNodeOpenList* open) {
    NavNode* node = Node(at);
    const NavNodeState& here = State(at);
    for (int32_t k = 0; k < node->linkCount; ++k) {
        NavNodeRef target;
        if (k == 0) {
            target = here.partner;
        } else {
            const int16_t index = node->links[k].index;
            if (at.piece->nodes[size_t(index)]) target = NavNodeRef{at.piece, index};
        }
        if (!target) continue;
        NavNodeState& t = State(target);
        if (t.g != FLT_MAX && !t.open) continue;  // closed
        if (target.piece == at.piece && !NAV_NodesConnected(at.piece, node, Node(target))) continue;
        const float g = here.g + float(node->links[k].cost) * 8.0f;
        const float f = g + Distance3(Position(target), goal);
        if (t.g == FLT_MAX) {
            NAV_OpenListInsert(open, target, f);
            t.g = g;
            t.open = true;
            t.parent = at;
        } else if (g < t.g) {
            NAV_OpenListUpdate(open, target, f);
            t.g = g;
            t.parent = at;
        }
    }
}


}  // namespace

void NAV_SearchNodes(const Vector& start, NavMeshPiece* startPiece, const Vector& goal, NavMeshPiece* goalPiece,
                     std::vector<NavNodeRef>* out) {
    out->clear();
    NavPolygon* startPolygon = startPiece->FindNearestPolygon(start);
    NavPolygon* goalPolygon = goalPiece->FindNearestPolygon(goal);
    NavNodeOpenList open;
    std::vector<NavNodeRef> closed;
    for (size_t i = 0; i < startPiece->nodes.size(); ++i) {
        NavNode* node = startPiece->nodes[i];
        if (!node || !startPiece->PolygonsConnected(startPolygon, startPiece->GetSearchPolygon(node))) continue;
        const NavNodeRef r{startPiece, int32_t(i)};
        NavNodeState& s = State(r);
        s.g = Distance3(start, Position(r));
        s.open = true;
        NAV_OpenListInsert(&open, r, s.g + Distance3(Position(r), goal));
    }
    while (!open.Empty()) {
        const NavNodeRef r = open.PopFront();
        State(r).open = false;
        closed.push_back(r);
        if (r.piece == goalPiece && goalPiece->PolygonsConnected(goalPiece->GetSearchPolygon(Node(r)), goalPolygon)) {
            for (NavNodeRef at = r; at; at = State(at).parent) out->push_back(at);
            std::reverse(out->begin(), out->end());
            break;
        }
        NAV_ExpandNode(r, goal, &open);
    }
    for (const auto& e : open.entries) State(e.item).ResetSearch();
    for (const NavNodeRef& r : closed) State(r).ResetSearch();
}

NavPath* NavMesh::FindPath(const Vector& start, const Vector& goal, const NavPathFilter& filter) {
    const NavLocation s = FindNearestPolygon(start);
    const NavLocation g = FindNearestPolygonForGoal(goal, s, filter);
    if (!s || !g) return nullptr;
    Vector adjusted;
    NavPolygon* adjustedPolygon = g.piece->PushAwayFromWalls(&adjusted, goal, g.polygon, kNavPathRadius);
    if (s.piece == g.piece) return NAV_FindPiecePath(s.piece, start, s.polygon, adjusted, adjustedPolygon, filter);

    std::vector<NavNodeRef> nodes;
    NAV_SearchNodes(start, s.piece, goal, g.piece, &nodes);
    if (nodes.empty()) {
        const uint8_t region = s.polygon->Region();
        const NavRegionSet set{region, filter.enabled ? s.piece->GetRegionSet(region).extra : nullptr};
        NavPolygon* polygon = s.piece->FindPolygonInRegions(goal, set);
        if (!polygon) return nullptr;
        Vector near;
        NavPolygon* nearPolygon = s.piece->PushAwayFromWalls(&near, goal, polygon, kNavPathRadius);
        return NAV_FindPiecePath(s.piece, start, s.polygon, near, nearPolygon, filter);
    }
    const size_t k = nodes.size();
    auto point = [&](size_t i) { return Position(nodes[i]); };
    auto polygon = [&](size_t i) { return nodes[i].piece->GetSearchPolygon(Node(nodes[i])); };
    std::vector<NavPath*> parts;
    parts.push_back(NAV_FindPiecePath(s.piece, start, s.polygon, point(0), polygon(0), filter));
    for (size_t i = 1; i + 1 < k; i += 2)
        parts.push_back(NAV_FindPiecePath(nodes[i].piece, point(i), polygon(i), point(i + 1), polygon(i + 1), filter));
    parts.push_back(NAV_FindPiecePath(g.piece, point(k - 1), polygon(k - 1), adjusted, adjustedPolygon, filter));
    NavPath* result = new NavPath;
    bool broken = false;
    for (NavPath* part : parts) {
        if (!part) broken = true;
        if (broken || !part) {
            delete part;
            continue;
        }
        if (!result->segments.empty() && !part->segments.empty())
            result->segments.back().to = part->segments.front().from;
        result->segments.insert(result->segments.end(), part->segments.begin(), part->segments.end());
        delete part;
    }
    return result;
}
