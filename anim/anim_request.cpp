/*
 * Plays animation requests one after another from a ring inside each section. Submitting the first
 * request puts the queue's callback on the first layer, and that callback only sets a restart flag
 * when an animation ends or loops. The section's UpdateState sees the flag and calls
 * StartNextRequest, which plays the next usable request or stops the queue. Stopping gives the
 * first layer its former callback back. The built-in states at the end fill this queue from the
 * player's tuning rows.
 */
#include "anim/anim_request.h"

#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "platform/host/host.h"
#include "player/blend/interpo_blend.h"
#include "player/player.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// Stays set while ordinary requests play; the remapped request that uses it clears it.
bool g_animMirrorNext;

namespace {

void Warn(const AnimSection* section, const char* what) {
    const ObjectData* object = section ? section->GetObjectData() : nullptr;
    char text[256];
    snprintf(text, sizeof text, "WARNING: the animation requests of %s: %s\n",
             object && object->name ? object->name.Get() : "?", what);
    HOST_DebugOutput(text);
}

int32_t Next(int32_t index) {
    // Index 15 is followed by 0.
    return (index + 1) % kAnimRequestRing;
}

// When a skipped request carries a motion vector, the request after it is
// dropped as well (unless the ring is empty by then): motion vectors come
// from the player's code, whose requests may rely on this pairing.
void DropRequestAfterSkippedMotion(AnimSection* section) {
    // Moves past the whole request, whatever repeats it has left.
    if (!section->RequestsEmpty()) section->requestRead = Next(section->requestRead);
}

void TakeMotion(AnimSection* section, const AnimRequest& request) {
    section->motion.vector = request.motionVector;
    section->motion.value = request.motionValue;
    // Stays set until the queue runs empty; stopping the queue in another way leaves it.
    section->motion.filled = 1;
}

// The queue's callback on the first layer: the end of each animation starts
// the next request at the next state update.
void QueueCallback(AnimSection*, int32_t dataSection, int32_t code, intptr_t a, intptr_t b, void* data) {
    // A null or very small user value cannot be a section pointer.
    if (reinterpret_cast<uintptr_t>(data) < 4096) return;
    AnimSection* section = static_cast<AnimSection*>(data);
    const AnimEventCallback saved = section->savedCallback;
    if (code == ANIMEVENT_ENDED) {
        section->SkipEmptyRequests();
        if (section->RequestsEmpty()) {
            // The handler gets the section as its user data and runs while the queue is still
            // active. The stop that follows empties the ring and clears the saved callback, so it
            // has to come second.
            if (saved) saved(section, dataSection, ANIMEVENT_QUEUE_EMPTY, a, b, section);
            section->StopRequestQueue();
            section->motion.filled = 0;
        } else {
            // Only a flag is set here, so the layers are not replaced while one of them is still
            // reporting its event.
            section->requestRestart = 1;
        }
    } else if (code == ANIMEVENT_LOOPED) {
        // A looping animation does not end by itself, so a waiting request takes over at the loop
        // point.
        if (!section->RequestsEmpty()) section->requestRestart = 1;
        if (saved) saved(section, dataSection, code, a, b, section);
    } else if (saved) {
        saved(section, dataSection, code, a, b, section->savedUserData);
    }
}

// The first animation of an animation-table row.
const AnimData* FirstAnim(const AnimSection* section, const AnimEntry* row) {
    return row ? OBJECT_GetAnimEntry(section->GetObjectData(), row->anims[0]) : nullptr;
}

// A mode-1 request's start frame: where the new row's first animation is
// when the current motion has gone on through the row's blend.
int16_t ContinuingStartFrame(const AnimSection* section, const AnimRequest& request) {
    // Each early exit below leaves the request's own start frame, which may be -1 for the row's.
    const AnimEntry* row = OBJECT_GetAnimTableRow(section->GetObjectData(), request.entry);
    const AnimData* next = FirstAnim(section, row);
    if (!row || !next || section->layerCount == 0) return request.startFrame;
    const AnimLayer& lead = section->layers[0];
    const float length = lead.Length();
    if (length <= 0.0f) return request.startFrame;
    const float frames = float(next->frameCount), ticks = float(next->ticksPerFrame);
    const AnimLayer* current = section->CurrentLayer();
    const float t = current ? current->time : 0.0f;
    // The time reached after the blend is scaled to the new animation's length. At 50 ticks of
    // 200, with a blend of 5 frames of 10 ticks, the motion reaches 100; for a new animation of 40
    // frames of 10 ticks that becomes 200 ticks, which is frame 20.
    const float m = (float(row->blendFrames) * float(lead.TicksPerFrame()) + t) * (frames * ticks / length);
    float frame = roundf((m > 0.0f ? m : 0.0f) / ticks);
    if (frame > frames) {
        const bool wrap = (request.flags & kRequestWrapStart) || (row->flags & kAnimEntryWrapStart);
        // Frame 46 of 40 becomes 6 when wrapping and 40 when not. Exactly 40 is left as it is.
        frame = wrap ? fmodf(frame, frames) : frames;
    }
    return int16_t(frame < 32767.0f ? frame : 32767.0f);
}

}  // namespace

