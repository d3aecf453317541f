/*
 * Plays the sounds and pad effects that belong to an instance, from its definitions. Allocation
 * takes a table row and one run of pool entries per list; a frame update then walks each entry
 * through its states, and start and stop calls only change those states. An entry borrows a record
 * from a shared pool while it has something to play; the record holds the handle, the current
 * volume and pitch, and their ramps. Allocation must come before updates, and freeing gives the
 * entries and records back.
 */
#include "audio/effects/instance_sounds.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio_warning.h"
#include "audio/effects/sound_data_format.h"
#include "audio/playing_sounds.h"
#include "audio/sound_ids.h"
#include "audio/sound_random.h"
#include "core/loop/main_loop.h"
#include "core/util/random.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/force_feedback.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// The records keep what the entries need beyond the stored fields: the id
// they play (so a looping sound that lost its channel is played again) and
// the frames of the volume ramp (the denominator of its remainder).
struct Record : InstanceSoundRecord {
    uint32_t soundId;
    int16_t volumeFrames;
};

// Entries are handed out in consecutive runs, and the table rows keep plain pointers into this
// array. A run therefore stays where it is until its row is freed.
SoundInstance s_pool[kSoundInstancePool];
int32_t s_searchFrom;
InstanceSoundData s_table[kInstanceSoundDataCount];
int32_t s_nextData;
// Shared by the entries of all instances. When every record is taken, an entry that wants to start
// keeps its state and tries again at its next update.
Record s_records[kInstanceSoundRecords];
uint32_t s_entrySeed = 1;

uint8_t StateOf(const SoundInstance& e) {
    return e.state & kSoundEntryStateMask;
}

void SetState(SoundInstance& e, uint8_t state) {
    // Replaces only the state bits, so the in-use and randomise flags in the same byte survive a
    // change of state.
    e.state = uint8_t((e.state & ~kSoundEntryStateMask) | state);
}

bool GameRuns() {
    return g_gameTracker.playState != PLAYSTATE_PAUSED;
}

// Asked only before a waiting triggered entry starts. While sound is off that entry's countdown
// stands still too, but one already playing goes on.
bool InstanceSoundsEnabled() {
    return !g_mainLoop.soundOff;
}

// count consecutive free entries, searching on from the last run and
// wrapping; more than two wraps end the program.
SoundInstance* AllocInstances(int32_t count) {
    if (count <= 0) return nullptr;
    int32_t at = s_searchFrom, wraps = 0;
    for (;;) {
        // A run may not cross the end of the pool, so the search goes back to 0 when too few
        // entries remain. This also covers a search start equal to the pool size, which is left
        // behind by a run that ended exactly there.
        if (at + count > kSoundInstancePool) {
            at = 0;
            if (++wraps > 2)
                PC_FatalError("AllocInstances():Could not find %d consecutive unused SoundInstances!!!\n", count);
        }
        int32_t run = 0;
        while (run < count && !(s_pool[at + run].state & kSoundEntryInUse)) ++run;
        if (run == count) break;
        // The entry at + run is in use, so no run of this length can start at or before it. The
        // search goes on just behind it.
        at += run + 1;
    }
    for (int32_t k = 0; k < count; ++k) s_pool[at + k] = SoundInstance{kNoSoundRecord, kSoundEntryInUse | SOUNDENTRY_IDLE, 0};
    s_searchFrom = at + count;
    return &s_pool[at];
}

// Takes the first free record and clears it, so no handle, ramp or value of its last user carries
// over. Returns kNoSoundRecord when none is free, which callers must check before indexing.
uint8_t TakeRecord() {
    for (int32_t r = 0; r < kInstanceSoundRecords; ++r) {
        if (s_records[r].inUse) continue;
        s_records[r] = Record{};
        s_records[r].inUse = 1;
        return uint8_t(r);
    }
    return kNoSoundRecord;
}

