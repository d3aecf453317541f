/*
 * Serialises cinematics into little-endian bytes, in two separate halves. For event blocks, the
 * event functions return a type name with a closure, and CINEKIT_Block runs these closures while
 * it writes the tracks, so that padding falls where the block really stands. For channel streams,
 * the index functions lay out one flat list of values per frame; the header stores those indices
 * and the frame records store the values as runs. The resulting pieces can be joined as they are
 * or wrapped as chunks of a stream image or file. Both halves write through CineKitBytes, whose
 * alignment counts from the start of its buffer.
 */
#include "tools/cine/cine_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/audio/mul_writer.h"

// Padding depends on the whole buffer's size, not on where the current event or key began. A
// writer and its reader must therefore align at the same places, or what follows is read shifted.
void CineKitBytes::A2() {
    if (m_bytes.size() & 1) m_bytes.push_back(0);
}

void CineKitBytes::A4() {
    while (m_bytes.size() & 3) m_bytes.push_back(0);
}

// Low byte first by shifting, so the output doesn't depend on the byte order of the machine that
// runs the tool.
void CineKitBytes::U16(uint16_t v) {
    m_bytes.push_back(uint8_t(v));
    m_bytes.push_back(uint8_t(v >> 8));
}

void CineKitBytes::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
}

void CineKitBytes::F32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    U32(bits);
}

// No length is stored; the zero byte is what ends the text, so the text itself must not contain
// one.
void CineKitBytes::Text(const std::string& text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
}

// --- Events --------------------------------------------------------------------------------

CineKitEvent CINEKIT_CameraSelect(int32_t entityIndex) {
    // The closure captures its values by copy because it runs later, when WriteEvents reaches the
    // event. Only then is the position known: "CameraSelect" and its zero take 13 bytes, so a name
    // starting at offset 2 ends at 15 and needs one byte of padding.
    return {"CameraSelect", [=](CineKitBytes& b) {
                b.A4();
                b.S32(entityIndex);
            }};
}

CineKitEvent CINEKIT_Hide(bool hidden) {
    return {"Hide", [=](CineKitBytes& b) { b.U8(hidden); }};
}

CineKitEvent CINEKIT_HideActor(int32_t introId, bool hidden) {
    return {"HideActor", [=](CineKitBytes& b) {
                b.A4();
                b.S32(introId);
                b.U8(hidden);
            }};
}

CineKitEvent CINEKIT_DebugText(const std::string& text, uint32_t frames) {
    return {"DebugText", [=](CineKitBytes& b) {
                // The text comes first and unaligned, right behind the type name; the padding
                // after it depends on its length.
                b.Text(text);
                b.A4();
                b.U32(frames);
            }};
}

CineKitEvent CINEKIT_Animate(int32_t mode, int32_t anim, int32_t blend, int32_t startFrame, bool motionRate) {
    return {"Animate", [=](CineKitBytes& b) {
                b.A4();
                for (int32_t v : {mode, anim, blend, startFrame, 4096}) b.S32(v);
                b.U8(motionRate);
            }};
}

CineKitEvent CINEKIT_Cinematic(const CineKitCinematic& c) {
    return {"Cinematic", [=](CineKitBytes& b) {
                b.A4();
                b.U32(c.unitId);
                b.A2();
                // Four 16-bit values after an aligned 32-bit id keep the position a multiple of
                // four, so neither the A2 before nor the A4 after them adds bytes. The third value
                // is fixed at 0. The stream name goes last because its length varies.
                for (int16_t v : {c.kind, c.takeCamera, int16_t(0), c.placeAtEnd}) b.U16(uint16_t(v));
                b.A4();
                b.U32(c.endTrigger);
                b.U32(c.image);
                b.U32(0);
                b.Text(c.streamName);
            }};
}

CineKitEvent CINEKIT_ScreenWipe(int16_t channel, int16_t preset, int16_t frames) {
    return {"ScreenWipe", [=](CineKitBytes& b) {
                b.A2();
                for (int16_t v : {channel, preset, frames}) b.U16(uint16_t(v));
            }};
}

