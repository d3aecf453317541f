// Cinematic blocks: the input is one block as a unit's data holds it, read
// into a CineData with the registered event types, then played through the
// player for a few steps.
#include <cstring>
#include <memory>

#include "cine/cine_data.h"
#include "cine/cine_events.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/cine/cine_writer.h"

namespace {

// Owned here so that a fatal error leaves nothing unreachable.
CineData* s_cine;
CineReader* s_reader;
uint8_t* s_bytes;

// Stops the player before the block it may be playing goes away, then frees the block, the reader
// and last the bytes the reader was given. Each pointer is cleared, so a call after a partial run,
// or a second call, finds nothing left to free.
void Release() {
    CinePlayer* player = CINE_GetPlayer();
    if (player) player->StopAll();
    // A block with references goes out through CINE_RemoveCineData; one with none, as when the run
    // ended before it was added, is deleted directly.
    if (s_cine && s_cine->refCount) CINE_RemoveCineData(s_cine);
    else delete s_cine;
    s_cine = nullptr;
    delete s_reader;
    s_reader = nullptr;
    delete[] s_bytes;
    s_bytes = nullptr;
}

}  // namespace

void FUZZ_Start() {
    QENCine_Init();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size: a read past it is caught.
    s_bytes = new uint8_t[size ? size : 1];
    // An empty input still gets a one-byte allocation, but nothing is copied and the reader is
    // told a size of 0.
    if (size) memcpy(s_bytes, data, size);
    s_reader = new CineReader(s_bytes, size);
    s_cine = new CineData;
    // A rejected block is left in s_cine, together with its reader and bytes, for FUZZ_Finish to
    // free.
    if (!LoadCineData(s_reader, s_cine)) return;
    // The names come from the same reader, so this follows the load and comes before the block is
    // added and played.
    s_cine->namePool = CINE_CopyNames(s_reader);
    CINE_AddCineData(s_cine);
    CinePlayer* player = CINE_GetPlayer();
    player->StartBlocking(s_cine, false, nullptr, 1, 0);
    // Six steps of 0.25 add up to 1.5, past the last key of the seeds' tracks at 1.0.
    for (int i = 0; i < 6; ++i) player->Advance(0.25f);
    // Playback may already have ended and left no current entry; if one remains, the seek to 0.1
    // takes it back to near its start.
    if (player->current) player->Seek(player->current, 0.1f);
}

void FUZZ_Finish(const char*) {
    Release();
}

void FUZZ_WriteSeeds() {
    CineKitBlock block;
    block.name = "seed";
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_CameraSelect(3), CINEKIT_DebugText("hi", 3)}},
                                               {0.5f, {CINEKIT_ScreenWipe(2, 1, 0), CINEKIT_Timescale(80)}}}));
    CineKitTrack fov;
    fov.kind = 2;
    fov.scalarKeys = {{1.0f, 0.0f, 0.0f}, {0.8f, 0.1f, 1.0f}};
    block.tracks.push_back(fov);
    CineKitRamp ramp{0.5f, std::vector<float>(64, 0.5f)};
    block.tracks.push_back(CINEKIT_EventTrack({{0.2f, {CINEKIT_Fsfx(1, 3, 1.0f, 1, ramp), CINEKIT_EffectOnce({1, 2}),
                                                       CINEKIT_CameraShake(1, 0.5f, true, true, 0.2f, 0.2f)}}},
                                              3));
    // Three positions pair with the three key times 0, 0.5 and 1, while the entity's events fire
    // at 0.3, between the first two.
    CineKitTrack entity = CINEKIT_EntityTrack(-1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 5}}, {0.0f, 0.5f, 1.0f});
    entity.targetTrack = 0;
    entity.eventKeys = {{0.3f, {CINEKIT_Hide(true), CINEKIT_Floor(true), CINEKIT_Animate(1, 2, 3, 0, true)}}};
    block.tracks.push_back(entity);
    FUZZ_WriteSeed("tracks", CINEKIT_Block(block));
    // The second seed puts its events in one key at time 0, so they are due as soon as the block
    // plays.
    CineKitBlock events;
    events.name = "events";
    CineKitCinematic c;
    c.streamName = "hall";
    events.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_Cinematic(c), CINEKIT_Sound(1, 0), CINEKIT_Sound2D(4),
                                                        CINEKIT_ScriptMessage(1, 2), CINEKIT_HideActor(5, true),
                                                        CINEKIT_Cineractive(true, 1, 2)}}}));
    FUZZ_WriteSeed("events", CINEKIT_Block(events));
}