Record* RecordOf(const SoundInstance& e) {
    return e.record == kNoSoundRecord ? nullptr : &s_records[e.record];
}

void ReleaseRecord(SoundInstance& e) {
    if (Record* r = RecordOf(e)) r->inUse = 0;
    e.record = kNoSoundRecord;
}

// base + spread − (r mod 2·spread), not below 0.
uint16_t RandomFrames(uint16_t base, uint16_t spread) {
    if (!spread) return base;
    // For a draw of 0 or more the result runs from base − spread + 1 to base + spread. Base 10 and
    // spread 3 give 8 to 13; base 2 and spread 5 would reach −2, which is held at 0.
    const int32_t frames = int32_t(base) + spread - RAND_Next() % (2 * int32_t(spread));
    return uint16_t(frames < 0 ? 0 : frames > 0xFFFF ? 0xFFFF : frames);
}

// One of the ids at random; 0 for a definition without ids.
uint32_t PickId(const uint32_t* ids, uint32_t count) {
    return count ? ids[uint32_t(SOUND_EntryRandom()) % count] : 0;
}

// Packs the range into w, the form in which the play calls and the listener transform receive a
// position here.
Vector Placed(const Vector& position, int32_t range) {
    return Vector(position.x, position.y, position.z, float(range));
}

int32_t UpdateSound(const Record& r, const Vector& position, int32_t range) {
    return SOUND_UpdateInstance(SoundUpdateRequest{position, r.handle, r.pitch, r.volume, range});
}

// One frame of both ramps. The whole part of the volume change is added each frame, and the
// remainder is gathered until it makes one more unit, so the integer volume lands exactly on its
// target. From 100 by −10 in 4 frames, the step is −2 and the remainder 2: 98, 95, 93, 90.
void AdvanceRamps(Record& r) {
    if (r.volumeStepsLeft > 0) {
        r.volume = int16_t(r.volume + r.volumeStep);
        r.accumulator = int16_t(r.accumulator + r.remainder);
        if (r.accumulator >= r.volumeFrames) {
            r.accumulator = int16_t(r.accumulator - r.volumeFrames);
            r.volume = int16_t(r.volume + r.sign);
        }
        --r.volumeStepsLeft;
    }
    if (r.pitchStepsLeft > 0) {
        r.pitch += r.pitchStep;
        --r.pitchStepsLeft;
    }
}

// The sound stopped, its record freed; a sound that does not loop leaves the
// entry idle.
void EndLoopSound(SoundInstance& e, Record& r) {
    if (r.handle) SOUND_Stop(r.handle);
    const bool looped = SOUND_IsIdLooped(r.soundId);
    ReleaseRecord(e);
    // A looping sound leaves its entry armed without a record, so the next update starts it afresh
    // with newly drawn values. This is also how a loop that could not start is tried again.
    if (!looped) SetState(e, SOUNDENTRY_IDLE);
}

// An armed entry without a record is one that has yet to start, and one with a record is playing.
// The start and the first position update thus fall in different calls.
void UpdateLoopEntry(SoundInstance& e, const LoopSoundDef& d, const Vector& position) {
    if (StateOf(e) != SOUNDENTRY_ARMED) return;
    Record* r = RecordOf(e);
    if (!r) {
        const uint8_t index = TakeRecord();
        if (index == kNoSoundRecord) return;
        e.record = index;
        r = &s_records[index];
        r->volume = int16_t(SOUND_RandomVolume(d.volume, d.volumeSpread));
        r->pitch = SOUND_RandomPitch(d.pitchBase, d.pitchSpread);
        const float delay = SOUND_RandomNonNegative(d.delayBase, d.delaySpread);
        r->soundId = PickId(d.ids.Get(), d.idCount);
        r->handle = SOUND_PlayAt(Placed(position, d.range), int32_t(r->soundId), r->pitch, r->volume, d.range, delay);
        if (!r->handle) EndLoopSound(e, *r);
        return;
    }
    // Ramps stand still during a pause, but the position, pitch and volume are still passed on,
    // and a sound that has ended is still noticed.
    if (GameRuns()) AdvanceRamps(*r);
    if (!UpdateSound(*r, Placed(position, d.range), d.range)) EndLoopSound(e, *r);
}

