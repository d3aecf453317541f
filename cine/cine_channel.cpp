/*
 * Plays a recorded cinematic, a stream of numbers that poses objects and the camera. Bytes arrive
 * through Write into a ring, or are read in place after SetDirectData. Update decodes the header
 * once, then the records its clock has reached, keeping a previous and a current figure for each
 * value. ApplyToInstance and ApplyToCamera blend those two into poses, placed by the base matrix
 * from AfterDecode. The first record binds the objects and takes them from the game; End gives
 * them back. A frame of -1 means decoding is over.
 */
#include "cine/cine_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/camera.h"
#include "cine/cine_bytes.h"
#include "cine/cine_events.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/loop/main_loop.h"
#include "core/math/euler.h"
#include "fx/cine_fx_calls.h"
#include "fx/softbody/soft_body.h"
#include "physics/character_proxy.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "player/look/look_at.h"
#include "player/player_targets.h"
#include "platform/host/host.h"
#include "ui/hud/subtitle_box.h"
#include "world/eventcode/event_module.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

int32_t g_cineSingleStep;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr uint32_t kFloorProbeMask = 513;
constexpr uint32_t kRunMask = 0x0FFFFFFF;
constexpr uint32_t kTrackerStepFlag = 4;
constexpr uint32_t kInstanceFlag2Restored = 0x80000000u;
constexpr uint32_t kInstanceFlag2Pending = 0x1;
// Instances whose kind (query 1) has this bit are told when a cinematic takes
// them over and hands them back.
constexpr uint32_t kKindToldOfCineControl = 0x200;
constexpr int32_t kLastClockFrame = 1 << 30;  // the clock is held below this many frames

// The camera's hand-back: the follow angles blend, the cut lasts two frames.
constexpr int16_t kHandBackBlendAngles = 1;
constexpr uint8_t kHandBackCutFrames = 2;
// Camera value offsets and flags.
constexpr int32_t kCameraFov = 9;
constexpr int32_t kCameraFlags = 10;
constexpr uint32_t kCameraNoInterpolation = 1;
constexpr uint32_t kCameraActive = 4;
constexpr uint32_t kCameraProbeFloor = 8;
// Segment value flags.
constexpr uint32_t kSegmentDivideParentScale = 1;
constexpr uint32_t kSegmentHangFromFirst = 2;
constexpr uint32_t kSegmentFollowFloorUnit = 4;

// One ring for the channels whose source asks for it, allocated at first use and kept when a
// channel is destroyed.
uint8_t* s_sharedRing;
int32_t s_language = -1;
int32_t s_alternative = 0;

// Header and record words, read with a bound: `ok` turns false once the
// data runs out, and the words read then are 0.
struct HeaderCursor : CineBytes {
    using CineBytes::CineBytes;
    // Stays false once a read has failed, so a run of reads can be checked once at its end.
    bool ok = true;
    template <class T>
    T Word() {
        T v{};
        if (!Take(&v, sizeof v)) ok = false;
        return v;
    }
    uint32_t U32() { return Word<uint32_t>(); }
    int32_t S32() { return Word<int32_t>(); }
    float F32() { return Word<float>(); }
};

bool NearZero(const Vector& v) {
    return std::fabs(v.x) < 0.0001f && std::fabs(v.y) < 0.0001f && std::fabs(v.z) < 0.0001f;
}

// Brings an angle into one turn from 0: -pi/2 is -0.25 turns, its floor is -1, and the remaining
// 0.75 turns give 3pi/2.
float Reduce(float a) {
    const float turns = a * 0.15915494f;
    return (turns - std::floor(turns)) * kTwoPi;
}

// Values from the stream as whole numbers (selectors, flags): not a number
// counts as 0, and the rest saturates.
int32_t WholeValue(float v) {
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31. Casting a float outside the range of int32_t is
    // undefined, so both ends are caught before the cast.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// Flags travel as plain floats: 5.0 becomes 5, which for a camera is kCameraActive with
// kCameraNoInterpolation.
uint32_t FlagsValue(float v) {
    return uint32_t(WholeValue(v));
}

void TellOfCineControl(Instance* instance, uint32_t on) {
    if (INSTANCE_Query(instance, kQueryKind) & kKindToldOfCineControl)
        MSG_Post<kMsgScriptControlB>(instance, int32_t(on));
}

// Gives 0 without a player or a model, so DecodeHeader then gives the player's object no segments
// to pose.
int32_t PlayerSegmentCount() {
    const Instance* player = g_gameTracker.playerInstance;
    const ObjectModel* model = player ? OBJECT_GetModel(player->object, player->model) : nullptr;
    return model ? model->segmentCount : 0;
}

}  // namespace

void CINE_SetSubtitleLanguages(int32_t current, int32_t alternative) {
    s_language = current;
    s_alternative = alternative;
}

CineChannel* CINE_CreateChannel(CineSource* source, bool takeCamera, bool restoreObjects, int32_t endTrigger) {
    return new CineChannel(source, takeCamera, restoreObjects, endTrigger);
}

void CINE_DestroyChannel(CineChannel* channel) {
    delete channel;
}

// The source decides where bytes are kept: the shared ring, a private one, or none. A channel
// without a ring needs SetDirectData before Update can do anything.
CineChannel::CineChannel(CineSource* source, bool takeCameraFlag, bool restore, int32_t trigger)
    : takeCamera(takeCameraFlag), restoreObjects(restore), endTrigger(trigger), m_source(source) {
    if (source && source->UsesSharedRing()) {
        if (!s_sharedRing) s_sharedRing = static_cast<uint8_t*>(aligned_alloc(64, kCineSharedRingBytes));
        m_ring = s_sharedRing;
        m_sharedRing = true;
        m_ringSize = kCineSharedRingBytes;
    } else if (source && source->HasCineData()) {
        m_ring = static_cast<uint8_t*>(aligned_alloc(64, kCinePrivateRingBytes));
        m_ringSize = kCinePrivateRingBytes;
    }
}

