/*
 * Plays force feedback effects from a library file on the pads' motors. PADSHOCK_LoadLibrary
 * checks the whole file once, and all later reads rely on that and fetch values by offset without
 * further checks. PADSHOCK_Create puts an effect into a pad slot and returns a handle,
 * PADSHOCK_Start sets it going, and each PADSHOCK_Update moves the slots on, assigns their tracks
 * to motors and sends the summed levels to the device. A separate direct rumble, made of levels
 * with timers, is mixed in at the same point.
 */
#include "platform/pc/force_feedback.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/padshock_format.h"

PadShockPad g_padShockPads[kPadShockPadCount];

namespace {

constexpr char kLibraryName[] = "padshocklib.tfb";
// Converts the duration units of the direct rumble to seconds: 61440 becomes 0.5.
constexpr float kDirectDurationPerSecond = 122880.0f;
constexpr int32_t kStartPriority = 128;
// A slot with this priority or a higher one is never taken over by a new effect.
constexpr int32_t kMaxReplaceablePriority = 255;
constexpr int32_t kMotors = 2;

constexpr int32_t kLibrarySlots = 2;
// PADSHOCK_FindEffect finds effects only in a library that is registered here.
PadShockLibrary* s_librarySlots[kLibrarySlots];
PadShockLibrary* s_defaultLibrary;
// The file the default library was read from, owned here.
char* s_libraryFile;
// Disabling silences the motors only; effects keep advancing and can end meanwhile.
bool s_enabled = true;
// Grows in steps of 2 from 1, so handles are odd and cannot be 0, the value that means no effect.
int32_t s_nextHandle = 1;

void Warn(const char* what) {
    char line[256];
    snprintf(line, sizeof line, "WARNING: %s: %s; no force feedback effects\n", kLibraryName, what);
    HOST_DebugOutput(line);
}

// Copies the value out, since an offset in the file need not be aligned for T. There is no bounds
// check: the offset must lie in a part that PADSHOCK_LoadLibrary has checked.
template <class T>
T Read(const PadShockLibrary& library, uint32_t offset) {
    T value;
    memcpy(&value, library.bytes + offset, sizeof value);
    return value;
}

PadShockEffect EffectAt(const PadShockLibrary& library, uint32_t offset) {
    return Read<PadShockEffect>(library, offset);
}

// Marks the slot free and drops its handle, so whoever still holds the handle no longer finds
// anything.
void ClearSlot(PadShockSlot& slot) {
    slot.effectOffset = 0;
    slot.library = nullptr;
    slot.handle = 0;
    slot.time = slot.elapsed = 0.0f;
    slot.released = 0;
    slot.rate = 0.0f;
    slot.scale = 1.0f;
    slot.priority = 0;
    slot.active = 0;
    slot.playing = 0;
}

// Handles of ended or replaced effects give null, which is why the functions that take a handle
// quietly do nothing for them.
PadShockSlot* FindSlot(int32_t handle) {
    if (handle == 0) return nullptr;
    for (PadShockPad& pad : g_padShockPads)
        for (PadShockSlot& slot : pad.slots)
            if (slot.active && slot.handle == handle) return &slot;
    return nullptr;
}

bool EffectLoops(const PadShockSlot& slot) {
    return EffectAt(*slot.library, slot.effectOffset).loop == 1;
}

// time is the position in the effect and wraps at the loop end, while elapsed keeps growing. A
// released loop no longer wraps, so it runs past loopEnd towards its last point.
void Advance(PadShockSlot& slot, float step) {
    const float d = step * slot.rate;
    slot.elapsed += d;
    slot.time += d;
    if (!EffectLoops(slot) || slot.released) return;
    const PadShockEffect effect = EffectAt(*slot.library, slot.effectOffset);
    const float span = effect.loopEnd - effect.loopStart;
    // A loop of no length, or one too short to move the time, cannot be
    // stepped back through.
    if (!(span > 0.0f)) return;
    // One long step may cover several rounds. With a loop from 1 to 3, a time of 5.5 goes to 3.5
    // and then to 1.5.
    while (slot.time >= effect.loopEnd) {
        const float back = slot.time - span;
        // When the span is tiny beside the time, float rounding returns the same value, and
        // without this test the loop would not end.
        if (back == slot.time) break;
        slot.time = back;
    }
}

// The track's value at the slot's time; past the last point (or at a time
// that is no number) the effect is over and the slot is freed.
float TrackValue(PadShockSlot& slot, uint32_t at) {
    const PadShockLibrary& library = *slot.library;
    const PadShockTrack track = Read<PadShockTrack>(library, at);
    const uint32_t points = at + sizeof(PadShockTrack);
    auto point = [&](uint32_t i) { return Read<PadShockPoint>(library, points + i * sizeof(PadShockPoint)); };
    const float t = slot.time;
    // The empty track is tested first because pointCount - 1 would wrap around. The negated
    // comparison is also true for a time that is not a number.
    if (track.pointCount == 0 || !(t < point(track.pointCount - 1).time)) {
        ClearSlot(slot);
        return 0.0f;
    }
    // Before the first point the track holds the first point's value; a
    // time before the only point of a track is such a time.
    uint32_t r = 0;
    while (r + 1 < track.pointCount && t >= point(r + 1).time) ++r;
    const PadShockPoint pr = point(r);
    // Differs from pr unless the track has a single point, since the time is known to lie before
    // the last point.
    const PadShockPoint pp = r + 1 < track.pointCount ? point(r + 1) : pr;
    float v;
    switch (track.type) {
        case PADSHOCK_TRACK_LINEAR: {
            // The division is reached only with the time strictly between the two points, so the
            // divisor is above 0.
            const float fraction = t > pr.time ? (t - pr.time) / (pp.time - pr.time) : 0.0f;
            // Values 0.2 and 0.6 halfway give 0.4; a track scale of 2 and an offset of 0.1 make
            // that 0.9. The clamp comes before the slot's own scale, which can still lift the
            // result above 1.
            v = std::clamp((pr.value + fraction * (pp.value - pr.value)) * track.scale + track.offset, 0.0f, 1.0f);
            break;
        }
        case PADSHOCK_TRACK_STEP:
            // A step track holds its point's value until the next point and uses neither the
            // track's scale nor its offset.
            v = pr.value;
            break;
        default:
            // A track of another type adds nothing, but its last point still ends the effect.
            v = 0.0f;
            break;
    }
    return slot.scale * v;
}

struct Assignment {
    uint32_t track;  // the track's offset, or its number for the built-in tracks
    int32_t motor;
};

// Which motors the tracks drive: each track first takes a free motor whose
// kind accepts its type, then any motor still free; tracks of type 0 drive
// none. forEach(fn) calls fn(track, type) for every track in order until fn
// returns false.
template <class ForEach>
int32_t AssignTracks(ForEach forEach, int32_t motorCount, int32_t rumbleKind, Assignment* out) {
    // Both the taken flags and the caller's array have kMotors entries, so more motors must not be
    // used.
    motorCount = std::min(motorCount, kMotors);
    int32_t count = 0;
    bool taken[kMotors] = {};
    // Kind 2 takes both track types and kind 1 only step tracks. For other kinds, such as the 4 of
    // a joystick with an effect, the first pass assigns nothing and the second hands out motors in
    // track order.
    auto accepts = [rumbleKind](uint32_t type) {
        if (rumbleKind == 2) return type == PADSHOCK_TRACK_LINEAR || type == PADSHOCK_TRACK_STEP;
        if (rumbleKind == 1) return type == PADSHOCK_TRACK_STEP;
        return false;
    };
    auto assigned = [&](uint32_t track) {
        for (int32_t i = 0; i < count; ++i)
            if (out[i].track == track) return true;
        return false;
    };
    // Takes the lowest free motor. The passes check for a free one beforehand.
    auto take = [&](uint32_t track) {
        for (int32_t m = 0; m < motorCount; ++m) {
            if (taken[m]) continue;
            taken[m] = true;
            out[count++] = Assignment{track, m};
            return;
        }
    };
    forEach([&](uint32_t track, uint32_t type) {
        if (count == motorCount) return false;
        if (type != 0 && accepts(type)) take(track);
        return true;
    });
    // With kind 1, two motors and a linear track before a step track, the first pass gives motor 0
    // to the step track and this one gives motor 1 to the linear track.
    forEach([&](uint32_t track, uint32_t type) {
        if (count == motorCount) return false;
        if (type != 0 && !assigned(track)) take(track);
        return true;
    });
    return count;
}

void UpdatePad(PadShockPad& pad, float step) {
    // Time moves before the device is looked at, so effects advance even on a pad without one.
    for (PadShockSlot& slot : pad.slots)
        if (slot.active && slot.playing) Advance(slot, step);
    InputDevice* device = pad.device;
    if (!device) return;
    const int32_t motorCount = device->GetMotorCount();
    const int32_t rumbleKind = device->GetRumbleKind();
    // Effects and direct rumble add up here; the sum is limited only when it is sent.
    float levels[kMotors] = {};
    for (PadShockSlot& slot : pad.slots) {
        if (!slot.active || !slot.playing) continue;
        const PadShockLibrary& library = *slot.library;
        const uint32_t trackCount = EffectAt(library, slot.effectOffset).trackCount;
        auto tracks = [&](auto fn) {
            // Tracks vary in length, so the next one is found by stepping over the header and
            // points of the one before. The offset also serves as the track's identity in the
            // assignment.
            uint32_t at = slot.effectOffset + sizeof(PadShockEffect);
            for (uint32_t t = 0; t < trackCount; ++t) {
                const PadShockTrack track = Read<PadShockTrack>(library, at);
                if (!fn(at, track.type)) return;
                at += sizeof(PadShockTrack) + track.pointCount * sizeof(PadShockPoint);
            }
        };
        Assignment assignments[kMotors];
        const int32_t count = AssignTracks(tracks, motorCount, rumbleKind, assignments);
        // TrackValue may free the slot, which sets its library to null, so the remaining tracks
        // must not be read after that.
        for (int32_t i = 0; i < count && slot.active; ++i) levels[assignments[i].motor] += TrackValue(slot, assignments[i].track);
    }

    // The direct rumble's built-in tracks: 0 of type 2, 1 of type 1.
    auto directTracks = [](auto fn) {
        if (fn(0u, PADSHOCK_TRACK_STEP)) fn(1u, PADSHOCK_TRACK_LINEAR);
    };
    Assignment direct[kMotors];
    const int32_t directCount = AssignTracks(directTracks, motorCount, rumbleKind, direct);
    auto motorOfDirect = [&](uint32_t track) {
        for (int32_t i = 0; i < directCount; ++i)
            if (direct[i].track == track) return direct[i].motor;
        // No motor was left for the track, and its level is then skipped below. With a single
        // motor this happens to track 1.
        return -1;
    };
    const int32_t directMotor[2] = {motorOfDirect(0), motorOfDirect(1)};
    // The timer runs down before the level is added, so the update in which it expires is already
    // silent. A timer that starts at 0 or below is not counted, and its level holds until it is
    // set again.
    if (pad.directTimer1 > 0.0f) {
        pad.directTimer1 -= step;
        if (pad.directTimer1 <= 0.0f) pad.directTimer1 = pad.directLevel1 = 0.0f;
    }
    if (directMotor[0] >= 0) levels[directMotor[0]] += pad.directLevel1;
    if (pad.directTimer2 > 0.0f) {
        pad.directTimer2 -= step;
        if (pad.directTimer2 <= 0.0f) pad.directTimer2 = pad.directLevel2 = 0.0f;
    }
    if (directMotor[1] >= 0) levels[directMotor[1]] += pad.directLevel2;

    // The levels come from the file's values and level code's scales: the
    // motors take 0 to 1, and a level that is no number is none.
    for (int32_t m = 0; m < std::min(motorCount, kMotors); ++m) {
        const float level = levels[m] > 0.0f ? std::min(levels[m], 1.0f) : 0.0f;
        // While disabled, 0 is sent instead of nothing, because the device would otherwise keep
        // its last level.
        device->SetMotor(m, s_enabled ? level : 0.0f);
    }
    device->ApplyMotors();
}

}  // namespace