// With the randomise-once flag, values are drawn only while the entry's randomise bit is set, that
// is after arming or after taking a new record. Otherwise each call draws again.
void Randomise(SoundInstance& e, Record& r, const TriggeredSoundDef& d) {
    if ((d.flags & kTriggeredRandomiseOnce) && !(e.state & kSoundEntryRandomise)) return;
    r.volume = int16_t(SOUND_RandomVolume(d.volume, d.volumeSpread));
    r.pitch = SOUND_RandomPitch(d.pitchBase, d.pitchSpread);
    e.state &= uint8_t(~kSoundEntryRandomise);
}

// A triggered entry that randomises only once keeps its record, and with it
// the values drawn, until it is stopped.
void StopTriggered(SoundInstance& e, const TriggeredSoundDef& d, uint8_t state) {
    if (Record* r = RecordOf(e)) {
        if (r->handle) SOUND_Stop(r->handle);
        // The kept record must not hold on to a stopped handle, since the entry may wait a long
        // time before it plays again.
        r->handle = 0;
        if (!(d.flags & kTriggeredRandomiseOnce)) ReleaseRecord(e);
    }
    SetState(e, state);
}

void StartTriggered(SoundInstance& e, const TriggeredSoundDef& d, const Vector& position) {
    Record* r = RecordOf(e);
    if (!r) {
        const uint8_t index = TakeRecord();
        if (index == kNoSoundRecord) return;
        e.record = index;
        r = &s_records[index];
        // A fresh record has volume and pitch 0, so the bit is set to force a draw even for an
        // entry that randomises only once.
        e.state |= kSoundEntryRandomise;
    }
    Randomise(e, *r, d);
    // The id is picked anew at each start, even when volume and pitch are kept from an earlier
    // one.
    r->soundId = PickId(d.ids.Get(), d.idCount);
    r->handle = SOUND_PlayAtNow(Placed(position, d.range), int32_t(r->soundId), r->pitch, r->volume, d.range);
    if (!r->handle) {
        // The timer is still 0 here, so the waiting entry tries to start again at the next update
        // that allows it.
        StopTriggered(e, d, SOUNDENTRY_WAITING);
        return;
    }
    SetState(e, SOUNDENTRY_PLAYING);
    e.timer = RandomFrames(d.repeatDelay, d.repeatSpread);
}