CineChannel::~CineChannel() {
    // The shared ring outlives the channel; only a private one belongs to it.
    if (!m_sharedRing) free(m_ring);
}

// The image is neither copied nor freed here, so it must stay alive while the channel reads it.
// Nothing is available yet: Write moves the write position on.
void CineChannel::SetDirectData(const uint8_t* data, uint32_t bytes) {
    m_direct = data;
    m_directSize = bytes;
    m_readPos = m_writePos = m_endPos = 0;
}

uint32_t CineChannel::Available() const {
    // Consuming the header rounds up to 16 bytes and can carry the read position past the write
    // position. The comparison keeps the unsigned difference from wrapping.
    if (m_direct) return m_writePos > m_readPos ? m_writePos - m_readPos : 0;
    if (!m_ringSize) return 0;
    return (m_writePos - m_readPos) & RingMask();
}

// One byte stays unused, so equal positions mean an empty ring and not a full one. With a mask of
// 15, read 4 and write 2, Available gives 14 and this gives 1.
uint32_t CineChannel::FreeBytes() const {
    if (m_direct || !m_ringSize) return 0;
    return (m_readPos - m_writePos - 1) & RingMask();
}

// All or nothing: when the bytes do not fit the ring, nothing is written and the caller has to
// offer them again. With direct data the pointer is ignored and only the count matters.
bool CineChannel::Write(const uint8_t* data, uint32_t bytes) {
    if (m_direct) {
        // The image is read in place: the write position only moves on.
        m_writePos = std::min(m_directSize, m_writePos + bytes);
        m_endPos = m_writePos;
        return true;
    }
    if (!m_ringSize || bytes > FreeBytes()) return false;
    const uint32_t at = m_writePos & RingMask();
    // A write across the ring's end is split in two: 100 bytes with 24 left before the end put 24
    // there and 76 at the start.
    const uint32_t first = std::min(bytes, m_ringSize - at);
    memcpy(m_ring + at, data, first);
    memcpy(m_ring, data + first, bytes - first);
    m_writePos = (m_writePos + bytes) & RingMask();
    m_endPos = m_writePos;
    m_taken += bytes;
    return true;
}

// Copies without moving the read position, so a block can be examined and left for a later Update.
// It checks no bounds: callers compare with Available first.
void CineChannel::Peek(uint32_t offset, void* out, uint32_t bytes) const {
    if (!bytes) return;
    if (m_direct) {
        memcpy(out, m_direct + m_readPos + offset, bytes);
        return;
    }
    const uint32_t at = (m_readPos + offset) & RingMask();
    const uint32_t first = std::min(bytes, m_ringSize - at);
    memcpy(out, m_ring + at, first);
    memcpy(static_cast<uint8_t*>(out) + first, m_ring, bytes - first);
}

void CineChannel::Consume(uint32_t bytes) {
    if (m_direct) m_readPos += bytes;
    else m_readPos = (m_readPos + bytes) & RingMask();
}

// Update returns early once the frame is -1. Bound objects stay under the channel's control until
// End runs.
void CineChannel::Fail(const char* why) {
    char line[160];
    snprintf(line, sizeof line, "Cine channel: %s; the channel ends\n", why);
    HOST_DebugOutput(line);
    m_frame = -1;
}

// --- Values ----------------------------------------------------------------------------------

float CineChannel::Value(int32_t i) const {
    const CineValue& v = m_values[i];
    // A fraction of 0 gives the previous record and 1 the current one; 10 and 20 at 0.25 give
    // 12.5.
    return v.previous * (1.0f - m_fraction) + v.current * m_fraction;
}

// Blends the short way round by lifting the smaller angle a full turn when the two lie more than
// pi apart. From 6.2 to 0.1 at one half, 0.1 becomes 6.383, the mean is 6.292 and Reduce returns
// about 0.008. A plain blend would swing back through 3.15.
float CineChannel::Angle(int32_t i) const {
    float previous = m_values[i].previous, current = m_values[i].current;
    if (previous - current > kPi) current += kTwoPi;
    if (current - previous > kPi) previous += kTwoPi;
    return Reduce(previous * (1.0f - m_fraction) + current * m_fraction);
}

// Reads nine values in a row: scale at 0 to 2, angles at 3 to 5, translation at 6 to 8. Cameras,
// anchors and object segments share this layout.
void CineChannel::SegmentTransform(int32_t i, bool interpolate, Matrix* out) const {
    auto value = [&](int32_t k) { return interpolate ? Value(i + k) : Plain(i + k); };
    auto angle = [&](int32_t k) { return interpolate ? Angle(i + k) : Plain(i + k); };
    out->FromEulerXYZ(Vector(angle(3), angle(4), angle(5), 0));
    out->ScaleColumns(Vector(value(0), value(1), value(2), 0));
    out->SetTranslation(Vector(value(6), value(7), value(8), 1));
    out->m[3][3] = 1.0f;
}

// --- Header and records ---------------------------------------------------------------------