bool AnimRequestList::Add(const AnimRequest& request) {
    if (count >= kAnimRequestListSize) {
        HOST_DebugOutput("WARNING: a request list holds four requests; another is refused\n");
        return false;
    }
    requests[count++] = request;
    return true;
}

bool AnimSection::SubmitRequest(const AnimRequest& request) {
    // Works on a copy because mode 1 replaces the start frame, while the caller's request stays as
    // it was.
    AnimRequest copy = request;
    const uint16_t mode = copy.flags & kRequestModeMask;
    if (mode == 1) {
        // Stopping an active queue empties the ring and makes it inactive, so the request added
        // below is first in line and starts at once. In modes 0 and 3 it waits behind the others.
        StopRequestQueue();
        copy.startFrame = ContinuingStartFrame(this, copy);
    } else if (mode == 2) {
        StopRequestQueue();
    }
    // Equal read and write indices mean an empty ring, so it holds 15.
    if (UnreadRequests() >= kAnimRequestRing - 1) {
        Warn(this, "15 requests wait unread; another is refused");
        return false;
    }
    requests[requestWrite] = copy;
    requestWrite = Next(requestWrite);
    StartRequestQueue();
    return true;
}

int32_t AnimSection::QueueRequestList(const AnimRequestList& list) {
    int32_t queued = 0;
    // A refused request does not end the loop; the result counts the accepted ones.
    for (int32_t i = 0; i < list.count && i < kAnimRequestListSize; ++i) queued += SubmitRequest(list.requests[i]);
    return queued;
}

float AnimSection::GetRequestLength(const AnimRequest& request) const {
    const AnimEntry* row = OBJECT_GetAnimTableRow(GetObjectData(), request.entry);
    const AnimData* anim = FirstAnim(this, row);
    if (!anim) return 0.0f;
    // Only the part from the start frame on counts: 30 frames from frame 10 at 4 ticks give 80
    // ticks. Rate and repeat count are left out, and a start at or past the end gives 0.
    const int32_t start = request.startFrame >= 0 ? request.startFrame : row->startFrame;
    const int32_t frames = int32_t(anim->frameCount) - start;
    return frames > 0 ? float(frames) * float(anim->ticksPerFrame) : 0.0f;
}

void AnimSection::SubmitPauseRequest() {
    // The entry keeps its default of -1, so StartNextRequest passes over this request without
    // playing anything. Its mode bits are 0, so it joins the end of the queue.
    AnimRequest request;
    request.flags = kRequestPause;
    SubmitRequest(request);
}

void AnimSection::SubmitResumeRequest() {
    AnimRequest request;
    request.flags = kRequestResume;
    SubmitRequest(request);
}

void AnimSection::StartRequestQueue() {
    // Without layers there is nowhere to put the callback; the request stays in the ring until a
    // later start finds a layer.
    if (requestQueueActive || RequestsEmpty() || layerCount == 0) return;
    savedCallback = layers[0].callback;
    savedUserData = layers[0].callbackData;
    layers[0].callback = QueueCallback;
    layers[0].callbackData = this;
    // Set before the first request starts: StartNextRequest may find nothing to play and stop the
    // queue, and stopping does nothing while this is 0.
    requestQueueActive = 1;
    StartNextRequest();
}

