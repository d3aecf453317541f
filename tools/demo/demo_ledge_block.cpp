#include "tools/demo/demo_ledge_block.h"

#include "player/markup_slots.h"

namespace {

// Its four sides facing out and its top; the floor under it stays.
void BlockFaces(CollisionMeshDesc* mesh) {
    const float x0 = kDemoBlockX0, x1 = kDemoBlockX1, y0 = kDemoBlockY0, y1 = kDemoBlockY1, h = kDemoBlockTop;
    KIT_AddQuadFaces(mesh, {x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h});  // top, +z
    KIT_AddQuadFaces(mesh, {x1, y1, 0}, {x0, y1, 0}, {x0, y1, h}, {x1, y1, h});  // north, +y
    KIT_AddQuadFaces(mesh, {x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h});  // south, -y
    KIT_AddQuadFaces(mesh, {x0, y1, 0}, {x0, y0, 0}, {x0, y0, h}, {x0, y1, h});  // west, -x
    KIT_AddQuadFaces(mesh, {x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h});  // east, +x
}

// The top north edge, run east to west so that its normal (the direction
// turned a quarter clockwise) points north, out of the face she hangs on.
UnitMarkupDesc NorthLedge() {
    UnitMarkupDesc ledge;
    ledge.flags = kMarkupKindLedge;
    ledge.position = {0.5f * (kDemoBlockX0 + kDemoBlockX1), kDemoBlockY1, kDemoBlockTop};
    ledge.points = {{kDemoBlockX1, kDemoBlockY1, kDemoBlockTop}, {kDemoBlockX0, kDemoBlockY1, kDemoBlockTop}};
    return ledge;
}

// A ladder up the west face, from its top down to the floor. Its third
// point sets its width and, with the first two, its normal: the width runs
// south, so the normal points west, off the face. Loading moves the first
// two points half the width along it, onto the ladder's middle.
UnitMarkupDesc WestLadder() {
    UnitMarkupDesc ladder;
    const float y = kDemoLadderY, half = 0.5f * kDemoLadderWidth;
    ladder.flags = kMarkupKindBar;
    ladder.position = {kDemoBlockX0, y, 0.0f};
    ladder.points = {{kDemoBlockX0, y + half, kDemoBlockTop},
                     {kDemoBlockX0, y + half, 0.0f},
                     {kDemoBlockX0, y - half, 0.0f}};
    return ladder;
}

}  // namespace

void DEMO_AddLedgeBlock(UnitDesc* yard, CollisionMeshDesc* floor) {
    BlockFaces(floor);
    yard->markup.push_back(NorthLedge());
    yard->markup.push_back(WestLadder());
}