bool CineChannel::DecodeHeader(const uint8_t* data, uint32_t size) {
    // Reads the lists in stream order: anchors, objects, cameras, triggers, then the optional end
    // poses. A false return can leave the lists partly filled, so Update ends the channel on it.
    HeaderCursor h(data, size);
    if (h.Left() < kCineHeaderSkip) return false;
    h.cursor += kCineHeaderSkip;
    unitId = h.S32();
    uint64_t valueCount = 0;
    // Refuses a negative index and adds up how many values the lists call for. The total becomes
    // the size of m_values, so the upper bounds are tested only after the last list.
    auto span = [&](int32_t index, uint64_t count) {
        if (index < 0) return false;
        valueCount += count;
        return true;
    };

    const uint32_t anchorCount = h.U32();
    // An anchor takes 12 bytes, so a count that the remaining bytes cannot hold is refused before
    // the loop. The other lists are limited in the same way by their entry sizes.
    if (!h.ok || anchorCount > h.Left() / 12) return false;
    for (uint32_t i = 0; i < anchorCount; ++i) {
        // Braces evaluate their initializers from left to right, which keeps these reads in stream
        // order.
        Anchor a{h.S32(), h.S32(), h.S32()};
        if (!span(a.valueIndex, 9)) return false;
        m_anchors.push_back(a);
    }

    const uint32_t objectCount = h.U32();
    if (!h.ok || objectCount > h.Left() / 12) return false;
    const int32_t playerSegments = PlayerSegmentCount();
    for (uint32_t i = 0; i < objectCount; ++i) {
        CineChannelObject o;
        o.introId = h.S32();
        const uint32_t segments = h.U32();
        o.valueIndex = h.S32();
        if (!h.ok || segments > h.Left() / 64) return false;
        o.fileSegments = int32_t(segments);
        // An intro id of -1 stands for the player, whose current model may have fewer segments
        // than were recorded. Posing uses the smaller number, while fileSegments still says how
        // many values and matrices the stream holds.
        o.segmentCount = o.introId == -1 ? std::min(o.fileSegments, playerSegments) : o.fileSegments;
        // An object owns two values of its own and ten for each segment, so 20 segments take 202.
        // The sum is made in 64 bits so that a large count cannot wrap.
        if (!span(o.valueIndex, 2 + 10 * uint64_t(segments))) return false;
        o.bindInverse.resize(segments);
        for (uint32_t s = 0; s < segments; ++s) {
            Matrix bind;
            for (auto& row : bind.m)
                for (float& f : row) f = h.F32();
            // The inverse is worked out once here because ApplyToInstance multiplies by it each
            // time it poses the segment.
            MATH_InvertMatrix(&o.bindInverse[s], bind);
        }
        m_objects.push_back(std::move(o));
    }

    const uint32_t cameraCount = h.U32();
    if (!h.ok) return false;
    if (cameraCount > uint32_t(kCineMaxCameras)) {
        Fail("more than 8 cameras");
        return false;
    }
    for (uint32_t i = 0; i < cameraCount; ++i) {
        const int32_t index = h.S32();
        // Eleven values for a camera: the nine of a transform, then the field of view and the
        // flags.
        if (!span(index, 11)) return false;
        m_cameras.push_back(index);
    }

    m_triggerUnit = h.S32();
    const uint32_t triggerCount = h.U32();
    if (!h.ok || triggerCount > h.Left() / 8) return false;
    for (uint32_t i = 0; i < triggerCount; ++i) {
        Trigger t{h.S32(), h.S32()};
        if (!span(t.valueIndex, 1)) return false;
        m_triggers.push_back(t);
    }
    // This word is read past and not kept, but it must be present.
    h.U32();
    if (!h.ok) return false;
    // End poses are optional and take 28 bytes for each object: six floats and a unit number.
    if (h.Left() >= objectCount * 28u) {
        for (CineChannelObject& o : m_objects) {
            o.endPosition = Vector(h.F32(), h.F32(), h.F32(), 1);
            o.endRotation = Vector(h.F32(), h.F32(), h.F32(), 0);
            o.endAnchorUnit = h.S32();
        }
    }

    // Every record's values lie among the values.
    if (valueCount > 0x100000) return false;
    // The index was found not negative by `span`, and adding in 64 bits keeps the sum from
    // wrapping.
    auto inside = [&](int32_t index, uint64_t count) { return uint64_t(index) + count <= valueCount; };
    for (const Anchor& a : m_anchors)
        if (!inside(a.valueIndex, 9)) return false;
    for (const CineChannelObject& o : m_objects)
        if (!inside(o.valueIndex, 2 + 10 * uint64_t(o.fileSegments))) return false;
    for (int32_t c : m_cameras)
        if (!inside(c, 11)) return false;
    for (const Trigger& t : m_triggers)
        if (!inside(t.valueIndex, 1)) return false;
    m_values.assign(size_t(valueCount), CineValue{});
    // Starting from 0 lets a trigger that is already positive in its first record fire.
    m_triggerBefore.assign(m_triggers.size(), 0.0f);
    if (!m_cameras.empty()) m_activeCamera = m_cameras[0];
    return true;
}