void AnimSection::StopRequestQueue() {
    if (!requestQueueActive) return;
    // The first layer gets back what it had before the queue took it over,
    // even when that was no callback at all.
    if (layerCount > 0 && layers[0].callback == QueueCallback) {
        layers[0].callback = savedCallback;
        layers[0].callbackData = savedUserData;
    }
    savedCallback = nullptr;
    savedUserData = nullptr;
    // Equal indices make the ring empty, which discards the waiting requests.
    requestWrite = requestRead;
    requestRestart = 0;
    requestQueueActive = 0;
    rateRampActive = 0;
}

// Goes through the ring until one request plays or none is left, so a single call can use up
// several requests.
void AnimSection::StartNextRequest() {
    AnimRequest request;
    const AnimEntry* row = nullptr;
    for (;;) {
        if (RequestsEmpty()) {
            if (savedCallback) savedCallback(this, 0, ANIMEVENT_QUEUE_EMPTY, 0, 0, this);
            StopRequestQueue();
            motion.filled = 0;
            return;
        }
        request = requests[requestRead];
        // A repeating request stays at the read index and counts down in the ring: a repeat of 3
        // is read with 3, 2 and 1, and only the last read moves on. Without mode bit 0 a request
        // plays once whatever its count, except that 0 skips it.
        if ((request.flags & 1) && request.repeat > 1)
            --requests[requestRead].repeat;
        else
            requestRead = Next(requestRead);
        if (request.entry < 0 || request.repeat == 0) {
            if (request.flags & kRequestMotion) {
                TakeMotion(this, request);
                DropRequestAfterSkippedMotion(this);
            }
            continue;
        }
        // A remapped entry names one of the player's blend records: it
        // plays that record's animation.
        InterpoBlend* blend = gPlayer ? gPlayer->blend : nullptr;
        const int32_t played = (request.flags & kRequestRemap)
                                   ? (blend ? blend->GetRecordAnimation(request.entry) : -1)
                                   : request.entry;
        row = OBJECT_GetAnimTableRow(GetObjectData(), played);
        if (!row) continue;  // a row the object does not have is passed over
        // The overrides go into a copy, since the row belongs to the object's data.
        AnimEntry copy = *row;
        if (request.startFrame >= 0) copy.startFrame = uint8_t(request.startFrame);
        if (request.blendFrames >= 0) copy.blendFrames = uint8_t(request.blendFrames);
        // Two mirrors cancel out: a mirrored row played by a mirroring request comes out
        // unmirrored.
        bool mirrored = ((request.flags & kRequestMirror) != 0) != ((copy.flags & kAnimEntryMirrored) != 0);
        const bool remapped = request.flags & kRequestRemap;
        if (remapped && g_animMirrorNext) {
            mirrored = true;
            g_animMirrorNext = false;
        }
        if (request.flags & kRequestMotion) TakeMotion(this, request);
        // Must come before PlayAnim, which turns the section's mirror request into its actual
        // mirror state at its end.
        SetFlag20(mirrored);
        // The flags are 0 because kPlayStopsQueue would stop the very queue that is playing.
        PlayAnim(GetObjectData(), &copy, 0);
        // EnterState answers this value, so a state that started an animation on entry reports 1.
        stateResult = 1;
        // Has to follow PlayAnim, which sets the layers' rates itself.
        SetPlaybackRate(request.rate);
        animId = played;
        // The record becomes the blend controller's current one.
        if (remapped && blend) blend->SyncToRecord(request.entry, mirrored);
        return;
    }
}

// Takes back requests added since the mark, newest first, and stops at the read index if the mark
// has already been passed. With the mark at 15 and the write index at 1, it steps through 0 to 15.
// An animation already started from them goes on.
void AnimSection::RewindRequests() {
    while (requestWrite != requestRead && requestWrite != requestMark)
        requestWrite = (requestWrite + kAnimRequestRing - 1) % kAnimRequestRing;
}

// Passes over negative entries only; a repeat count of 0 is left for StartNextRequest to skip.
void AnimSection::SkipEmptyRequests() {
    while (!RequestsEmpty() && requests[requestRead].entry < 0) requestRead = Next(requestRead);
}

// Built-in anim-graph states.

