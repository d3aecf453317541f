#pragma once
#include <cstring>
#include <memory>

#include "core/memory/heap.h"
#include "physics/collision_mesh.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/units/unit_format.h"

// A collision mesh written by the data kit and placed in the game's memory
// as the section loader would place it: its pointers relocated. With an
// owner, the mesh hangs on a geometry group of the given terrain flags.
class KitMesh {
public:
    explicit KitMesh(const CollisionMeshDesc& desc, bool withOwner = false, uint32_t terrainFlags = 0) {
        SectionBuilder b;
        uint32_t owner = kMeshKitNoOwner;
        if (withOwner) {
            owner = b.Reserve(sizeof(GeometryGroup), 16);
            b.PutWord(owner + offsetof(GeometryGroup, flags), terrainFlags);
        }
        const uint32_t mesh = KIT_WriteCollisionMesh(&b, desc, owner);
        const ResourceSection section = b.Finish();
        m_block = static_cast<uint8_t*>(MEM_GetMainHeap()->AllocateAligned(16, uint32_t(section.data.size())));
        memcpy(m_block, section.data.data(), section.data.size());
        const uint32_t base = PTR32_Address(m_block);
        for (const ResourceRelocation& r : section.relocations) {
            uint32_t word;
            memcpy(&word, m_block + r.offset, 4);
            word += base;
            memcpy(m_block + r.offset, &word, 4);
        }
        this->mesh = reinterpret_cast<CollisionMesh*>(m_block + mesh);
        group = withOwner ? reinterpret_cast<GeometryGroup*>(m_block + owner) : nullptr;
    }
    ~KitMesh() {
        COLL_FreeNodeBoxes(mesh);
        MEM_GetMainHeap()->Free(m_block);
    }
    // The node boxes the unit loader builds for a loaded mesh; without them
    // the walks use the split planes alone.
    KitMesh& WithNodeBoxes() {
        COLL_BuildNodeBoxes(mesh);
        return *this;
    }
    KitMesh(const KitMesh&) = delete;
    KitMesh& operator=(const KitMesh&) = delete;

    CollisionMesh* mesh = nullptr;
    GeometryGroup* group = nullptr;

private:
    uint8_t* m_block = nullptr;
};