// Brings the values forward by one record. A failure can come after some of them have changed, so
// the caller must end the channel and not try the record again.
bool CineChannel::DecodeRecord(const uint8_t* data, uint32_t size) {
    HeaderCursor r(data, size);
    const int32_t frame = r.S32();
    // -1 ends the channel; a frame past what the clock can reach is damage,
    // and would also run the frame counter past its range.
    if (!r.ok || frame < -1 || frame > kLastClockFrame) return false;
    if (frame == -1) {
        m_frame = -1;
        return true;
    }
    for (CineValue& v : m_values) {
        float value = v.current;
        if (v.runLeft == 0) {
            // The values are run-length coded: the low 28 bits hold the length, the top four the
            // flags. Code 3 with 1.5 holds 1.5 for three records, the later two taking no bytes.
            // Code 0x10000003 also spans three records, but each brings its own float. A length of
            // 0 leads to a fresh code in the next record.
            const uint32_t code = r.U32();
            v.runLeft = code & kRunMask;
            v.runFlags = code >> 28;
            value = r.F32();
        } else if (v.runFlags) {
            value = r.F32();
        }
        if (!r.ok) return false;
        if (v.runLeft) --v.runLeft;
        // The shift happens for held values too; otherwise a value that stopped changing would go
        // on blending from an old figure.
        v.previous = v.current;
        v.current = value;
    }
    const uint32_t textBytes = r.U32();
    if (!r.ok || textBytes > r.Left()) return false;
    // The frame number is taken over only after the values and the text length have proved good.
    m_frame = frame;
    TakeSubtitleText(r.cursor, textBytes);
    return true;
}

// Collects a record's text in a fixed buffer and passes it on in whole lines where it can. What is
// held at the end is sent too, so no text is carried into the next record.
void CineChannel::TakeSubtitleText(const uint8_t* text, uint32_t bytes) {
    while (bytes > 0) {
        const uint32_t room = kCineSubtitleBuffer - 1 - m_subtitleHeld;
        const uint32_t piece = std::min(room, bytes);
        memcpy(m_subtitle + m_subtitleHeld, text, piece);
        m_subtitleHeld += piece;
        text += piece;
        bytes -= piece;
        // Not full means that the record's text is used up.
        if (m_subtitleHeld < kCineSubtitleBuffer - 1) break;
        // A full buffer: lines up to its last carriage return go on; the
        // rest starts the next piece.
        const char* cut = static_cast<const char*>(memrchr(m_subtitle, '\r', m_subtitleHeld));
        // A full buffer without a carriage return has no place to cut, so it is dropped and the
        // loop goes on with the remaining text.
        if (!cut) {
            SUBTITLE_AddLine("bad subtitle data", 90);
            m_subtitleHeld = 0;
            continue;
        }
        // The return itself is counted, so at least one byte is freed and the next pass has room
        // to copy.
        const uint32_t keep = uint32_t(cut - m_subtitle) + 1;
        FilterSubtitles(m_subtitle, keep);
        memmove(m_subtitle, m_subtitle + keep, m_subtitleHeld - keep);
        m_subtitleHeld -= keep;
    }
    if (m_subtitleHeld) {
        FilterSubtitles(m_subtitle, m_subtitleHeld);
        m_subtitleHeld = 0;
    }
}

// Each line ends at a carriage return and holds a language number, an optional space and the text;
// line feeds inside it separate displayed parts. A line with no number counts as language 0, and
// text beyond 255 bytes is cut.
void CineChannel::FilterSubtitles(const char* text, uint32_t bytes) {
    const char* p = text;
    const char* end = text + bytes;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (p < end) {
        while (p < end && space(*p)) ++p;
        if (p >= end) break;
        const char* lineEnd = static_cast<const char*>(memchr(p, '\r', size_t(end - p)));
        if (!lineEnd) lineEnd = end;
        char* after;
        // The text has no terminating zero, so the number is parsed from a short zeroed copy to
        // keep strtol inside the line.
        char number[16] = {};
        memcpy(number, p, std::min<size_t>(15, size_t(lineEnd - p)));
        const long language = strtol(number, &after, 10);
        const char* body = p + (after - number);
        if (body < lineEnd && *body == ' ') ++body;
        char line[256];
        const size_t n = std::min<size_t>(255, size_t(lineEnd - body));
        memcpy(line, body, n);
        line[n] = 0;
        p = lineEnd;

        const uint8_t mode = m_source ? m_source->SubtitleMode() : 0;
        // A line is shown in the current language, or in the alternative when no language is set
        // and the mode is 1. With language -1, alternative 0 and mode 0, "0 Hello" is logged but
        // not shown.
        const bool show = mode != 2 && (language == s_language ||
                                        (s_language == -1 && language == s_alternative && mode == 1));
        const bool logOnly = !show && s_language < 0 && language == s_alternative;
        if (!show && !logOnly) continue;
        for (char* part = line; part;) {
            char* next = strchr(part, '\n');
            if (next) *next++ = 0;
            if (part[0]) {
                if (show) SUBTITLE_AddLine(part, 90);
                SUBTITLE_LogLine(part);
            }
            part = next;
        }
    }
}

// --- Objects ---------------------------------------------------------------------------------

Instance* CineChannel::LiveInstance(const CineChannelObject& o) const {
    if (!o.instance) return nullptr;
    // Validation comes first because the serial is read through the pointer. The serial must match
    // the one noted at binding, so a different instance found at the same address is not taken for
    // the bound one.
    const Instance* v = INSTANCE_Validate(o.instance);
    return v && o.instance->serial == o.serial ? o.instance : nullptr;
}

// Tests whether BindObjects would find what it needs, without creating anything: the player
// exists, and each other object is live or has an intro in the unit.
bool CineChannel::ObjectsReady() const {
    for (const CineChannelObject& o : m_objects) {
        if (o.introId == -1) {
            if (!g_gameTracker.playerInstance) return false;
            continue;
        }
        if (INSTANCE_FindByIntroId(o.introId)) continue;
        if (!STREAM_FindIntro(unitId, o.introId)) return false;
    }
    return true;
}