CineKitEvent CINEKIT_Sound(int16_t start, int16_t entry) {
    return {"Sound", [=](CineKitBytes& b) {
                b.A2();
                b.U16(uint16_t(start));
                b.U16(uint16_t(entry));
            }};
}

CineKitEvent CINEKIT_Sound2D(uint32_t soundId) {
    return {"Sound2D", [=](CineKitBytes& b) {
                b.A2();
                // The first value is fixed at 1, in the place where CINEKIT_Sound writes its start
                // argument. The id needs its own alignment, as this 16-bit value can leave the
                // position at an odd multiple of two.
                b.U16(1);
                b.A4();
                b.U32(soundId);
            }};
}

CineKitEvent CINEKIT_ScriptMessage(uint32_t unitId, uint32_t trigger) {
    return {"ScriptMessage", [=](CineKitBytes& b) {
                b.A4();
                b.U32(unitId);
                b.U32(trigger);
            }};
}

CineKitEvent CINEKIT_Floor(bool snap) {
    return {"Floor", [=](CineKitBytes& b) { b.U8(snap); }};
}

CineKitEvent CINEKIT_CameraShake(float duration, float intensity, bool rumble, bool envelope, float fadeIn,
                                 float fadeOut) {
    return {"CameraShake", [=](CineKitBytes& b) {
                b.A4();
                b.F32(duration);
                b.A4();
                b.F32(intensity);
                b.U8(rumble);
                b.U8(envelope);
                // The payload ends at the flag when there is no envelope, and both fade times are
                // dropped. A reader has to test the flag before it expects them.
                if (!envelope) return;
                b.A4();
                b.F32(fadeIn);
                b.A4();
                b.F32(fadeOut);
            }};
}

namespace {

// A ramp is one flag byte, followed by a time and exactly 64 samples only if a curve is given. A
// shorter curve is held at its last value, so {0, 1} becomes one 0 and 63 ones; samples past the
// 64th are left out. The early return also keeps back() from being called on an empty curve.
void WriteRamp(CineKitBytes& b, const CineKitRamp& ramp) {
    b.U8(!ramp.curve.empty());
    if (ramp.curve.empty()) return;
    b.A4();
    b.F32(ramp.time);
    for (int i = 0; i < 64; ++i) {
        b.A4();
        b.F32(i < int(ramp.curve.size()) ? ramp.curve[size_t(i)] : ramp.curve.back());
    }
}

}  // namespace

CineKitEvent CINEKIT_Fsfx(int16_t on, int32_t effectId, float strength, uint32_t unitId, const CineKitRamp& ramp) {
    return {"FSFX", [=](CineKitBytes& b) {
                b.A2();
                b.U16(uint16_t(on));
                b.A4();
                b.S32(effectId);
                b.F32(strength);
                b.U32(unitId);
                WriteRamp(b, ramp);
            }};
}

CineKitEvent CINEKIT_EffectOnce(const std::vector<uint32_t>& records, int32_t countOverride) {
    return {"EffectOnce", [=](CineKitBytes& b) {
                b.A4();
                // An override of 0 or more replaces only the stored count, not the list: 5 with
                // two records writes 5 followed by two ids. This makes blocks whose count
                // disagrees with their data; a negative value stores the real count.
                b.U32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(records.size()));
                for (uint32_t r : records) b.U32(r);
            }};
}

CineKitEvent CINEKIT_Cineractive(bool holdCamera, float a, float b2) {
    return {"Cineractive", [=](CineKitBytes& b) {
                b.U8(holdCamera);
                b.A4();
                b.F32(a);
                b.F32(b2);
            }};
}

CineKitEvent CINEKIT_Timescale(int32_t percent, const CineKitRamp& ramp) {
    return {"Timescale", [=](CineKitBytes& b) {
                b.A4();
                b.S32(percent);
                WriteRamp(b, ramp);
            }};
}

// --- Blocks --------------------------------------------------------------------------------

