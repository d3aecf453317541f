// Checks of what the fixed path draws of a unit, as the unit loads, and the
// texture words it holds for the remapping of texture ids.
#include <cmath>
#include <set>
#include <vector>

#include "core/resources/section_bounds.h"
#include "render/port/terrain_draw.h"
#include "render/port/texture_anim.h"
#include "render/port/unit_instances.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

// Walks a chain of records linked by next, each checked; a record met
// twice means the chain loops.
template <class T, class Visit>
void WalkChain(const SectionBounds& b, T* first, const char* field, Visit visit) {
    // Addresses already walked. Without them a chain that links back would keep this loop going
    // for ever, as the length is not stored anywhere.
    std::set<const T*> seen;
    for (T* p = first; p; p = p->next.Get()) {
        // The record is checked before the visitor or the loop's own step reads next from it. A
        // null first record is simply an empty chain.
        b.Record(p, field, false);
        if (!seen.insert(p).second) b.Fail(field, "loops back on itself");
        // A visitor that returns false ends the walk, and the records linked after that one stay
        // unchecked.
        if (!visit(p)) return;
    }
}

// An index is unsigned, so one upper test is enough: with 100 vertices 0 to 99 pass and 100 fails.
// With a vertex count of 0 the first index already fails, while an empty list passes.
void CheckIndices(const SectionBounds& b, const uint16_t* indices, int32_t count, int32_t vertexCount,
                  const char* field) {
    // The array's extent is checked first, since the loop below reads each entry.
    b.Array(indices, count, field);
    for (int32_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount) b.Fail(field, "names a vertex past the vertex count");
}

// What the checks of one group share: CheckGroup fills in the table and sizes the counts, then
// CheckTree and CheckLeaves add to them. Each group starts with a fresh one.
struct GroupCheck {
    const SectionBounds& b;
    const UnitTerrainVertices* vertices;
    TerrainMaterialTable* table;
    std::vector<uint32_t> uses;  // meshes a material's visible array must hold
    // Nodes reached so far in this group's tree.
    std::set<const TerrainNode*> nodes;
};

void CheckLeaves(GroupCheck& c, TerrainLeafMesh* first) {
    WalkChain(c.b, first, "terrain leaf mesh", [&c](TerrainLeafMesh* mesh) {
        // A mesh whose first is 0 marks the end of the chain. The drawing and the shadow receivers
        // stop at the same mark, so what is linked behind it is not read there either.
        if (mesh->first == 0) return false;
        // A group without a material table may still have leaves, but a real mesh in them fails
        // here. The lines below use the number without testing it again, so they count on Fail not
        // coming back.
        if (!c.table || mesh->material < 0 || mesh->material >= c.table->count)
            c.b.Fail("terrain leaf mesh", "names a material the group does not have");
        // Counted over the whole tree, because in the worst case every leaf is in view at once.
        // CheckGroup compares the sum with the room of the material's visible array.
        ++c.uses[size_t(mesh->material)];
        const TerrainMaterial* material = c.table->Entries()[mesh->material].material;
        const bool isLong = material->flags & kTerrainMatLong;
        // The material decides which of the unit's two vertex arrays the indices refer to. Without
        // vertices the count is 0, so that a mesh with indices is refused.
        const int32_t count = !c.vertices ? 0 : isLong ? c.vertices->longCount : c.vertices->shortCount;
        CheckIndices(c.b, mesh->indices.Get(), mesh->indexCount, count, "terrain mesh indices");
        return true;
    });
}

// Every node once, none deeper than the walk's stack holds.
static_assert(kTerrainTreeDepthLimit == 64, "the message below names the limit");
// Works through a list of its own instead of calling itself, so a badly nested tree is reported
// rather than using up the call stack.
void CheckTree(GroupCheck& c, TerrainNode* root) {
    std::vector<std::pair<TerrainNode*, int32_t>> pending = {{root, 1}};  // a node and its level
    while (!pending.empty()) {
        const auto [n, level] = pending.back();
        pending.pop_back();
        c.b.Record(n, "terrain tree node", false);
        // Catches both loops and subtrees shared by two parents. It also bounds the loop, and it
        // keeps a mesh from being counted twice in uses.
        if (!c.nodes.insert(n).second) c.b.Fail("terrain tree", "reaches a node twice");
        // The root is level 1, so a node on level 64 passes and one on level 65 fails.
        // GFX_CullTerrainNode has exactly that many places on its stack.
        if (level > kTerrainTreeDepthLimit) c.b.Fail("terrain tree", "is nested deeper than 64 levels");
        // The view test compares distances with the radius and with its negative. A negative
        // radius would swap the two questions, and a NaN would make each comparison false.
        if (!std::isfinite(n->radius) || n->radius < 0.0f) c.b.Fail("terrain tree node", "has a bad radius");
        Ptr32<TerrainNode>* children = c.b.Array(n->children.Get(), n->childCount, "terrain tree children");
        for (int32_t i = 0; i < n->childCount; ++i) pending.push_back({children[i].Get(), level + 1});
        // Leaves are looked at just on nodes without children, as the drawing does. Leaves hanging
        // from an inner node are neither checked nor drawn.
        if (n->childCount == 0) CheckLeaves(c, n->leaves);
    }
}