void CineChannel::BindObjects() {
    for (CineChannelObject& o : m_objects) {
        Instance* i = o.introId == -1 ? g_gameTracker.playerInstance.Get() : INSTANCE_FindByIntroId(o.introId);
        // An object that is not yet in the world is born from its intro. bornHere makes End mark
        // it dead again.
        if (!i && o.introId != -1) {
            if (Intro* intro = STREAM_FindIntro(unitId, o.introId)) i = INSTANCE_BirthFromIntro(intro, unitId, 0);
            if (i) {
                MSG_Post<kMsgScriptControl>(i, 1);
                o.bornHere = true;
            }
        }
        // An object that cannot be found keeps no instance; LiveInstance then returns null and the
        // later steps pass it over.
        if (!i) continue;
        o.instance = i;
        o.serial = i->serial;
        // While the channel poses it the instance is suspended from the
        // game's own handling (post-move handler, signal crossings, spawn
        // checks); the hand-back restores the bit as it was.
        o.savedHidden = (i->flags2 & INSTANCE_FLAG2_SUSPENDED) != 0;
        i->flags2 |= INSTANCE_FLAG2_SUSPENDED;
        if (i->characterProxy) PHYS_SuspendCharacterProxy(i->characterProxy);
        TellOfCineControl(i, 1);
        for (int32_t p = 0; p < i->softPartCount; ++p) {
            if (!FX_IsSoftBodyActive(i, p)) continue;
            // Active soft parts are noted before they are stopped, so End can start the same ones
            // again.
            o.activeParts.push_back(p);
            FX_StopSoftBodyPart(i, p);
        }
        // ApplyToInstance poses only instances with this flag, and End clears it.
        i->flags |= kInstanceFlagCineControlled;
        // These three are put back by End when restoreObjects is set.
        o.savedPosition = i->position;
        o.savedSegmentByte = i->centreSegment;
        o.savedUnit = i->unitId;
        if (i == g_gameTracker.playerInstance.Get() && gPlayer)
            for (ReachController* controller : gPlayer->reachControllers) PLAYER_ResetLookAtController(controller);
    }
    // End pops this mode under the same condition; the two must stay paired.
    if (!m_cameras.empty() && takeCamera) CAMERA_SetMode(&g_camera, 11);
}

void CineChannel::MarkObjects() {
    for (CineChannelObject& o : m_objects) {
        Instance* i = LiveInstance(o);
        if (i && (i->flags2 & kInstanceFlag2Pending)) i->flags2 &= ~kInstanceFlag2Pending;
    }
}

// Works out where the recording stands in the world, then brings each object's soft parts into
// line with the newest values.
void CineChannel::AfterDecode() {
    m_baseMatrix = MATH_IdentityMatrix;
    m_anchorAnglesZero = false;
    const Instance* player = g_gameTracker.playerInstance;
    for (const Anchor& a : m_anchors) {
        // The first anchor in the player's unit decides the placement. Without one, or when its
        // intro is not found, the base matrix stays the identity and recorded coordinates count as
        // world coordinates.
        if (!player || a.unitId != player->unitId) continue;
        const Intro* intro = STREAM_FindIntro(a.unitId, a.introId);
        if (!intro) break;
        Matrix anchor, inverse, introMatrix;
        SegmentTransform(a.valueIndex, true, &anchor);
        MATH_InvertMatrix(&inverse, anchor);
        introMatrix.FromEulerZYX(intro->rotation);
        introMatrix.SetTranslation(Vector(intro->position.x, intro->position.y, intro->position.z, 1));
        introMatrix.m[3][3] = 1.0f;
        // Undoing the anchor's recorded transform and applying the intro's carries recorded space
        // onto the world. Without rotation or scaling, an anchor recorded at x 100 and an intro at
        // x 500 move everything by 400.
        MATH_MatrixMultiply(&m_baseMatrix, introMatrix, inverse);
        m_anchorAnglesZero = Plain(a.valueIndex + 3) == 0.0f && Plain(a.valueIndex + 4) == 0.0f &&
                             Plain(a.valueIndex + 5) == 0.0f;
        break;
    }
    for (CineChannelObject& o : m_objects) {
        Instance* i = LiveInstance(o);
        const int32_t part = WholeValue(m_values[o.valueIndex].current);
        // The first pass only notes the selected part, so a soft body is started or stopped only
        // by a later change.
        if (m_firstPass) {
            o.partUnset = false;
            o.softPart = part;
            continue;
        }
        if (part != o.softPart && i) {
            if (o.softPart >= 0) FX_StopSoftBodyPart(i, o.softPart);
            if (part >= 0 && part < i->softPartCount) FX_StartSoftBodyPart(i, part);
            o.softPart = part < 0 ? -1 : part;
            if (part < 0) o.partUnset = true;
        }
        // Update sets settleFrame on a camera cut: a cut at frame 40 stores 41, and the frame
        // counter has reached 41 by the time this runs. On the first pass the settling waits for
        // the next call.
        if (o.settleFrame > 0 && m_frame >= o.settleFrame && i) {
            if (o.softPart >= 0) {
                FX_StopSoftBodyPart(i, o.softPart);
                FX_StartSoftBodyPart(i, o.softPart);
            }
            FX_SettleSoftBody(i, 30);
            o.settleFrame = -1;
        }
    }
    m_firstPass = false;
}

// --- The frame ------------------------------------------------------------------------------