namespace {

// No payload size is stored, so a reader must know the layout of each type to find the next event.
// The count has 16 bits, which limits a list to 65535 events. An event without a payload is just
// its name.
void WriteEvents(CineKitBytes& b, const std::vector<CineKitEvent>& events) {
    b.A2();
    b.U16(uint16_t(events.size()));
    for (const CineKitEvent& e : events) {
        b.Text(e.type);
        if (e.payload) e.payload(b);
    }
}

void WriteEventKeys(CineKitBytes& b, const std::vector<CineKitEventKey>& keys) {
    b.A2();
    b.U16(uint16_t(keys.size()));
    for (const CineKitEventKey& k : keys) {
        // Aligned for each key, since the events of the key before end at any offset.
        b.A4();
        b.F32(k.time);
        WriteEvents(b, k.events);
    }
}

void WriteScalarKeys(CineKitBytes& b, const std::vector<CineKitScalarKey>& keys) {
    b.A2();
    b.U16(uint16_t(keys.size()));
    for (const CineKitScalarKey& k : keys) {
        b.A4();
        b.F32(k.value);
        b.F32(k.slope);
        b.F32(k.time);
    }
}

// The handle is stored as an absolute value like the key itself, not as a slope;
// CINEKIT_EntityTrack shows how one is derived. The key's events follow its time directly, so the
// next key has to align again.
void WriteVectorKeys(CineKitBytes& b, const std::vector<CineKitVectorKey>& keys) {
    b.A2();
    b.U16(uint16_t(keys.size()));
    for (const CineKitVectorKey& k : keys) {
        b.A4();
        for (float v : k.value) b.F32(v);
        for (float v : k.handle) b.F32(v);
        b.F32(k.time);
        WriteEvents(b, k.events);
    }
}

}  // namespace

std::vector<uint8_t> CINEKIT_Block(const CineKitBlock& block) {
    CineKitBytes b;
    b.U16(block.version);
    b.U16(block.flags);
    b.Text(block.name);
    b.A4();
    b.S32(block.triggerNumber);
    b.U32(0);
    b.F32(block.length);
    b.A2();
    b.U16(uint16_t(block.tracks.size()));
    for (const CineKitTrack& t : block.tracks) {
        b.A2();
        // 0 stands for the usual mark 0x1234, so an override can be any 16-bit value but 0.
        b.U16(t.markOverride ? t.markOverride : 0x1234);
        b.U8(t.kind);
        // The kind decides which lists are written; the others are ignored even if filled. Kind 2
        // takes scalar keys, 1 and 3 take event keys, 4 takes the full entity layout in this fixed
        // order, and another kind ends after its kind byte.
        switch (t.kind) {
            case 2: WriteScalarKeys(b, t.scalarKeys); break;
            case 4:
                b.Text(t.label);
                b.A4();
                b.S32(t.targetTrack);
                for (float v : t.vectorParam) {
                    b.A4();
                    b.F32(v);
                }
                b.S32(t.bindKey);
                // The flags are single bytes, so the binding type behind them has to be aligned
                // again.
                for (uint8_t f : t.flags) b.U8(f);
                b.A4();
                b.U32(t.bindingType);
                WriteVectorKeys(b, t.positionKeys);
                WriteScalarKeys(b, t.scalarKeys);
                WriteVectorKeys(b, t.scaleKeys);
                WriteEventKeys(b, t.eventKeys);
                break;
            case 1:
            case 3: WriteEventKeys(b, t.eventKeys); break;
            default: break;
        }
    }
    // The end mark follows the last track, whose data may end at an odd offset. The final padding
    // brings the block's size to a multiple of four.
    b.A2();
    b.U16(block.endMark);
    b.A4();
    return std::move(b.Bytes());
}