void UpdateTriggeredEntry(SoundInstance& e, const TriggeredSoundDef& d, const Vector& position, int32_t active,
                          const Instance* instance) {
    const uint32_t flags = instance ? instance->flags : 0;
    // These two tests freeze the entry as it is: its timer holds, and a sound already playing is
    // neither stopped nor moved. Without an instance the flags count as clear.
    if ((d.flags & kTriggeredWhileFlagClear) && (flags & 0x2)) return;
    if ((d.flags & kTriggeredWhileFlagSet) && !(flags & 0x2)) return;
    // Unlike the tests above, losing this permission stops a playing sound and sends the entry
    // back to waiting, with the rest of its timer kept.
    const bool allowed = !((d.flags & kTriggeredSilentWhileHidden) && (flags & INSTANCE_FLAG_HIDDEN)) &&
                         !((d.flags & kTriggeredOnlyWhileActive) && !active);
    switch (StateOf(e)) {
        case SOUNDENTRY_ARMED:
            // Arming only draws the delay; counting begins at the next update. A delay of 3 starts
            // the sound on the third waiting update, and a delay of 0 on the first.
            e.timer = RandomFrames(d.startDelay, d.startSpread);
            SetState(e, SOUNDENTRY_WAITING);
            break;
        case SOUNDENTRY_WAITING:
        case SOUNDENTRY_STOPPED_WAITING:
            if (!allowed || !InstanceSoundsEnabled()) return;
            // A pause halts the countdown, but an entry whose timer is already 0 can still start
            // during it.
            if (GameRuns() && e.timer > 0) --e.timer;
            if (e.timer == 0) StartTriggered(e, d, position);
            break;
        case SOUNDENTRY_PLAYING: {
            Record* r = RecordOf(e);
            if (!r || !allowed) {
                StopTriggered(e, d, SOUNDENTRY_WAITING);
                return;
            }
            if (GameRuns() && e.timer > 0) --e.timer;
            if (e.timer == 0) {
                // With a stop delay or spread the sound falls silent for that time and then starts
                // again with a new id. With neither, it plays on and only its volume and pitch are
                // drawn again.
                if (d.stopDelay || d.stopSpread) {
                    StopTriggered(e, d, SOUNDENTRY_STOPPED_WAITING);
                    e.timer = RandomFrames(d.stopDelay, d.stopSpread);
                    return;
                }
                Randomise(e, *r, d);
                e.timer = RandomFrames(d.repeatDelay, d.repeatSpread);
            }
            if (GameRuns()) AdvanceRamps(*r);
            // The timer is not reset when the sound ends by itself, so the repeat delay counts
            // from start to start. With a delay of 60 and a sound that ends after 20 updates, 40
            // more pass before the next start.
            if (!UpdateSound(*r, Placed(position, d.range), d.range)) StopTriggered(e, d, SOUNDENTRY_WAITING);
            break;
        }
        default:
            break;
    }
}

// The effect name as a string, whether or not the field ends with 0.
void NameOf(const PadshockDef& d, char (&name)[kPadshockNameSize + 1]) {
    memcpy(name, d.name, kPadshockNameSize);
    name[kPadshockNameSize] = 0;
}

void EndPadshock(SoundInstance& e, Record& r, const char* name) {
    if (r.handle) PADSHOCK_Stop(r.handle, false);
    ReleaseRecord(e);
    // As with sounds, a looping effect stays armed and is created again at a later update, while
    // any other goes idle until it is armed anew.
    if (!PADSHOCK_IsEffectLooping(name, nullptr)) SetState(e, SOUNDENTRY_IDLE);
}

void UpdatePadshockEntry(SoundInstance& e, const PadshockDef& d, const Vector& position) {
    if (StateOf(e) != SOUNDENTRY_ARMED) return;
    char name[kPadshockNameSize + 1];
    NameOf(d, name);
    const Vector placed = Placed(position, d.range);
    const float attenuation = SOUND_ToListenerSpace(&placed, float(d.range)).w;
    // The effect's strength falls in a straight line with distance: an attenuation of 0.25 leaves
    // 0.75 of the volume, and from 1 on it is 0.
    const float nearness = attenuation < 1.0f ? 1.0f - attenuation : 0.0f;
    Record* r = RecordOf(e);
    if (!r) {
        // Only the start is refused out of range. An effect already running is kept with a scale
        // of 0, so it swells again when the listener comes back.
        if (attenuation > 1.0f) return;
        const uint8_t index = TakeRecord();
        if (index == kNoSoundRecord) return;
        e.record = index;
        r = &s_records[index];
        r->volume = int16_t(SOUND_RandomVolume(d.volume, d.volumeSpread));
        r->pitch = SOUND_RandomPitch(d.pitchBase, d.pitchSpread);
        r->handle = PADSHOCK_Create(0, name, nullptr);
        if (!r->handle) {
            EndPadshock(e, *r, name);
            return;
        }
        // Rate and scale are set before the start, so the effect does not begin with values other
        // than its own.
        PADSHOCK_SetRate(r->handle, r->pitch);
        PADSHOCK_SetScale(r->handle, nearness * float(r->volume) / 127.0f);
        PADSHOCK_Start(r->handle);
        return;
    }
    if (!PADSHOCK_IsPlaying(r->handle)) {
        EndPadshock(e, *r, name);
        return;
    }
    if (GameRuns()) AdvanceRamps(*r);
    PADSHOCK_SetRate(r->handle, r->pitch);
    PADSHOCK_SetScale(r->handle, nearness * float(r->volume) / 127.0f);
}

