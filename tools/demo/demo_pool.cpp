#include "tools/demo/demo_pool.h"

#include <algorithm>
#include <cmath>

#include "objects/physical_objects.h"
#include "player/markup_slots.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/markup/markup.h"
#include "world/units/object_format.h"

namespace {

constexpr float kFloorCell = 100.0f;

bool Inside(float v, float lo, float hi) {
    return v > lo && v < hi;
}

// Takes out the floor's faces over the hole (whole cells of the floor
// grid) and lays the cells' parts beside the hole back.
void DigFloor(CollisionMeshDesc* mesh) {
    const float cx0 = std::floor(kDemoPoolX0 / kFloorCell) * kFloorCell;
    const float cx1 = std::ceil(kDemoPoolX1 / kFloorCell) * kFloorCell;
    const float cy0 = std::floor(kDemoPoolY0 / kFloorCell) * kFloorCell;
    const float cy1 = std::ceil(kDemoPoolY1 / kFloorCell) * kFloorCell;
    std::erase_if(mesh->faces, [&](const MeshKitFace& f) {
        const float x = (f.a.x + f.b.x + f.c.x) / 3.0f, y = (f.a.y + f.b.y + f.c.y) / 3.0f;
        return f.a.z == 0.0f && f.b.z == 0.0f && f.c.z == 0.0f && Inside(x, cx0, cx1) && Inside(y, cy0, cy1);
    });
    auto floor = [mesh](float x0, float y0, float x1, float y1) {
        if (x1 > x0 && y1 > y0) KIT_AddQuadFaces(mesh, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
    };
    floor(cx0, cy0, cx1, kDemoPoolY0);
    floor(cx0, kDemoPoolY1, cx1, cy1);
    floor(cx0, kDemoPoolY0, kDemoPoolX0, kDemoPoolY1);
    floor(kDemoPoolX1, kDemoPoolY0, cx1, kDemoPoolY1);
}

// The pool's bottom and its four walls, facing in.
void LinePool(CollisionMeshDesc* mesh) {
    const float x0 = kDemoPoolX0, x1 = kDemoPoolX1, y0 = kDemoPoolY0, y1 = kDemoPoolY1, b = kDemoPoolBottom;
    KIT_AddQuadFaces(mesh, {x0, y0, b}, {x1, y0, b}, {x1, y1, b}, {x0, y1, b});
    KIT_AddQuadFaces(mesh, {x0, y0, b}, {x0, y1, b}, {x0, y1, 0}, {x0, y0, 0});
    KIT_AddQuadFaces(mesh, {x1, y1, b}, {x1, y0, b}, {x1, y0, 0}, {x1, y1, 0});
    KIT_AddQuadFaces(mesh, {x1, y0, b}, {x0, y0, b}, {x0, y0, 0}, {x1, y0, 0});
    KIT_AddQuadFaces(mesh, {x0, y1, b}, {x1, y1, b}, {x1, y1, 0}, {x0, y1, 0});
}

// The rim: a closed ledge round the hole at floor height. The volume's
// intro owns it, so that from the water her rules find it among the links
// of the water she is in. Wound clockwise seen from above, so each edge's
// normal points out of its wall into the water, where she hangs and climbs
// out from.
UnitMarkupDesc Rim() {
    UnitMarkupDesc rim;
    rim.flags = kMarkupKindLedge | 0x4;
    rim.ownerIntroId = int16_t(kDemoPoolIntro);
    rim.position = {0.5f * (kDemoPoolX0 + kDemoPoolX1), 0.5f * (kDemoPoolY0 + kDemoPoolY1), 0.0f};
    rim.points = {{kDemoPoolX0, kDemoPoolY0, 0.0f},
                  {kDemoPoolX0, kDemoPoolY1, 0.0f},
                  {kDemoPoolX1, kDemoPoolY1, 0.0f},
                  {kDemoPoolX1, kDemoPoolY0, 0.0f}};
    return rim;
}

// The water's box: the hole from its bottom to the rim, the volume's.
UnitMarkupDesc WaterBox() {
    UnitMarkupDesc box;
    box.flags = kMarkupFamily33;
    box.ownerIntroId = int16_t(kDemoPoolIntro);
    box.position = {0.5f * (kDemoPoolX0 + kDemoPoolX1), 0.5f * (kDemoPoolY0 + kDemoPoolY1), kDemoPoolBottom};
    const int16_t halfX = int16_t(0.5f * (kDemoPoolX1 - kDemoPoolX0));
    const int16_t halfY = int16_t(0.5f * (kDemoPoolY1 - kDemoPoolY0));
    const int16_t box6[6] = {int16_t(-halfX), int16_t(-halfY), 0, halfX, halfY, int16_t(-kDemoPoolBottom)};
    std::copy(box6, box6 + 6, box.box);
    return box;
}

}  // namespace

ObjectDesc DEMO_PoolObject() {
    ObjectDesc pool;
    pool.name = "pool";
    pool.id = kDemoPoolObjectId;
    pool.flags = kObjectPhysical;
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(kPhysobWaterVolume);
    pool.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return pool;
}

void DEMO_AddPool(UnitDesc* yard, CollisionMeshDesc* floor) {
    DigFloor(floor);
    LinePool(floor);
    yard->waterHeight = kDemoPoolSurface;
    // The volume holds the last of its records it binds: its box comes
    // after the rim.
    yard->markup.push_back(Rim());
    yard->markup.push_back(WaterBox());
    yard->objectIds.push_back(uint16_t(kDemoPoolObjectId));
    yard->introData.resize(yard->intros.size());
    yard->introDataLinks.resize(yard->intros.size());
    const UnitPoint centre{0.5f * (kDemoPoolX0 + kDemoPoolX1), 0.5f * (kDemoPoolY0 + kDemoPoolY1), kDemoPoolBottom};
    yard->intros.push_back({kDemoPoolObjectId, kDemoPoolIntro, centre, 0});
    // The surface stands this far above the bottom from the start.
    KitWaterPlacement placement;
    placement.startLevel = kDemoPoolSurface - kDemoPoolBottom;
    yard->introData.push_back(PHYSOBKIT_WaterPlacement(placement));
    yard->introDataLinks.emplace_back();
}