// Each point needs at least three components and times needs an entry for each point. Times must
// rise strictly, because the slopes divide by their differences.
CineKitTrack CINEKIT_EntityTrack(int32_t bindKey, const std::vector<std::vector<float>>& points,
                                 const std::vector<float>& times) {
    CineKitTrack t;
    t.kind = 4;
    t.bindKey = bindKey;
    for (size_t i = 0; i < points.size(); ++i) {
        // Handles a third of the way to the neighbours make straight lines
        // at constant speed between the keys.
        CineKitVectorKey k{};
        for (int c = 0; c < 3; ++c) {
            k.value[c] = points[i][size_t(c)];
            const float next = i + 1 < points.size() ? points[i + 1][size_t(c)] : points[i][size_t(c)];
            const float prev = i > 0 ? points[i - 1][size_t(c)] : points[i][size_t(c)];
            const float dtNext = i + 1 < times.size() ? times[i + 1] - times[i] : 1.0f;
            const float dtPrev = i > 0 ? times[i] - times[i - 1] : 1.0f;
            // The slope looks ahead, and only the last key looks back. With x going from 0 to 30
            // over times 0 to 10 the slope is 3 and the first handle 0 + 3 / 3 = 1; the reader's
            // control point is then 0 + 1 x 10 = 10, a third of the way. A single point gets slope
            // 0, so its handle equals its value.
            const float slope = i + 1 < points.size() ? (next - k.value[c]) / dtNext : (k.value[c] - prev) / dtPrev;
            // The reader's control point is value + (handle - value) x d: a
            // third of the slope over the segment.
            k.handle[c] = k.value[c] + slope / 3.0f;
        }
        k.time = times[i];
        t.positionKeys.push_back(k);
    }
    return t;
}

// The keys reach the block only with a kind for which CINEKIT_Block writes event keys, so 2 would
// drop them.
CineKitTrack CINEKIT_EventTrack(const std::vector<CineKitEventKey>& keys, uint8_t kind) {
    CineKitTrack t;
    t.kind = kind;
    t.eventKeys = keys;
    return t;
}

// --- Channel streams -------------------------------------------------------------------------

int32_t CINEKIT_AnchorValue(const CineKitChannel&, int32_t n) {
    // Anchors come first in a frame's values with nine each, so anchor 2 starts at 18.
    return 9 * n;
}

// Objects follow the anchors, each with 2 values and 10 per segment. Behind two anchors, an object
// of 3 segments starts at 18 and the next one at 18 + 2 + 30 = 50. Passing the number of objects
// gives the end of them all, which CINEKIT_CameraValue relies on.
int32_t CINEKIT_ObjectValue(const CineKitChannel& c, int32_t n) {
    int32_t at = 9 * int32_t(c.anchors.size());
    for (int32_t i = 0; i < n; ++i) at += 2 + 10 * c.objects[size_t(i)].segments;
    return at;
}

// Cameras take 11 values each behind the last object. The position uses the real cameraCount and
// not the override, so an override doesn't move any values.
int32_t CINEKIT_CameraValue(const CineKitChannel& c, int32_t n) {
    return CINEKIT_ObjectValue(c, int32_t(c.objects.size())) + 11 * n;
}

// One value per trigger, behind the cameras. These functions build on each other, so changing the
// size of one kind moves the kinds after it in the header and the frames alike.
int32_t CINEKIT_TriggerValue(const CineKitChannel& c, int32_t n) {
    return CINEKIT_CameraValue(c, c.cameraCount) + n;
}

int32_t CINEKIT_ValueCount(const CineKitChannel& c) {
    return CINEKIT_TriggerValue(c, int32_t(c.triggers.size()));
}