// The common bounds check for indices from outside: a null row, a negative index or one past the
// list's count gives null, which the callers take as nothing to do.
SoundInstance* Entry(InstanceSoundData* data, SoundList list, int32_t n) {
    if (!data || n < 0 || n >= data->counts[list]) return nullptr;
    return &data->entries[list][n];
}

void Arm(InstanceSoundData* data, SoundList list, int32_t n) {
    SoundInstance* e = Entry(data, list, n);
    // Only an idle entry can be armed, so repeated start calls do not restart a sound that is
    // waiting or playing.
    if (!e || StateOf(*e) != SOUNDENTRY_IDLE) return;
    SetState(*e, SOUNDENTRY_ARMED);
    e->state |= kSoundEntryRandomise;
}

// Ends the entry whatever its state and leaves it idle, looping or not. The record goes back even
// for an entry that randomises once, so its next start draws new values.
void StopEntry(SoundInstance& e, SoundList list) {
    if (Record* r = RecordOf(e)) {
        if (list == SOUNDLIST_PADSHOCK)
            PADSHOCK_Stop(r->handle, false);
        else
            SOUND_Stop(r->handle);
    }
    ReleaseRecord(e);
    SetState(e, SOUNDENTRY_IDLE);
}

void Disarm(InstanceSoundData* data, SoundList list, int32_t n) {
    if (SoundInstance* e = Entry(data, list, n)) StopEntry(*e, list);
}

// Level code's rows: list A below 0x10000, list B from 0x10000.
SoundInstance* RowEntry(InstanceSoundData* data, int32_t row, SoundList* list) {
    *list = row < 0x10000 ? SOUNDLIST_LOOP : SOUNDLIST_TRIGGERED;
    // The upper half must be exactly 1: 0x10002 is triggered entry 2, and 0x20000 is no entry.
    // Negative rows pass this test as list A and are turned down by the bounds check.
    if (row >= 0x10000 && (row >> 16) != 1) return nullptr;
    return Entry(data, *list, row & (row < 0x10000 ? ~0 : 0xFFFF));
}

// The record of an entry that plays: any armed entry of lists A and C with
// one, a list B entry while it plays.
Record* PlayingRecord(SoundInstance* e, SoundList list) {
    if (!e) return nullptr;
    const uint8_t state = StateOf(*e);
    if (state != (list == SOUNDLIST_TRIGGERED ? SOUNDENTRY_PLAYING : SOUNDENTRY_ARMED)) return nullptr;
    return RecordOf(*e);
}

// The pitch is a change in hundredths, added to the current value: 150 over 30 frames adds 0.05 a
// frame, 1.5 in all. Zero frames apply it at once, and a negative count is taken by its size. A
// new ramp replaces what was left of the old one.
void RampPitch(Record* r, int32_t pitch, int32_t frames, const char* service) {
    if (!r) {
        AUDIO_Warn("%s on sound that isn't playing.", service);
        return;
    }
    const float change = float(pitch) / 100.0f;
    if (frames == 0) {
        r->pitch += change;
        r->pitchStepsLeft = 0;
        return;
    }
    r->pitchStepsLeft = std::abs(frames);
    r->pitchStep = change / float(r->pitchStepsLeft);
}