// The materials come before the tree, because CheckLeaves looks meshes up in the table and adds to
// the counts sized here. The room of the visible arrays can be compared once the whole tree has
// been counted.
void CheckGroup(const SectionBounds& b, const UnitTerrainVertices* vertices, TerrainGroup* group) {
    GroupCheck c{b, vertices, nullptr, {}, {}};
    if ((c.table = b.Record(group->materials.Get(), "terrain material table", true))) {
        TerrainMaterialEntry* entries = b.Array(c.table->Entries(), c.table->count, "terrain materials");
        for (int32_t i = 0; i < c.table->count; ++i) {
            const TerrainMaterial* m = b.Record(entries[i].material.Get(), "terrain material", false);
            // -1 stands for no ramp. Any other number has to be below the ramp count, since the
            // drawing indexes the ramps with it directly.
            if (m->rampIndex != -1 && (m->rampIndex < 0 || !vertices || m->rampIndex >= vertices->rampCount))
                b.Fail("terrain material", "names a colour ramp the unit does not have");
            b.Array(entries[i].visible.Get(), entries[i].visibleRoom, "terrain visible meshes");
        }
        // The order has one entry for each material, and -1 leaves a place empty. The loop accepts
        // a missing order, for which the drawing builds no items.
        const int16_t* order = b.Array(group->drawOrder.Get(), c.table->count, "terrain drawing order");
        for (int32_t i = 0; order && i < c.table->count; ++i)
            if (order[i] < -1 || order[i] >= c.table->count)
                b.Fail("terrain drawing order", "names a material the group does not have");
        c.uses.assign(size_t(c.table->count), 0);
    }
    // The drawing walks every group from its root.
    CheckTree(c, b.Record(group->root.Get(), "terrain tree", false));
    // A material named by 5 leaf meshes needs room for at least 5. CollectLeaves appends to the
    // array without looking at its end.
    for (size_t i = 0; i < c.uses.size(); ++i)
        if (c.uses[i] > c.table->Entries()[i].visibleRoom)
            b.Fail("terrain visible meshes", "have no room for every mesh of their material");
}

void CheckInstanceMesh(const SectionBounds& b, UnitInstanceMesh* mesh) {
    UnitInstanceVertex* vertices = b.Array(mesh->vertices.Get(), mesh->vertexCount, "instance vertices");
    b.Array(mesh->colours.Get(), mesh->vertexCount, "instance colours");
    const uintptr_t start = reinterpret_cast<uintptr_t>(vertices);
    // A list entry must point exactly at the u of one of this mesh's vertices: inside the array,
    // and at u's offset after whole vertices are taken away. The comparison is made on integers,
    // as the pointer may lead anywhere, and in 64 bits so that the product cannot overflow.
    const auto isCoordinate = [&](const int16_t* p) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= start && a < start + uint64_t(mesh->vertexCount) * sizeof(UnitInstanceVertex) &&
               (a - start) % sizeof(UnitInstanceVertex) == offsetof(UnitInstanceVertex, u);
    };
    UnitEnvironmentRef* env = b.Array(mesh->environment.Get(), mesh->environmentCount, "instance environment list");
    for (int32_t i = 0; i < mesh->environmentCount; ++i)
        if (!isCoordinate(env[i].coordinates.Get()))
            b.Fail("instance environment list", "points outside the mesh's vertex coordinates");
    UnitReflectionRef* refl = b.Array(mesh->reflection.Get(), mesh->reflectionCount, "instance reflection list");
    for (int32_t i = 0; i < mesh->reflectionCount; ++i)
        if (!isCoordinate(refl[i].coordinates.Get()))
            b.Fail("instance reflection list", "points outside the mesh's vertex coordinates");
    // The parts share the mesh's one vertex array, so each is checked against the same vertex
    // count.
    WalkChain(b, mesh->parts.Get(), "instance index part", [&](UnitIndexPart* part) {
        CheckIndices(b, part->indices.Get(), part->indexCount, mesh->vertexCount, "instance indices");
        return true;
    });
}