// Returns null with a warning for the first structural error. The bytes are not copied, so they
// must outlive the library. The order of the directory is not checked, though PADSHOCK_FindEffect
// needs it sorted by name.
PadShockLibrary* PADSHOCK_LoadLibrary(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < sizeof(PadShockHeader)) {
        Warn("the file is shorter than its header");
        return nullptr;
    }
    // A temporary library lets the checks use Read before the real one exists.
    PadShockLibrary probe{bytes, size, 0};
    const PadShockHeader header = Read<PadShockHeader>(probe, 0);
    // Computed in 64 bits: a huge effect count would wrap in 32 bits and pass the size test.
    const uint64_t directoryEnd = sizeof(PadShockHeader) + uint64_t(header.effectCount) * sizeof(PadShockDirectoryEntry);
    if (directoryEnd > size) {
        Warn("the directory runs past the end of the file");
        return nullptr;
    }
    for (uint32_t e = 0; e < header.effectCount; ++e) {
        const uint32_t offset =
            Read<PadShockDirectoryEntry>(probe, sizeof(PadShockHeader) + e * sizeof(PadShockDirectoryEntry)).effectOffset;
        // No effect may start inside the header, which leaves offset 0 free to mean that none was
        // found.
        if (offset < sizeof(PadShockHeader) || uint64_t(offset) + sizeof(PadShockEffect) > size) {
            Warn("an effect lies outside the file");
            return nullptr;
        }
        const PadShockEffect effect = Read<PadShockEffect>(probe, offset);
        // The name is later compared with strcasecmp, which would read past the field without a
        // terminator.
        if (!memchr(effect.name, 0, sizeof effect.name)) {
            Warn("an effect name is not terminated");
            return nullptr;
        }
        uint64_t at = uint64_t(offset) + sizeof(PadShockEffect);
        for (uint32_t t = 0; t < effect.trackCount; ++t) {
            if (at + sizeof(PadShockTrack) > size) {
                Warn("a track lies outside the file");
                return nullptr;
            }
            // The test above keeps the offset within size, so the cast to 32 bits loses nothing.
            const PadShockTrack track = Read<PadShockTrack>(probe, uint32_t(at));
            at += sizeof(PadShockTrack) + uint64_t(track.pointCount) * sizeof(PadShockPoint);
            if (at > size) {
                Warn("a track's points lie outside the file");
                return nullptr;
            }
        }
    }
    return new PadShockLibrary{bytes, size, header.effectCount};
}