namespace {

void Pad16(std::vector<uint8_t>& v) {
    while (v.size() % 16) v.push_back(0);
}

std::vector<uint8_t> Header(const CineKitChannel& c) {
    CineKitBytes body;
    for (int i = 0; i < 16; ++i) body.U32(0);
    body.S32(c.unitId);
    // Byte offsets in body where a value index was written, in writing order; the shift near the
    // end uses the last one.
    std::vector<int32_t> indices;
    body.U32(uint32_t(c.anchors.size()));
    for (size_t i = 0; i < c.anchors.size(); ++i) {
        body.S32(c.anchors[i].unitId);
        body.S32(c.anchors[i].introId);
        indices.push_back(int32_t(body.Size()));
        body.S32(CINEKIT_AnchorValue(c, int32_t(i)));
    }
    body.U32(uint32_t(c.objects.size()));
    for (size_t i = 0; i < c.objects.size(); ++i) {
        const CineKitObject& o = c.objects[i];
        body.S32(o.introId);
        body.S32(o.segments);
        indices.push_back(int32_t(body.Size()));
        body.S32(CINEKIT_ObjectValue(c, int32_t(i)));
        for (int32_t s = 0; s < o.segments; ++s) {
            for (int k = 0; k < 16; ++k) {
                // A segment without a matrix of exactly 16 floats gets the identity: elements 0,
                // 5, 10 and 15 are the ones divisible by 5.
                const bool given = size_t(s) < o.bind.size() && o.bind[size_t(s)].size() == 16;
                body.F32(given ? o.bind[size_t(s)][size_t(k)] : (k % 5 == 0 ? 1.0f : 0.0f));
            }
        }
    }
    // As with EffectOnce, the override changes the stored count alone; the loop below still writes
    // cameraCount entries.
    body.U32(uint32_t(c.cameraCountOverride >= 0 ? c.cameraCountOverride : c.cameraCount));
    for (int32_t i = 0; i < c.cameraCount; ++i) {
        indices.push_back(int32_t(body.Size()));
        body.S32(CINEKIT_CameraValue(c, i));
    }
    body.S32(c.triggerUnit);
    body.U32(uint32_t(c.triggers.size()));
    for (size_t i = 0; i < c.triggers.size(); ++i) {
        body.S32(c.triggers[i].trigger);
        indices.push_back(int32_t(body.Size()));
        body.S32(CINEKIT_TriggerValue(c, int32_t(i)));
    }
    body.U32(0);
    for (const CineKitEnd& e : c.ends) {
        for (float v : e.position) body.F32(v);
        for (float v : e.rotation) body.F32(v);
        body.S32(e.anchorUnit);
    }
    std::vector<uint8_t> bytes = std::move(body.Bytes());
    // Shifts only the index written last: the last trigger's if there are triggers, otherwise the
    // last camera's, object's or anchor's. The frames keep their layout, so a shift makes the
    // header point past or before the real value.
    if (c.valueIndexShift && !indices.empty()) {
        int32_t v;
        memcpy(&v, bytes.data() + indices.back(), 4);
        v += c.valueIndexShift;
        memcpy(bytes.data() + indices.back(), &v, 4);
    }
    // Twelve bytes go in front: two zero words and the body's size. The size counts neither these
    // words nor the padding, which is computed over both parts together.
    CineKitBytes lead;
    lead.U32(0);
    lead.U32(0);
    lead.U32(uint32_t(bytes.size()));
    std::vector<uint8_t> out = std::move(lead.Bytes());
    out.insert(out.end(), bytes.begin(), bytes.end());
    Pad16(out);
    return out;
}

}  // namespace