void CineChannel::Update() {
    if (g_mainLoop.state == MAINSTATE_FRONT_END) return;
    // A channel on the shared ring stands still in this state, while one with its own data goes
    // on.
    if (g_mainLoop.state == MAINSTATE_ONE_MOVIE && m_sharedRing) return;
    if (m_frame == -1) return;
    if (!m_direct && !m_ringSize) return;

    // The clock in frames, kept where a frame number can follow it.
    const float clock = m_source ? std::clamp(m_source->Time(), 0.0f, float(kLastClockFrame)) : 0.0f;
    // m_frame is the next frame to decode, so a clock more than one frame behind it means time was
    // moved back. At frame 100, a clock of 98.5 rewinds and 99 does not. Records hold changes
    // against earlier ones, so decoding restarts from the first with cleared values.
    if (QENCine_IsPaused() && clock + 1.0f < float(m_frame) && m_headerRead) {
        m_readPos = m_rewindPos;
        m_frame = 0;
        for (CineValue& v : m_values) v = CineValue{};
    }

    const uint32_t capacity = m_direct ? m_directSize : m_ringSize - 1;
    if (!m_headerRead) {
        if (Available() < kCineHeaderLead) {
            if (m_dataEnded) Fail("the data ends inside the header");
            return;
        }
        uint8_t lead[kCineHeaderLead];
        Peek(0, lead, kCineHeaderLead);
        memcpy(&m_chunkSize, lead + 8, 4);
        // A block that can never fit would keep the channel waiting for ever, so it fails at once.
        if (m_chunkSize > capacity - kCineHeaderLead) {
            Fail("a header larger than its ring");
            return;
        }
        // Incomplete data is normally just late: nothing is consumed and the next Update tries
        // again. It is an error only when no more will come.
        if (Available() < kCineHeaderLead + m_chunkSize) {
            if (m_dataEnded) Fail("the data ends inside the header");
            return;
        }
        std::vector<uint8_t> header(m_chunkSize);
        Peek(kCineHeaderLead, header.data(), m_chunkSize);
        if (!DecodeHeader(header.data(), m_chunkSize)) {
            // DecodeHeader has already reported too many cameras and set the frame to -1; the test
            // avoids a second message.
            if (m_frame != -1) Fail("a malformed header");
            return;
        }
        // Blocks start at multiples of 16, so a total of 100 bytes consumes 112.
        Consume((kCineHeaderLead + m_chunkSize + 15) & ~15u);
        m_headerRead = true;
        m_rewindPos = m_readPos;
    }
    // The header is decoded ahead of the start, but the records wait for it.
    if (m_frame == -1 || !m_started) return;

    // A clock of 12.75 decodes up to frame 12 and leaves 0.75 to blend between the last two
    // records, so the picture runs about a frame behind the clock.
    int32_t target = int32_t(clock);
    m_fraction = clock - float(target);
    // Stepping takes one record per Update, whatever the clock says, and shows no blend towards
    // it.
    if (g_cineSingleStep || (g_gameTracker.gameFlags & kTrackerStepFlag)) {
        target = m_frame;
        m_fraction = 0.0f;
    }
    std::vector<uint8_t> record;
    while (target >= m_frame) {
        if (Available() < 4) {
            // With no further record at hand, the pose rests on the newest one instead of sliding
            // back towards the previous.
            m_fraction = 1.0f;
            if (m_dataEnded) Fail("the data ends before its last record");
            break;
        }
        uint32_t size;
        Peek(0, &size, 4);
        // The size word is counted in and the sum rounded up: a size of 30 takes 34, so 48 bytes.
        // 64 bits keep a size near the 32-bit limit from wrapping to a small number.
        const uint64_t whole = (uint64_t(size) + 4 + 15) & ~uint64_t(15);
        if (whole > capacity) {
            Fail("a record larger than its ring");
            return;
        }
        if (Available() < whole) {
            if (m_dataEnded) Fail("the data ends inside a record");
            break;
        }
        // The first frame waits, undecoded, until its objects can be bound.
        if (m_firstFrame && !m_objects.empty() && !ObjectsReady()) return;
        record.resize(size);
        Peek(4, record.data(), size);
        if (!DecodeRecord(record.data(), size)) {
            Fail("a record whose values or text run past it");
            return;
        }
        Consume(uint32_t(whole));
        if (m_frame == -1) return;
        // Binding follows the first good record, so no object is taken from the game before there
        // are values to pose it with.
        if (m_firstFrame) {
            BindObjects();
            m_firstFrame = false;
        }
        for (size_t t = 0; t < m_triggers.size(); ++t) {
            const float now = m_values[m_triggers[t].valueIndex].current;
            // Fires on the rise from 0 and not while the value stays up: 0, 1, 1, 0, 1 fires at
            // the second and fifth records. Frame 0 also fires without a rise.
            if (now > 0.0f && (m_triggerBefore[t] == 0.0f || m_frame == 0))
                EVENT_CallUnitTrigger(m_triggerUnit, m_triggers[t].trigger);
            m_triggerBefore[t] = now;
        }
        if (!m_cameras.empty()) {
            const int32_t camera = ActiveCamera();
            if (FlagsValue(Plain(camera + kCameraFlags)) & kCameraNoInterpolation)
                for (CineChannelObject& o : m_objects) o.settleFrame = m_frame + 1;
        }
        ++m_frame;
    }
    // Before the first record is bound there are no objects or values to work on.
    if (!m_firstFrame) AfterDecode();
}

// The first camera flagged active wins, then the first in the list. -1 means there are none, so
// callers test the list before using the result as an index.
int32_t CineChannel::ActiveCamera() const {
    for (int32_t c : m_cameras)
        if (FlagsValue(m_values[c + kCameraFlags].current) & kCameraActive) return c;
    return m_cameras.empty() ? -1 : m_cameras[0];
}