void CheckInstances(const SectionBounds& b, UnitGeometry* g) {
    std::set<const UnitInstanceModel*> models;
    for (int32_t i = 0; i < g->objectCount; ++i) {
        UnitInstanceModel* model = g->objects[i].model;
        // Objects may share a model, which is then checked once. Objects without a model are
        // passed over.
        if (!model || !models.insert(model).second) continue;
        b.Record(model, "instance model", false);
        // Written as a negated comparison so that a NaN fails as well; infinity is caught by the
        // second half.
        if (!(model->scale > 0.0f) || !std::isfinite(model->scale))
            b.Fail("instance model", "has a scale that is not above 0");
        // The first mesh must be there, while the other places of the array may be empty.
        b.Record(model->meshes[0].Get(), "instance mesh", false);
        for (const Ptr32<UnitInstanceMesh>& mesh : model->meshes)
            if (b.Record(mesh.Get(), "instance mesh", true)) CheckInstanceMesh(b, mesh);
    }
}

// The values and mode words of the unit's terrain materials and of its
// instance models' index parts, all checked before.
TextureAnimTargets UnitMaterials(UnitGeometry* g) {
    // Gathers addresses inside the unit's own data, following pointers without testing them. It
    // may therefore run just after CheckGroup and CheckInstances have passed over the same
    // records.
    TextureAnimTargets targets;
    for (int32_t i = 0; i < g->groupCount; ++i) {
        const TerrainGroup* group = g->groups[i].terrain;
        TerrainMaterialTable* table = group ? group->materials.Get() : nullptr;
        for (int32_t m = 0; table && m < table->count; ++m) {
            TerrainMaterial* material = table->Entries()[m].material;
            targets.AddMaterial(&material->value, &material->modeWord);
        }
    }
    for (int32_t i = 0; i < g->objectCount; ++i) {
        const UnitInstanceModel* model = g->objects[i].model;
        for (int32_t k = 0; model && k < 3; ++k)
            for (UnitIndexPart* part = model->meshes[k] ? model->meshes[k]->parts.Get() : nullptr; part;
                 part = part->next.Get())
                targets.AddMaterial(&part->value, &part->modeWord);
    }
    targets.Sort();
    return targets;
}

}  // namespace

// The vertices are checked first, because groups are measured against their counts. The animation
// lists come last: each group's lists are compared with the materials of the whole unit, which can
// be gathered safely only when every group and model has been checked.
void TERRAIN_CheckUnit(const SectionBounds& b, UnitGeometry* g) {
    const UnitTerrainVertices* v = b.Record(g->terrainVertices.Get(), "terrain vertices", true);
    if (v) {
        b.Array(v->shortVertices.Get(), v->shortCount, "terrain short vertices");
        b.Array(v->longVertices.Get(), v->longCount, "terrain long vertices");
        b.Array(v->ramps.Get(), v->rampCount, "terrain colour ramps");
    }
    std::set<const TerrainGroup*> groups;
    for (int32_t i = 0; i < g->groupCount; ++i) {
        TerrainGroup* group = g->groups[i].terrain;
        if (!group) continue;
        // Moving the unit moves each group's terrain once.
        if (!groups.insert(group).second) b.Fail("terrain group", "is named by two geometry groups");
        b.Record(group, "terrain group", false);
        CheckGroup(b, v, group);
    }
    CheckInstances(b, g);
    const TextureAnimTargets targets = UnitMaterials(g);
    for (const TerrainGroup* group : groups) TEXANIM_CheckLists(b, group->scroll, group->frames, targets);
}

// Hands out the addresses of the mode words, so they can be changed in place while the unit's data
// stays where it is. Words are added to what the list already holds, and a model shared by two
// objects adds its words twice.
void TERRAIN_CollectTextureWords(UnitGeometry* g, std::vector<uint32_t*>* words) {
    for (int32_t i = 0; g->groups && i < g->groupCount; ++i) {
        TerrainGroup* group = g->groups[i].terrain;
        if (!group) continue;
        TEXANIM_CollectFrameWords(group->frames, words);
        TerrainMaterialTable* table = group->materials;
        for (int32_t m = 0; table && m < table->count; ++m) words->push_back(&table->Entries()[m].material->modeWord);
    }
    for (int32_t i = 0; g->objects && i < g->objectCount; ++i) {
        UnitInstanceModel* model = g->objects[i].model;
        for (int32_t k = 0; model && k < 3; ++k) {
            UnitInstanceMesh* mesh = model->meshes[k];
            // Checked chains end; the count only guards against a chain met
            // before its check.
            int32_t walked = 0;
            for (UnitIndexPart* part = mesh ? mesh->parts.Get() : nullptr; part && walked < 65536;
                 part = part->next.Get(), ++walked)
                words->push_back(&part->modeWord);
        }
    }
}
