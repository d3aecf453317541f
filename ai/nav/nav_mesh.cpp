/*
 * Registers pieces and joins their seam nodes by name. Whichever of two neighbours is added second
 * finds the other and links both ends; removal undoes this before the piece is deleted.
 */
#include "ai/nav/nav_mesh.h"

#include <algorithm>
#include <cstring>

NavMesh::~NavMesh() = default;

NavMeshPiece* NavMesh::AddPiece(NavMeshData* data) {
    NavMeshPiece* piece = NavMeshPiece::Create(data);
    if (!piece) return nullptr;
    pieces.push_back(piece);
    for (int32_t i = 0; i < int32_t(piece->nodes.size()); ++i) {
        NavNode* node = piece->nodes[size_t(i)];
        if (!node) continue;
        NavNodeState& state = piece->nodeState[size_t(i)];
        if (NavMeshPiece* other = FindPieceByName(node->piece)) {
            if (NavNode* partner = other->FindNodeByName(node->partner)) {
                const int32_t j = other->NodeIndex(partner);
                state.partner = NavNodeRef{other, j};
                other->nodeState[size_t(j)].partner = NavNodeRef{piece, i};
            }
        }
    }
    return piece;
}

void NavMesh::RemovePiece(NavMeshPiece* piece) {
    auto it = std::find(pieces.begin(), pieces.end(), piece);
    if (it == pieces.end()) return;
    for (size_t i = 0; i < piece->nodes.size(); ++i) {
        const NavNodeRef partner = piece->nodeState[i].partner;
        if (!partner) continue;
        NavNodeState& back = partner.piece->nodeState[size_t(partner.index)];
        // Cleared only if it still points here, since a later piece may have taken over that node.
        if (back.partner == NavNodeRef{piece, int32_t(i)}) back.partner = NavNodeRef{};
    }
    // Off the list before the delete, so no lookup finds a half-destroyed piece.
    pieces.erase(it);
    delete piece;
}

void NavMesh::DestroyPieces() {
    while (!pieces.empty()) RemovePiece(pieces.back());
}

void NavMesh::ShiftPiece(NavMeshPiece* piece, const Vector& offset) {
    if (!piece) return;
    piece->origin.Add(offset);
}

NavMeshPiece* NavMesh::FindPieceByName(const char* name) const {
    // Compares at most 24 bytes, as a full name has no terminator; among equal names the first
    // registered wins.
    for (NavMeshPiece* p : pieces)
        if (std::strncmp(p->data->name, name, kNavNameSize) == 0) return p;
    return nullptr;
}