void RampVolume(Record* r, int32_t volume, int32_t frames, const char* service) {
    if (!r) {
        AUDIO_Warn("%s on sound that isn't playing.", service);
        return;
    }
    int32_t target = int32_t(r->volume) + volume;
    // The target is limited rather than each step, so the ramp ends at the limit in its full time.
    // From 120, a change of 20 becomes 8; over 3 frames it gives 122, 125, 128.
    target = target < 0 ? 0 : target > 128 ? 128 : target;
    const int32_t change = target - r->volume;
    if (frames == 0) {
        r->volume = int16_t(target);
        r->volumeStepsLeft = 0;
        return;
    }
    const int32_t n = std::abs(frames) > 0x7FFF ? 0x7FFF : std::abs(frames);
    r->volumeFrames = int16_t(n);
    r->volumeStepsLeft = int16_t(n);
    // Division rounds toward zero, so the step carries the sign of the change. The remainder is
    // stored as a size, and the sign is applied when it adds its extra unit.
    r->volumeStep = int16_t(change / n);
    r->sign = int16_t(change < 0 ? -1 : 1);
    r->remainder = int16_t(std::abs(change) % n);
    r->accumulator = 0;
}

}  // namespace

// Returns null when there is nothing to play, so callers must accept an instance without a row.
// The definitions are kept by pointer, not copied, and have to stay in place until the row is
// freed. Negative counts are taken as 0.
InstanceSoundData* SOUND_AllocInstanceData(const InstanceSoundDefs* defs) {
    if (!defs) return nullptr;
    const int32_t counts[SOUNDLIST_COUNT] = {defs->loopCount > 0 ? defs->loopCount : 0,
                                             defs->triggeredCount > 0 ? defs->triggeredCount : 0,
                                             defs->padshockCount > 0 ? defs->padshockCount : 0};
    if (!counts[0] && !counts[1] && !counts[2]) return nullptr;
    int32_t index = s_nextData;
    // A non-null definitions pointer is what marks a row as taken. The search starts behind the
    // last row given out and ends the program after one full round.
    for (int32_t tried = 0; s_table[index].defs; index = (index + 1) % kInstanceSoundDataCount)
        if (++tried >= kInstanceSoundDataCount) PC_FatalError("Out of soundInstanceData!\n");
    s_nextData = (index + 1) % kInstanceSoundDataCount;
    InstanceSoundData* data = &s_table[index];
    data->defs = defs;
    for (int32_t list = 0; list < SOUNDLIST_COUNT; ++list) {
        data->counts[list] = counts[list];
        data->entries[list] = AllocInstances(counts[list]);
    }
    // Triggered entries arm themselves unless their definition says to start idle. Loops and pad
    // effects stay idle until a start call.
    for (int32_t n = 0; n < counts[SOUNDLIST_TRIGGERED]; ++n)
        if (!(defs->triggered[n].flags & kTriggeredStartIdle)) Arm(data, SOUNDLIST_TRIGGERED, n);
    return data;
}

// Only pad effects are stopped here; for the other two lists the records are released without a
// stop call. Clearing an entry's state drops its in-use flag, which lets the pool hand out the run
// again.
void SOUND_FreeInstanceData(InstanceSoundData* data) {
    if (!data) return;
    for (int32_t list = 0; list < SOUNDLIST_COUNT; ++list) {
        for (int32_t n = 0; n < data->counts[list]; ++n) {
            SoundInstance& e = data->entries[list][n];
            // An effect has no one to stop it once its owner is gone.
            if (list == SOUNDLIST_PADSHOCK)
                if (Record* r = RecordOf(e)) PADSHOCK_Stop(r->handle, false);
            ReleaseRecord(e);
            e.state = 0;
        }
    }
    *data = InstanceSoundData{};
}