// Frees only the small descriptor; the file bytes stay with their owner.
void PADSHOCK_FreeLibrary(PadShockLibrary* library) {
    delete library;
}

// Replaces the registered library without freeing the earlier one. A null pointer leaves no
// library, and effects are then not found.
void PADSHOCK_UseLibrary(PadShockLibrary* library) {
    for (PadShockLibrary*& slot : s_librarySlots) slot = library;
    s_defaultLibrary = library;
}

void PADSHOCK_Init() {
    for (PadShockLibrary*& slot : s_librarySlots) slot = nullptr;
    // The motors are silenced before PADSHOCK_Shutdown, which forgets the device pointers needed
    // for it.
    for (PadShockPad& pad : g_padShockPads) {
        if (!pad.device) continue;
        pad.device->SetMotor(0, 0.0f);
        pad.device->SetMotor(1, 0.0f);
        pad.device->ApplyMotors();
    }
    if (InputDevice* manager = INPUT_GetManager()) {
        manager->SetMotor(0, 0.0f);
        manager->SetMotor(1, 0.0f);
        manager->ApplyMotors();
    }
    // Frees what an earlier call loaded, so initialising again does not leak the file.
    PADSHOCK_Shutdown();
    char path[kFileDataPrefixSize + sizeof kLibraryName];
    snprintf(path, sizeof path, "%s%s", FILE_GetDataPrefix(), kLibraryName);
    FileSystem* fileSystem = FILE_GetFileSystem();
    if (!fileSystem) return;
    const uint32_t size = fileSystem->Size(path);
    char* file = FILE_ReadWholeFile(path, nullptr, fileSystem);
    if (!file) {
        Warn("the file cannot be read");
        return;
    }
    PadShockLibrary* library = PADSHOCK_LoadLibrary(reinterpret_cast<const uint8_t*>(file), size);
    if (!library) {
        // A refused library has kept no hold on the bytes, so they can go at once.
        MEM_Free(file);
        return;
    }
    // Ownership passes to this module; a value here tells PADSHOCK_Shutdown that there is a file
    // and a library to free.
    s_libraryFile = file;
    PADSHOCK_UseLibrary(library);
}

