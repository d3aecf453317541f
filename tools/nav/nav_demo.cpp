/*
 * Describes two small navigation meshes as plain data, a hall and a yard, for the mesh writer to
 * turn into blocks. Their door nodes name each other's mesh.
 */
#include "tools/nav/nav_demo.h"

namespace {

// Corners are listed in one turning direction throughout, since the writer finds neighbours by a
// shared edge run in opposite ways.
NavKitPolygon Polygon(std::vector<NavKitPoint> vertices, uint8_t region) {
    NavKitPolygon p;
    p.vertices = std::move(vertices);
    p.region = region;
    return p;
}

// `polygon` is a position in the mesh's polygon list, which the writer changes into a stored
// index.
NavKitNode Door(const char* neighbour, int32_t x, int32_t polygon) {
    NavKitNode n;
    n.name = "door";
    n.piece = neighbour;
    n.partner = "door";
    n.x = x;
    n.polygon = polygon;
    return n;
}

}  // namespace

NavKitMesh NAVKIT_DemoHall() {
    NavKitMesh m;
    m.name = "demo_hall";
    // The pillars stand at x 424 to 480, y 272 to 328 and -328 to -272; the
    // polygons beside them carry the pillars' corners so that every shared
    // edge is whole on both sides.
    m.polygons = {
        Polygon({{304, -400}, {424, -400}, {424, -328}, {424, -272}, {424, 272}, {424, 328}, {424, 400}, {304, 400}}, 0),
        Polygon({{424, -400}, {480, -400}, {480, -328}, {424, -328}}, 0),
        Polygon({{424, -272}, {480, -272}, {480, 272}, {424, 272}}, 0),
        Polygon({{424, 328}, {480, 328}, {480, 400}, {424, 400}}, 0),
        Polygon({{480, -400}, {648, -400}, {648, 400}, {480, 400}, {480, 328}, {480, 272}, {480, -272}, {480, -328}}, 0),
        Polygon({{648, -400}, {1000, -400}, {1000, 400}, {648, 400}}, 1),
    };
    // The door stands 8 units inside the east edge of polygon 5 (x 1000).
    m.nodes = {Door("demo_yard", 992, 5)};
    return m;
}

NavKitMesh NAVKIT_DemoYard() {
    NavKitMesh m;
    m.name = "demo_yard";
    m.polygons = {
        Polygon({{304, -400}, {552, -400}, {552, 400}, {304, 400}}, 0),
        Polygon({{752, -400}, {1000, -400}, {1000, 400}, {752, 400}}, 1),
    };
    NavKitConnection leap;
    leap.a = 0;
    leap.b = 1;
    // Both ends lie 8 units inside their regions' edges at 552 and 752, and on the 8 grid the
    // writer demands.
    leap.ax = 544;
    leap.bx = 760;
    leap.kind = kDemoLeapKind;
    m.connections = {leap};
    m.nodes = {Door("demo_hall", 312, 0)};
    return m;
}