// Poses one bound instance from the current values. False means the channel does not hold it or is
// not ready, and the instance is left unchanged.
bool CineChannel::ApplyToInstance(Instance* instance) {
    if (m_firstFrame || !m_started || !instance || !(instance->flags & kInstanceFlagCineControlled)) return false;
    CineChannelObject* object = nullptr;
    for (CineChannelObject& o : m_objects)
        if (LiveInstance(o) == instance) object = &o;
    if (!object) return false;
    instance->flags |= INSTANCE_FLAG_DRAWN;
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    const int32_t modelSegments = model ? model->segmentCount : object->segmentCount;
    bool interpolate = true;
    // The active camera's cut flag also stops the blending of objects; otherwise they would slide
    // between two unrelated poses across the cut.
    if (!m_cameras.empty())
        interpolate = !(FlagsValue(Plain(ActiveCamera() + kCameraFlags)) & kCameraNoInterpolation);

    std::vector<Matrix> world(size_t(std::max(modelSegments, object->segmentCount)));
    // The recording and the model can differ in length. Only segments that both have are posed
    // from values; the model's remaining ones are handled by the second loop.
    const int32_t count = std::min(object->segmentCount, modelSegments);
    for (int32_t s = 0; s < count; ++s) {
        // Skips the object's own two values: with valueIndex 100, segment 3 starts at 132.
        const int32_t base = object->valueIndex + 2 + 10 * s;
        Matrix local;
        SegmentTransform(base, interpolate, &local);
        const uint32_t flags = FlagsValue(Plain(base + 9));
        const int32_t parentIndex = model ? model->segments[s].parent : -1;
        const Matrix* parent = &m_baseMatrix;
        if (s > 0 && (flags & kSegmentHangFromFirst)) parent = &world[0];
        else if (parentIndex >= 0 && parentIndex < s) parent = &world[size_t(parentIndex)];
        // Takes the parent's scale out of the child: parent axes of length 2 scale the local
        // matrix by 0.5. A zero length would divide by zero, so such a parent is left as it is.
        if (parent != &m_baseMatrix && (flags & kSegmentDivideParentScale)) {
            const Vector sx = parent->Row(0), sy = parent->Row(1), sz = parent->Row(2);
            const float lx = std::sqrt(sx.x * sx.x + sx.y * sx.y + sx.z * sx.z);
            const float ly = std::sqrt(sy.x * sy.x + sy.y * sy.y + sy.z * sy.z);
            const float lz = std::sqrt(sz.x * sz.x + sz.y * sz.y + sz.z * sz.z);
            if (lx > 0 && ly > 0 && lz > 0) local.ScaleColumns(Vector(1 / lx, 1 / ly, 1 / lz, 0));
        }
        MATH_MatrixMultiply(&world[size_t(s)], *parent, local);
        if (Matrix* m = INSTANCE_SegmentMatrixAt(instance, s, nullptr)) {
            // The bind inverse turns the joint's matrix into one for the model as it was bound.
            // The translation is then replaced by the joint's own world position.
            MATH_MatrixMultiply(m, world[size_t(s)], object->bindInverse[size_t(s)]);
            m->SetTranslation(world[size_t(s)].Row(3));
        }
    }
    // Segments without recorded values follow their parent rigidly, set off by the model's own
    // offset.
    for (int32_t s = count; s < modelSegments && model; ++s) {
        const int32_t p = model->segments[s].parent;
        world[size_t(s)] = p >= 0 && p < s ? world[size_t(p)] : m_baseMatrix;
        Vector moved;
        world[size_t(s)].MulPoint(&moved, model->segments[s].offset);
        world[size_t(s)].SetTranslation(Vector(moved.x, moved.y, moved.z, 1));
        if (Matrix* m = INSTANCE_SegmentMatrixAt(instance, s, nullptr)) *m = world[size_t(s)];
    }
    // The object's second value picks the centre segment; a number out of range falls back to
    // segment 0.
    const int32_t selector = WholeValue(Plain(object->valueIndex + 1));
    instance->centreSegment = uint8_t(selector >= 0 && selector < object->segmentCount ? selector : 0);
    // Offset 11 is the flags value of segment 0. The unit comes from the floor probe in
    // ApplyToCamera, so this has no effect until a probe has hit something.
    if (object->fileSegments > 0 && (FlagsValue(Plain(object->valueIndex + 11)) & kSegmentFollowFloorUnit) &&
        m_floorUnit)
        INSTANCE_SetUnit(instance, m_floorUnit);
    // The instance's position follows segment 0, so code that reads only the position finds it
    // where it is drawn.
    if (count > 0) {
        const Vector t = world[0].Row(3);
        instance->position = Vector(t.x, t.y, t.z, 1);
    }
    return true;
}