// The device goes with the input manager that the shutdown of the pads
// deletes; the next update sets it again.
void PADSHOCK_Shutdown() {
    for (PadShockPad& pad : g_padShockPads) {
        // Slots point into the library, so they are cleared before it is freed.
        for (PadShockSlot& slot : pad.slots) ClearSlot(slot);
        pad.device = nullptr;
    }
    if (s_libraryFile) {
        PADSHOCK_FreeLibrary(s_defaultLibrary);
        MEM_Free(s_libraryFile);
        s_libraryFile = nullptr;
    }
    PADSHOCK_UseLibrary(nullptr);
}

// Returns the effect's offset in the file, or 0 if there is none. A null library means the default
// one.
uint32_t PADSHOCK_FindEffect(const PadShockLibrary* library, const char* name) {
    if (!library) library = s_defaultLibrary;
    if (!library || !name) return 0;
    for (const PadShockLibrary* slot : s_librarySlots) {
        if (slot != library) continue;
        uint32_t low = 0;
        uint32_t high = library->effectCount;
        // Binary search over the directory, which must be sorted by effect name without regard to
        // case.
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            const uint32_t offset =
                Read<PadShockDirectoryEntry>(*library, sizeof(PadShockHeader) + mid * sizeof(PadShockDirectoryEntry))
                    .effectOffset;
            const int order = strcasecmp(name, EffectAt(*library, offset).name);
            if (order == 0) return offset;
            if (order < 0)
                high = mid;
            else
                low = mid + 1;
        }
    }
    return 0;
}

