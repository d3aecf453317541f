#pragma once
#include <cstdint>
#include <vector>

#include "ai/nav/nav_piece.h"

// Regions: parts of a piece's mesh, joined by crossable polygons and usable
// links. A piece's region table lists, per region, the regions reachable from
// its seed polygons; across pieces, regions connect one seam deep.

// Floods from the start polygon over crossable polygons (bit 0 of the cost
// word) through edges and usable links, and lists the regions met other than
// the start's, in discovery order. Crossable bits are restored afterwards.
void NAV_FloodRegions(uint16_t start, uint8_t* base, bool clearSeeds, std::vector<uint8_t>* regions);
// Whether two used nodes of one piece lie in connected regions.
bool NAV_NodesConnected(const NavMeshPiece* piece, const NavNode* a, const NavNode* b);