// Silences without disarming: armed loops start again at the next update, and triggered entries
// that were playing wait out the rest of their timer. Pad effects are left alone.
void SOUND_StopInstanceSounds(InstanceSoundData* data) {
    if (!data) return;
    for (int32_t n = 0; n < data->counts[SOUNDLIST_TRIGGERED]; ++n) {
        SoundInstance& e = data->entries[SOUNDLIST_TRIGGERED][n];
        if (Record* r = RecordOf(e)) SOUND_Stop(r->handle);
        ReleaseRecord(e);
        if (StateOf(e) == SOUNDENTRY_PLAYING) SetState(e, SOUNDENTRY_WAITING);
    }
    for (int32_t n = 0; n < data->counts[SOUNDLIST_LOOP]; ++n) {
        SoundInstance& e = data->entries[SOUNDLIST_LOOP][n];
        if (Record* r = RecordOf(e)) SOUND_Stop(r->handle);
        ReleaseRecord(e);
    }
}

// Delays and ramps count calls of this function, so it is meant to run once a frame for each row.
// A second call in the same frame would make them run twice as fast.
void SOUND_UpdateInstanceSounds(InstanceSoundData* data, const Vector& position, int32_t active, Instance* instance) {
    if (!data || g_mainLoop.state == MAINSTATE_FRONT_END) return;
    const InstanceSoundDefs& d = *data->defs;
    for (int32_t n = 0; n < data->counts[SOUNDLIST_TRIGGERED]; ++n)
        UpdateTriggeredEntry(data->entries[SOUNDLIST_TRIGGERED][n], d.triggered[n], position, active, instance);
    for (int32_t n = 0; n < data->counts[SOUNDLIST_LOOP]; ++n)
        UpdateLoopEntry(data->entries[SOUNDLIST_LOOP][n], d.loops[n], position);
    for (int32_t n = 0; n < data->counts[SOUNDLIST_PADSHOCK]; ++n)
        UpdatePadshockEntry(data->entries[SOUNDLIST_PADSHOCK][n], d.padshocks[n], position);
}

bool SOUND_IsInstanceData(const void* data) {
    // The addresses are compared as integers because the pointer may have nothing to do with the
    // table. The definitions field is read only once the pointer is known to be the start of a
    // row.
    const uintptr_t at = reinterpret_cast<uintptr_t>(data), first = reinterpret_cast<uintptr_t>(s_table);
    if (at < first || at >= first + sizeof s_table || (at - first) % sizeof(InstanceSoundData) != 0) return false;
    return static_cast<const InstanceSoundData*>(data)->defs != nullptr;
}

// Tells whether a live row still points at these definitions, which must then not be unloaded or
// moved. Null is never in use.
bool SOUND_DefinitionsInUse(const void* defs) {
    for (const InstanceSoundData& d : s_table)
        if (d.defs && d.defs == defs) return true;
    return false;
}

void SOUND_StartInstanceSound(InstanceSoundData* data, int32_t n) {
    Arm(data, SOUNDLIST_LOOP, n);
}

void SOUND_StopInstanceSound(InstanceSoundData* data, int32_t n) {
    Disarm(data, SOUNDLIST_LOOP, n);
}

void SOUND_ArmTriggeredSound(InstanceSoundData* data, int32_t n) {
    Arm(data, SOUNDLIST_TRIGGERED, n);
}

void SOUND_StopTriggeredSound(InstanceSoundData* data, int32_t n) {
    Disarm(data, SOUNDLIST_TRIGGERED, n);
}

void SOUND_ArmPadshock(InstanceSoundData* data, int32_t n) {
    Arm(data, SOUNDLIST_PADSHOCK, n);
}

void SOUND_StopPadshock(InstanceSoundData* data, int32_t n) {
    Disarm(data, SOUNDLIST_PADSHOCK, n);
}

void SOUND_StartInstanceSoundRow(InstanceSoundData* data, int32_t row) {
    SoundList list;
    // Arming takes a list and an index, so the entry found is turned back into its index within
    // the run.
    if (SoundInstance* e = RowEntry(data, row, &list))
        Arm(data, list, int32_t(e - data->entries[list]));
}

