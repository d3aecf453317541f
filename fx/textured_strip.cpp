#include "fx/textured_strip.h"

#include "core/trace/call_record.h"
#include "physics/rope_chain.h"

void FX_DrawTexturedStrip(uint32_t texture, uint32_t, uint32_t, const RopeChain* chain, const Vector* start,
                          const Vector* end) {
    if (start && end)
        TRACE_NoteCallf("FX_DrawTexturedStrip %u %d from %g %g %g to %g %g %g", texture,
                        chain ? chain->particleCount : 0, double(start->x), double(start->y), double(start->z),
                        double(end->x), double(end->y), double(end->z));
    else
        TRACE_NoteCallf("FX_DrawTexturedStrip %u %d", texture, chain ? chain->particleCount : 0);
}