namespace {

// Fills the unused slots of the state table, since its handlers are called without a null test.
void Nothing(AnimSection*) {}

AnimRequest RowRequest(int16_t row) {
    AnimRequest request;
    request.entry = row;
    return request;
}

bool PlanMove(AnimSection* section) {
    if (!g_playerTuning) return false;
    const Vector from = section->motionTargets[0], to = section->motionTargets[1];
    // A probe that is not set counts as permission.
    if (g_playerMoveProbes.canMove && !g_playerMoveProbes.canMove(from, to)) return false;
    AnimRequestList list;
    list.Add(RowRequest(g_playerTuning->moveRows[0]));
    AnimRequest stretch = RowRequest(g_playerTuning->moveRows[1]);
    // Mode 3 appends like mode 0 but has bit 0 set. That bit marks the request
    // ANIM_PlanRequestList stretches and lets StartNextRequest play it several times.
    stretch.flags = 3;
    list.Add(stretch);
    list.Add(RowRequest(g_playerTuning->moveRows[2]));
    if (!ANIM_PlanRequestList(&list, section->GetInstance(), to)) return false;
    section->QueueRequestList(list);
    return true;
}

bool PlanReach(AnimSection* section) {
    if (!g_playerTuning) return false;
    if (g_playerMoveProbes.canReach && !g_playerMoveProbes.canReach(section->motionValues[0])) return false;
    section->SubmitRequest(RowRequest(g_playerTuning->reachRows[0]));
    section->SubmitRequest(RowRequest(g_playerTuning->reachRows[1]));
    return true;
}

// Queues up to three move requests, a pause, two reach requests and a resume, 7 of the ring's 15
// places. If either plan fails, the requests added since the mark are taken back, so no half
// sequence stays waiting.
void EnterTwoPhaseMove(AnimSection* section) {
    section->SaveRequestMark();
    if (!PlanMove(section)) return section->RewindRequests();
    section->SubmitPauseRequest();
    if (!PlanReach(section)) return section->RewindRequests();
    section->SubmitResumeRequest();
    section->StartRequestQueue();
}

// A move of the distance in motion value 0 at the instance's speed.
void EnterTimedMove(AnimSection* section, int32_t which) {
    const Instance* instance = section->GetInstance();
    if (!instance || !g_playerTuning) return;
    const float speed = sqrtf(instance->velocity.x * instance->velocity.x + instance->velocity.y * instance->velocity.y);
    // Motion value 0 is multiplied by the speed, so it acts as a time. At speed 300 a value of 2
    // gives 600 - 150 = 450; the lower limit of 1 keeps the division for the rate away from zero.
    float distance = section->motionValues[0] * speed - 150.0f;
    if (distance < 1.0f) distance = 1.0f;
    AnimRequest request = RowRequest(g_playerTuning->timedMoveRows[which]);
    request.startFrame = 0;
    request.blendFrames = 1;
    request.repeat = 1;
    const AnimEntry* row = OBJECT_GetAnimTableRow(section->GetObjectData(), request.entry);
    const AnimData* anim = FirstAnim(section, row);
    if (speed == 0.0f) {
        Warn(section, "a timed move without speed plays at rate 1.0");
        request.rate = 1.0f;
    } else if (anim) {
        // The animation's ticks over the ticks the move takes. A distance of 450 at speed 300
        // takes 150 ticks, so an animation of 300 ticks plays at rate 2. Without an animation the
        // rate stays 1.
        request.rate = float(anim->frameCount) * float(anim->ticksPerFrame) / (distance / speed * 100.0f);
    }
    section->SubmitRequest(request);
    section->StartRequestQueue();
}

void EnterTimedMove0(AnimSection* section) {
    EnterTimedMove(section, 0);
}

void EnterTimedMove1(AnimSection* section) {
    EnterTimedMove(section, 1);
}

// The order is fixed by the state ids: id 0x10000 + i runs row i.
const AnimBuiltInState kBuiltInStates[kAnimBuiltInStates] = {
    {EnterTimedMove0, Nothing, Nothing},
    {EnterTimedMove1, Nothing, Nothing},
    {EnterTwoPhaseMove, Nothing, Nothing},
};

}  // namespace

const AnimBuiltInState* ANIM_GetBuiltInState(int32_t index) {
    return index >= 0 && index < kAnimBuiltInStates ? &kBuiltInStates[index] : nullptr;
}