bool CineChannel::ApplyToCamera(Camera* camera) {
    if (m_cameras.empty() || m_values.empty()) return false;
    const int32_t c = ActiveCamera();
    m_activeCamera = c;
    const bool interpolate = !(FlagsValue(Plain(c + kCameraFlags)) & kCameraNoInterpolation);
    Matrix transform, rx, placed, m;
    SegmentTransform(c, interpolate, &transform);
    // A quarter turn about x, applied before the recorded transform, fits the recorded camera axes
    // to the game's.
    rx.FromEulerXYZ(Vector(-kPi / 2, 0, 0, 0));
    MATH_MatrixMultiply(&placed, m_baseMatrix, transform);
    MATH_MatrixMultiply(&m, placed, rx);
    Vector angles;
    MATH_MatrixToEuler(&angles, m, EULER_ORDER_XYZ);
    bool negative = false;
    for (int32_t k : {0, 1, 2, kCameraFov})
        if (Plain(c + k) < 0.0f) negative = true;
    // With an unrotated anchor and no negative scale or field of view, the angles come straight
    // from the stream with the same quarter turn taken off, instead of being recovered from the
    // matrix.
    if (m_anchorAnglesZero && !negative)
        angles = Vector(Angle(c + 3) - kPi / 2, Angle(c + 4), Angle(c + 5), 0);
    // Rotation and position are stored before the projection is set, because
    // CAMERA_SetProjectionDistance rebuilds the view from the camera's fields.
    camera->rotation = Vector(angles.x, angles.y, angles.z, 0);
    const Vector t = m.Row(3);
    camera->position = Vector(t.x, t.y, t.z, 1);
    const float f = interpolate ? Value(c + kCameraFov) : Plain(c + kCameraFov);
    // A field of view of 0 or less, or not finite, keeps the projection.
    if (f > 0.0f && std::isfinite(f)) {
        const float g = f * 0.5f;
        const float g2 = g * g;
        // The first five terms of the tangent series for half the angle. A field of view of 1
        // radian gives 0.5463, and 256 / 0.5463 is a distance of about 469.
        const float tangent = g * (1.0f + g2 * (0.33333334f + g2 * (0.13333334f + g2 * (0.053968254f + g2 * 0.021869488f))));
        if (tangent > 0.0f) CAMERA_SetProjectionDistance(camera, 256.0f / tangent);
    }
    if (FlagsValue(Plain(c + kCameraFlags)) & kCameraProbeFloor) {
        ProbeResult probe{};
        probe.start = camera->position;
        probe.end = camera->position;
        probe.end.z -= 65536.0f;
        PHYS_LineProbe(kFloorProbeMask, &probe, nullptr);
        // A miss keeps the unit found by an earlier probe.
        if (probe.kind != 0 && probe.instance) m_floorUnit = probe.instance->unitId;
    }
    CINE_ZoomReadout(camera->projectionDistance, 150.0f);
    return true;
}

// Hands objects, camera and clock back to the game. It acts once, and a channel that was never
// started changes nothing and calls no trigger.
void CineChannel::End() {
    if (m_ended) return;
    m_ended = true;
    if (!m_started) return;
    CINE_EndOwnedEffects();
    // Objects are released in the reverse of the order in which they were bound.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        CineChannelObject& o = *it;
        Instance* i = LiveInstance(o);
        if (!i) continue;
        const bool player = i == g_gameTracker.playerInstance.Get();
        // There are three ways to leave an object: back at its saved place, at the header's end
        // pose, or where the cinematic left it. An end position near zero counts as not given.
        if (restoreObjects) {
            if (player) INSTANCE_DropPlayerToGround(i, o.savedPosition);
            else INSTANCE_SetPosition(i, o.savedPosition);
            i->centreSegment = o.savedSegmentByte;
            if (i->unitId != o.savedUnit) INSTANCE_SetUnit(i, o.savedUnit);
        } else if (!NearZero(o.endPosition)) {
            Vector p = o.endPosition;
            // The end position is relative to the intro of the first anchor in its unit; without
            // such an anchor or intro it is used as it stands.
            for (const Anchor& a : m_anchors) {
                if (a.unitId != o.endAnchorUnit) continue;
                if (const Intro* intro = STREAM_FindIntro(a.unitId, a.introId))
                    p = Vector(p.x + intro->position.x, p.y + intro->position.y, p.z + intro->position.z, 1);
                break;
            }
            p.w = 1.0f;
            INSTANCE_SetPosition(i, p);
            i->rotation = Vector(o.endRotation.x, o.endRotation.y, o.endRotation.z, i->rotation.w);
        } else {
            // The object stays where it is but is stood upright, keeping its turn about z.
            i->rotation.x = 0.0f;
            i->rotation.y = 0.0f;
        }
        // The part chosen by the cinematic is stopped before the earlier ones restart, since it
        // may be among them.
        if (o.softPart >= 0) FX_StopSoftBodyPart(i, o.softPart);
        for (int32_t p : o.activeParts) FX_StartSoftBodyPart(i, p);
        if (o.savedHidden) i->flags2 |= INSTANCE_FLAG2_SUSPENDED;
        else i->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
        if (i->characterProxy) PHYS_ResumeCharacterProxy(i->characterProxy);
        TellOfCineControl(i, 0);
        i->flags &= ~kInstanceFlagCineControlled;
        i->flags2 |= kInstanceFlag2Restored;
        // The body is set after the instance has its final position, so physics resumes from
        // there.
        if (i->physicsBody) PHYS_SetBodyFromMatrix(i->physicsBody, i);
        if (o.bornHere) i->flags |= INSTANCE_FLAG_DEAD;
        if (PlayerObject* object = player ? PLAYER_GetPlayerObject(i) : nullptr) {
            MSG_QueuePurge(&object->pending, 0);
            MSG_QueuePurge(&object->deferred, 0);
        }
    }
    if (!m_cameras.empty()) {
        // The follow camera takes over with its angles blending and its
        // first two frames jumping to their goal, not sweeping in from
        // where the channel's camera left the eye.
        g_camera.blendAngles = kHandBackBlendAngles;
        g_camera.cut = kHandBackCutFrames;
    }
    if (!m_cameras.empty() && takeCamera) {
        // The yaw is read before the mode is popped, as popping may change the camera. 651.8986 is
        // 4096 / 2pi, so a quarter turn becomes about 1024.
        const float yaw = g_camera.rotation.z;
        CAMERA_PopMode(&g_camera);
        if (!restoreObjects) CAMERA_SetYaw(&g_camera, int32_t(yaw * 651.8986f));
    }
    QENCine_SetStreamDrivesTime(false);
    CINE_CallUnitTrigger(unitId, endTrigger);
}