bool PADSHOCK_IsEffectLooping(const char* name, const PadShockLibrary* library) {
    if (!library) library = s_defaultLibrary;
    const uint32_t offset = PADSHOCK_FindEffect(library, name);
    // With no library the offset is 0, and the test ends before the null pointer is used.
    return offset != 0 && EffectAt(*library, offset).loop == 1;
}

// Reserves a slot but leaves it silent until PADSHOCK_Start. Returns 0 for a bad pad number, an
// unknown effect, or when no slot can be had.
int32_t PADSHOCK_Create(int32_t pad, const char* name, const PadShockLibrary* library) {
    if (pad < 0 || pad >= kPadShockPadCount) return 0;
    if (!library) library = s_defaultLibrary;
    const uint32_t offset = PADSHOCK_FindEffect(library, name);
    if (offset == 0) return 0;
    PadShockSlot* chosen = nullptr;
    for (PadShockSlot& slot : g_padShockPads[pad].slots) {
        if (slot.active) continue;
        chosen = &slot;
        break;
    }
    if (!chosen) {
        // With every slot in use, the one of lowest priority gives way; the strict comparison
        // picks the first among equals.
        for (PadShockSlot& slot : g_padShockPads[pad].slots)
            if (slot.priority < kMaxReplaceablePriority && (!chosen || slot.priority < chosen->priority)) chosen = &slot;
        if (!chosen) return 0;
        // The replaced effect's handle stops being valid here, without notice to its holder.
        ClearSlot(*chosen);
    }
    chosen->effectOffset = offset;
    chosen->library = library;
    chosen->handle = s_nextHandle;
    s_nextHandle += 2;
    chosen->time = chosen->elapsed = 0.0f;
    chosen->rate = 1.0f;
    chosen->scale = 1.0f;
    chosen->priority = kStartPriority;
    chosen->released = 0;
    chosen->playing = 0;
    chosen->active = 1;
    return chosen->handle;
}

void PADSHOCK_Start(int32_t handle) {
    if (PadShockSlot* slot = FindSlot(handle)) slot->playing = 1;
}

void PADSHOCK_Stop(int32_t handle, bool release) {
    PadShockSlot* slot = FindSlot(handle);
    if (!slot) return;
    // Without release the effect ends at once. With it, a loop plays on to its end, and an effect
    // that does not loop is left alone because it ends by itself.
    if (!release) {
        ClearSlot(*slot);
        return;
    }
    if (EffectLoops(*slot)) slot->released = 1;
}

