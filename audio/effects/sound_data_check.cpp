/*
 * Walks the sound definitions of a loaded object or unit and has SectionBounds verify each list
 * and record before anything inside it is read. The order is always outer to inner: a list is
 * checked first, then the pointers its elements hold. Objects come in through
 * SOUND_CheckDefinitions and markers through SOUND_CheckMarkers, and both share the walk over the
 * definition lists.
 */
#include "audio/effects/sound_data_check.h"

#include "audio/effects/sound_data_format.h"
#include "core/resources/section_bounds.h"

namespace {

// Loop and triggered entries point to id lists of their own, so these are followed one by one.
// Stream and padshock entries hold their names inline, and checking the array covers them. The
// contact list is left to the caller.
void CheckDefinitionLists(const SectionBounds& b, const InstanceSoundDefs& d) {
    const LoopSoundDef* loops = b.Array(d.loops.Get(), d.loopCount, "loop sounds");
    for (int32_t i = 0; i < d.loopCount; ++i) b.Array(loops[i].ids.Get(), loops[i].idCount, "loop sound ids");
    const TriggeredSoundDef* triggered = b.Array(d.triggered.Get(), d.triggeredCount, "triggered sounds");
    for (int32_t i = 0; i < d.triggeredCount; ++i)
        b.Array(triggered[i].ids.Get(), triggered[i].idCount, "triggered sound ids");
    b.Array(d.streams.Get(), d.streamCount, "stream candidates");
    b.Array(d.padshocks.Get(), d.padshockCount, "padshock sounds");
}

}  // namespace

void SOUND_CheckDefinitions(const SectionBounds& b, const InstanceSoundDefs* defs) {
    if (!b.Record(defs, "sound information", true)) return;
    CheckDefinitionLists(b, *defs);
    SOUND_CheckContactList(b, defs->contacts);
}

void SOUND_CheckContactList(const SectionBounds& b, const ContactDefList* list) {
    if (!b.Record(list, "contact sounds", true)) return;
    const Ptr32<ContactSoundDef>* defs = b.Array(list->defs.Get(), list->count, "contact sounds");
    for (int32_t i = 0; i < list->count; ++i) {
        // Used without a null test: an entry counted by the list has to exist, and a fault ends
        // the program inside the check.
        const ContactSoundDef* def = b.Record(defs[i].Get(), "contact sound", false);
        const Ptr32<ContactCurve>* curves = b.Array(def->curves.Get(), def->curveCount, "contact sound curves");
        for (int32_t c = 0; c < def->curveCount; ++c) b.Record(curves[c].Get(), "contact sound curve", false);
    }
}

void SOUND_CheckMarkers(const SectionBounds& b, const UnitSoundMarker* markers, int32_t count) {
    b.Array(markers, count, "sound markers");
    for (int32_t m = 0; m < count; ++m) {
        // A marker's definitions are part of its record.
        CheckDefinitionLists(b, markers[m].defs);
        const Ptr32<SoundMarkerTrigger>* triggers = markers[m].triggers.Get();
        // The list has no count, so its end is searched for first, reading the 32-bit pointers as
        // plain words.
        const uint32_t n = b.Terminated(reinterpret_cast<const uint32_t*>(triggers), "sound marker triggers");
        for (uint32_t t = 0; t < n; ++t) b.Record(triggers[t].Get(), "sound marker trigger", false);
    }
}