// Returns the header, one record per frame in the given order and, if wanted, an end record. Each
// piece is padded to 16 bytes by itself, so pieces can be joined or put into separate chunks
// without further alignment.
std::vector<std::vector<uint8_t>> CINEKIT_ChannelPieces(const CineKitChannel& c) {
    std::vector<std::vector<uint8_t>> pieces{Header(c)};
    const size_t count = size_t(CINEKIT_ValueCount(c));
    // Each slot's run: a constant stretch goes as one word and value, a
    // changing one as a flagged run with a value per frame.
    std::vector<uint32_t> runLeft(count, 0);
    std::vector<uint32_t> flagged(count, 0);
    std::vector<std::vector<float>> table;
    // A frame with fewer values than the channel has keeps the previous frame's for the rest,
    // starting from 0; extra values are ignored. The table is therefore full in each row and the
    // run search below needs no check for short frames.
    std::vector<float> last(count, 0.0f);
    for (const CineKitFrame& f : c.frames) {
        for (size_t i = 0; i < count && i < f.values.size(); ++i) last[i] = f.values[i];
        table.push_back(last);
    }
    for (size_t n = 0; n < c.frames.size(); ++n) {
        CineKitBytes r;
        // The number is the caller's own, while run lengths count records, so gaps in the
        // numbering don't affect the runs.
        r.S32(c.frames[n].number);
        for (size_t i = 0; i < count; ++i) {
            const float v = table[n][i];
            if (runLeft[i] == 0) {
                size_t same = 1;
                while (n + same < table.size() && table[n + same][i] == v) ++same;
                // Two equal values already make a constant run. A value on the last frame has no
                // successor to compare with and also goes as a constant run, of length 1.
                if (same >= 2 || n + 1 == table.size()) {
                    runLeft[i] = uint32_t(same);
                    flagged[i] = 0;
                } else {
                    // The changing run stops before the first value that repeats, leaving it to
                    // open a constant run. For 1, 2, 3, 3, 3 the first frame opens a flagged run
                    // of 2, the third a constant run of 3.
                    size_t changing = 1;
                    while (n + changing < table.size() &&
                           !(n + changing + 1 < table.size() && table[n + changing + 1][i] == table[n + changing][i]))
                        ++changing;
                    runLeft[i] = uint32_t(changing);
                    flagged[i] = 1;
                }
                // The length sits below bit 28 and the flag in it. In the example above frame 0
                // writes 0x10000002 and 1, frame 1 writes only 2, frame 2 writes 3 as the length
                // and 3 as the value, and the last two frames write nothing for the slot.
                r.U32(runLeft[i] | (flagged[i] << 28));
                r.F32(v);
            } else if (flagged[i]) {
                r.F32(v);
            }
            // The frame that opens a run counts as part of it, so the decrement applies to it too
            // and the next run opens just when this one is used up.
            --runLeft[i];
        }
        // The text is stored with its length and no closing zero.
        r.U32(uint32_t(c.frames[n].text.size()));
        std::vector<uint8_t> body = std::move(r.Bytes());
        body.insert(body.end(), c.frames[n].text.begin(), c.frames[n].text.end());
        CineKitBytes size;
        // The size covers the record's body but neither itself nor the padding, so a reader has to
        // round up to 16 to reach the next record.
        size.U32(uint32_t(body.size()));
        std::vector<uint8_t> record = std::move(size.Bytes());
        record.insert(record.end(), body.begin(), body.end());
        Pad16(record);
        pieces.push_back(std::move(record));
    }
    if (c.endRecord) {
        CineKitBytes e;
        // The end is a record with a body of 4 bytes holding only frame number -1, so no real
        // frame may use that number.
        e.U32(4);
        e.S32(-1);
        std::vector<uint8_t> record = std::move(e.Bytes());
        Pad16(record);
        pieces.push_back(std::move(record));
    }
    return pieces;
}

std::vector<uint8_t> CINEKIT_ChannelStream(const CineKitChannel& channel) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : CINEKIT_ChannelPieces(channel)) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds the image by hand: a zeroed header area with just three words set, then the pieces as
// chunks in order. With a non-zero otherType a 20-byte chunk of that type goes before each piece,
// so a reader has to skip foreign chunks to find the cinematic ones.
std::vector<uint8_t> CINEKIT_StreamImage(const CineKitChannel& channel, int32_t length, bool usesSharedRing,
                                         uint32_t otherType) {
    std::vector<uint8_t> image(kMulDataOffset, 0);
    const uint32_t shared = usesSharedRing ? 1 : 0, data = 1;
    memcpy(image.data() + 32, &shared, 4);
    memcpy(image.data() + 36, &data, 4);
    memcpy(image.data() + 200, &length, 4);
    for (const std::vector<uint8_t>& p : CINEKIT_ChannelPieces(channel)) {
        if (otherType) AUDIOKIT_AppendMulChunk(image, otherType, std::vector<uint8_t>(20, 0xAB));
        AUDIOKIT_AppendMulChunk(image, MULCHUNK_CINE, p);
    }
    return image;
}

// Goes through the regular stream writer instead, which needs sound to carry the pieces: one
// silent channel lasting frames / 30 seconds plus 64 samples, so 60 frames give two seconds. The
// length uses the descriptor's default sample rate.
std::vector<uint8_t> CINEKIT_StreamFile(const CineKitChannel& channel, float frames) {
    MulDesc desc;
    desc.cinematic = 1;
    desc.duration = frames;
    desc.channels = {std::vector<int16_t>(size_t(frames / 30.0f * float(desc.sampleRate)) + 64, 0)};
    desc.blocksPerChunk = 20;
    uint32_t before = 0;
    // The pieces are numbered from 0 in stream order, so the header has 0 and the first frame 1.
    for (const std::vector<uint8_t>& p : CINEKIT_ChannelPieces(channel)) desc.extra.push_back({before++, MULCHUNK_CINE, p});
    return AUDIOKIT_MulFile(desc);
}