void PADSHOCK_SetRate(int32_t handle, float rate) {
    if (PadShockSlot* slot = FindSlot(handle)) slot->rate = rate;
}

void PADSHOCK_SetScale(int32_t handle, float scale) {
    if (PadShockSlot* slot = FindSlot(handle)) slot->scale = scale;
}

// True for as long as the slot is held, so also for an effect that is paused or not yet started.
bool PADSHOCK_IsPlaying(int32_t handle) {
    return FindSlot(handle) != nullptr;
}

bool PADSHOCK_IsLooping(int32_t handle) {
    const PadShockSlot* slot = FindSlot(handle);
    return slot && EffectLoops(*slot);
}

void PADSHOCK_StopAll(bool release) {
    for (PadShockPad& pad : g_padShockPads)
        for (PadShockSlot& slot : pad.slots)
            if (slot.active) PADSHOCK_Stop(slot.handle, release);
}

void PADSHOCK_PauseAll() {
    for (PadShockPad& pad : g_padShockPads)
        for (PadShockSlot& slot : pad.slots)
            if (slot.active) slot.playing = 0;
}

// Starts every held effect, including one that was created but never started.
void PADSHOCK_ResumeAll() {
    for (PadShockPad& pad : g_padShockPads)
        for (PadShockSlot& slot : pad.slots)
            if (slot.active) slot.playing = 1;
}

void PADSHOCK_Enable() {
    s_enabled = true;
}

void PADSHOCK_Disable() {
    s_enabled = false;
}

bool PADSHOCK_IsEnabled() {
    return s_enabled;
}

void PADSHOCK_SetDirectMotor1(int32_t on, int32_t duration1) {
    PadShockPad& pad = g_padShockPads[0];
    // Any nonzero value means full strength; this motor has no levels between.
    pad.directLevel1 = on ? 1.0f : 0.0f;
    pad.directTimer1 = float(duration1) / kDirectDurationPerSecond;
}

void PADSHOCK_SetDirectMotor2(int32_t level2, int32_t duration2) {
    PadShockPad& pad = g_padShockPads[0];
    pad.directTimer2 = float(duration2) / kDirectDurationPerSecond;
    // Maps 0 to 255 onto 0 to 1, so 51 gives 0.2.
    pad.directLevel2 = float(level2) / 255.0f;
}

void PADSHOCK_SetDirectRumble(int32_t on, int32_t duration1, int32_t level2, int32_t duration2) {
    PADSHOCK_SetDirectMotor1(on, duration1);
    PADSHOCK_SetDirectMotor2(level2, duration2);
}

// The levels go silent with the timers: a level whose timer is 0 is never
// cleared, so it would otherwise play on through the menu.
void PADSHOCK_Suspend() {
    for (PadShockPad& pad : g_padShockPads) {
        // Each call overwrites the saved values, so it must be paired with PADSHOCK_Resume: a
        // second call in a row would save zeros. Effects in slots are not touched;
        // PADSHOCK_PauseAll is for those.
        pad.savedTimer1 = pad.directTimer1;
        pad.savedTimer2 = pad.directTimer2;
        pad.savedLevel1 = pad.directLevel1;
        pad.savedLevel2 = pad.directLevel2;
        pad.directTimer1 = pad.directTimer2 = 0.0f;
        pad.directLevel1 = pad.directLevel2 = 0.0f;
    }
}

void PADSHOCK_Resume() {
    for (PadShockPad& pad : g_padShockPads) {
        pad.directTimer1 = pad.savedTimer1;
        pad.directTimer2 = pad.savedTimer2;
        pad.directLevel1 = pad.savedLevel1;
        pad.directLevel2 = pad.savedLevel2;
    }
}

void PADSHOCK_Update(float step) {
    // Only the first pad has a device: the input manager.
    InputDevice* manager = INPUT_GetManager();
    PadShockPad& pad = g_padShockPads[0];
    // Without a valid manager nothing advances, neither effects nor direct timers.
    if (!manager || !manager->IsValid()) return;
    // Set on each update, since PADSHOCK_Shutdown clears it.
    pad.device = manager;
    UpdatePad(pad, step);
}