void SOUND_StopInstanceSoundRow(InstanceSoundData* data, int32_t row) {
    SoundList list;
    if (SoundInstance* e = RowEntry(data, row, &list)) StopEntry(*e, list);
}

void SetInstanceSoundPitch(InstanceSoundData* data, int32_t row, int32_t pitch, int32_t frames) {
    SoundList list;
    SoundInstance* e = RowEntry(data, row, &list);
    RampPitch(PlayingRecord(e, list), pitch, frames, "SetInstanceSoundPitch");
}

void SetInstanceSoundVolume(InstanceSoundData* data, int32_t row, int32_t volume, int32_t frames) {
    SoundList list;
    SoundInstance* e = RowEntry(data, row, &list);
    RampVolume(PlayingRecord(e, list), volume, frames, "SetInstanceSoundVolume");
}

// Here n is a plain index into the pad effects, without the list encoding of the sound rows. The
// ramps are the same ones the sounds use.
void SetInstancePadshockPitch(InstanceSoundData* data, int32_t n, int32_t pitch, int32_t frames) {
    RampPitch(PlayingRecord(Entry(data, SOUNDLIST_PADSHOCK, n), SOUNDLIST_PADSHOCK), pitch, frames,
              "SetInstancePadshockPitch");
}

void SetInstancePadshockVolume(InstanceSoundData* data, int32_t n, int32_t volume, int32_t frames) {
    RampVolume(PlayingRecord(Entry(data, SOUNDLIST_PADSHOCK, n), SOUNDLIST_PADSHOCK), volume, frames,
               "SetInstancePadshockVolume");
}

// Uses the same row encoding as the start and stop calls. A row outside the definitions gives
// false, while a definition without ids gives true, as nothing is missing.
bool SOUND_AreEntryIdsLoaded(const InstanceSoundDefs* defs, int32_t row) {
    if (!defs) return false;
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    if (row >= 0 && row < 0x10000 && row < defs->loopCount) {
        ids = defs->loops[row].ids;
        count = defs->loops[row].idCount;
    } else if ((row >> 16) == 1 && (row & 0xFFFF) < defs->triggeredCount) {
        ids = defs->triggered[row & 0xFFFF].ids;
        count = defs->triggered[row & 0xFFFF].idCount;
    } else {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!SOUND_IdExists(ids[i])) return false;
    return true;
}

const StreamCandidate* SOUND_GetStreamCandidate(const InstanceSoundDefs* defs, int32_t index) {
    if (!defs || index < 0 || index >= defs->streamCount) return nullptr;
    return &defs->streams[index];
}

// A linear congruential generator with its own state, giving 0 to 32767; from seed 1 the first
// value is 41. It decides which id is picked, while the delays draw from RAND_Next, so seeding
// this one does not fix them.
int32_t SOUND_EntryRandom() {
    s_entrySeed = s_entrySeed * 214013u + 2531011u;
    return int32_t((s_entrySeed >> 16) & 0x7FFF);
}

void SOUND_SeedEntryRandom(uint32_t seed) {
    s_entrySeed = seed;
}

// Clears the tables without stop calls, so handles still held in records are forgotten, and row
// pointers kept by instances no longer refer to live data. The random seed keeps its value.
void SOUND_ResetInstanceData() {
    for (SoundInstance& e : s_pool) e = SoundInstance{};
    for (InstanceSoundData& d : s_table) d = InstanceSoundData{};
    for (Record& r : s_records) r = Record{};
    s_searchFrom = 0;
    s_nextData = 0;
}

const SoundInstance* SOUND_GetSoundInstancePool() {
    return s_pool;
}

// The record is returned whether or not it is in use, so a reader has to look at inUse before
// relying on the other fields.
const InstanceSoundRecord* SOUND_GetInstanceSoundRecord(int32_t index) {
    return index >= 0 && index < kInstanceSoundRecords ? &s_records[index] : nullptr;
}
