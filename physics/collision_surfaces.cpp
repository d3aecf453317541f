#include "physics/collision_surfaces.h"

#include "core/trace/call_record.h"

// Geometries come with the physics: until then no surface has a normal and
// marks are only noted.

int32_t COLL_GetSurfaceNormal(const CollisionGeometry*, Vector*) {
    TRACE_NoteCall("COLL_GetSurfaceNormal");
    return 0;
}

void COLL_MarkSurface(CollisionGeometry*, uint32_t) {
    TRACE_NoteCall("COLL_MarkSurface");
}
