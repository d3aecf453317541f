#include "audio/sound_groups.h"

#include "core/trace/call_record.h"

namespace {

constexpr int32_t kEventStreamGroup = 4;
constexpr int32_t kCineStreamGroup = 5;

int32_t s_parent[kSoundGroupLimit];

bool InTable(int32_t group) {
    return group >= 0 && group < kSoundGroupLimit;
}

}  // namespace

int32_t SOUND_GetEventStreamGroup() {
    return kEventStreamGroup;
}

int32_t SOUND_GetCineStreamGroup() {
    return kCineStreamGroup;
}

void SOUNDGROUP_RampVolumeTo(int32_t group, float value, float seconds) {
    TRACE_NoteCallf("SOUNDGROUP_RampVolumeTo %d %g %g", group, double(value), double(seconds));
}

void SOUNDGROUP_RampPitchTo(int32_t group, float value, float seconds) {
    TRACE_NoteCallf("SOUNDGROUP_RampPitchTo %d %g %g", group, double(value), double(seconds));
}

void SOUNDGROUP_RampVolumeBy(int32_t group, float value, float seconds) {
    TRACE_NoteCallf("SOUNDGROUP_RampVolumeBy %d %g %g", group, double(value), double(seconds));
}

void SOUNDGROUP_RampPitchBy(int32_t group, float value, float seconds) {
    TRACE_NoteCallf("SOUNDGROUP_RampPitchBy %d %g %g", group, double(value), double(seconds));
}

// Parents have lower indices than their children, so the walk ends at the
// root; a table that breaks the rule ends the walk there too.
bool SOUNDGROUP_IsWithin(int32_t group, int32_t root) {
    if (!InTable(group) || !InTable(root)) return false;
    while (group != root) {
        const int32_t parent = s_parent[group];
        if (group == 0 || parent >= group || !InTable(parent)) return false;
        group = parent;
    }
    return true;
}

void SOUNDGROUP_SetParent(int32_t group, int32_t parent) {
    if (InTable(group)) s_parent[group] = parent;
}
