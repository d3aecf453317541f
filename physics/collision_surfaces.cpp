#include "physics/collision_surfaces.h"

#include "core/trace/call_record.h"

namespace {
SurfaceGroupScript s_surfaceGroups;
}  // namespace

// Geometries come with the physics: until then no surface has a normal and
// marks are only noted.

int32_t COLL_GetSurfaceNormal(const CollisionGeometry*, Vector*) {
    TRACE_NoteCall("COLL_GetSurfaceNormal");
    return 0;
}

void COLL_MarkSurface(CollisionGeometry*, uint32_t) {
    TRACE_NoteCall("COLL_MarkSurface");
}

GeometryGroup* PHYS_GetSurfaceGroup(const void* surface) {
    return s_surfaceGroups && surface ? s_surfaceGroups(surface) : nullptr;
}

void PHYS_ScriptSurfaceGroups(SurfaceGroupScript script) {
    s_surfaceGroups = script;
}
