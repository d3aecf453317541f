/*
 * Builds camera records in memory: settings records, their resource section, the general data's
 * camera block and the camera markers of signals. A table of field names and byte offsets is the
 * shared core, since the record that keeps everything is filled by walking it and a single field
 * is set by searching it. Both write 16-bit values straight into the struct. The presets start
 * from a zeroed struct and assign only what differs, so a field they don't mention is 0. A record
 * is usually made by a preset, adjusted by name and then turned into a section.
 */
#include "tools/camera/camera_kit.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// The entry holds no width: CAMKIT_KeepAll and CAMKIT_Set copy two bytes to the offset, so a
// member may be listed only if it is 16 bits wide.
struct Field {
    const char* name;
    size_t offset;
};

#define CAMKIT_FIELD(name) \
    { #name, offsetof(CameraSettings, name) }
// A curve point is taken as five 16-bit values in 10 bytes, so curve2.zoom lies at 2 x 10 + 4 = 24
// bytes into the curve array. The argument has to be a literal digit, as it also becomes part of
// the name.
#define CAMKIT_CURVE(i)                                                         \
    {"curve" #i ".distance", offsetof(CameraSettings, curve) + 10 * i},         \
        {"curve" #i ".pitch", offsetof(CameraSettings, curve) + 10 * i + 2},    \
        {"curve" #i ".zoom", offsetof(CameraSettings, curve) + 10 * i + 4},     \
        {"curve" #i ".height", offsetof(CameraSettings, curve) + 10 * i + 6}, { \
        "curve" #i ".tilt", offsetof(CameraSettings, curve) + 10 * i + 8        \
    }

// The kinds word is not listed, so CAMKIT_Set returns false for "kinds" and CAMKIT_KeepAll has to
// fill it separately. A new 16-bit field needs an entry here to be reached by either.
const Field kFields[] = {
    CAMKIT_FIELD(mode),
    CAMKIT_FIELD(pitch),
    CAMKIT_FIELD(yaw),
    CAMKIT_FIELD(yawTurnRate),
    CAMKIT_FIELD(yawMargin),
    CAMKIT_FIELD(blendTime),
    CAMKIT_FIELD(transitionTime),
    CAMKIT_FIELD(pitchReturn),
    CAMKIT_FIELD(focusHeight),
    CAMKIT_FIELD(yawFollow),
    CAMKIT_FIELD(yawFollowMax),
    CAMKIT_FIELD(minDistance),
    CAMKIT_FIELD(maxDistance),
    CAMKIT_FIELD(curveAbove),
    CAMKIT_CURVE(0),
    CAMKIT_CURVE(1),
    CAMKIT_CURVE(2),
    CAMKIT_CURVE(3),
    CAMKIT_FIELD(curveBelow),
    CAMKIT_FIELD(yawMin),
    CAMKIT_FIELD(yawMax),
    CAMKIT_FIELD(pitchMax),
    CAMKIT_FIELD(pitchMin),
    CAMKIT_FIELD(tiltBase),
    CAMKIT_FIELD(tiltSecond),
    CAMKIT_FIELD(leadFactor),
    CAMKIT_FIELD(reserved84),
    CAMKIT_FIELD(secondTarget),
    CAMKIT_FIELD(markerBlendSpeed),
    CAMKIT_FIELD(markerPointA),
    CAMKIT_FIELD(markerPointB),
    CAMKIT_FIELD(trackSideShift),
    CAMKIT_FIELD(trackSideRange),
    CAMKIT_FIELD(trackRiseShift),
    CAMKIT_FIELD(trackRiseRange),
    CAMKIT_FIELD(aimPitchLimit),
    CAMKIT_FIELD(aimDistance),
    CAMKIT_FIELD(fadeFrames),
    {"pushEffect0", offsetof(CameraSettings, pushEffect)},
    {"pushEffect1", offsetof(CameraSettings, pushEffect) + 2},
    {"pushEffect2", offsetof(CameraSettings, pushEffect) + 4},
    {"popEffect0", offsetof(CameraSettings, popEffect)},
    {"popEffect1", offsetof(CameraSettings, popEffect) + 2},
    {"popEffect2", offsetof(CameraSettings, popEffect) + 4},
};

#undef CAMKIT_FIELD
#undef CAMKIT_CURVE

// The fields taken from every record or replaced only by a non-zero value:
// keeping means 0 for them.
bool KeptByZero(size_t offset) {
    return offset == offsetof(CameraSettings, yawTurnRate) || offset == offsetof(CameraSettings, secondTarget) ||
           offset == offsetof(CameraSettings, markerPointA) || offset == offsetof(CameraSettings, markerPointB) ||
           offset == offsetof(CameraSettings, fadeFrames);
}

}  // namespace

CameraSettings CAMKIT_KeepAll() {
    CameraSettings r{};
    for (const Field& f : kFields) {
        // Fields that treat the keep value as an ordinary number must get 0 instead, or merging
        // this record would change them.
        const int16_t v = KeptByZero(f.offset) ? 0 : kSettingsKeep;
        memcpy(reinterpret_cast<uint8_t*>(&r) + f.offset, &v, sizeof v);
    }
    // 6 is the kind that keeps its field; in all five places the word becomes 0x6DB6, with bit 15
    // clear.
    r.kinds = CAMKIT_Kinds(6, 6, 6, 6, 6);
    // The loop has put the keep value into the effect slots too. Overwriting the first slot of
    // each list with -1 is what leaves the record without effects, so this has to come after the
    // loop.
    r.pushEffect[0] = r.popEffect[0] = -1;
    return r;
}

// Unlike CAMKIT_KeepAll this starts from zeros, so fields not assigned here, such as mode and
// kinds, are a real 0 and not a request to keep the composed value.
CameraSettings CAMKIT_SteadyFollow() {
    CameraSettings r{};
    r.pitch = 10;
    r.yaw = kSettingsKeep;  // a push leaves the view's yaw alone
    r.blendTime = 8;
    r.pitchReturn = 16000;
    r.yawFollow = 1000;
    r.yawFollowMax = 3000;
    r.minDistance = 0;
    r.maxDistance = 0;
    r.curveAbove = 20;
    r.curveBelow = 20;
    // The four points share the distance 1800 and differ only in pitch, so the distance stays the
    // same whatever the pitch. They run from high to low and lie inside the limits of 60 and -40
    // set below.
    const int16_t pitches[4] = {45, 20, 0, -30};
    for (int i = 0; i < 4; ++i) r.curve[i] = {1800, pitches[i], 0, 0, 0};
    r.pitchMax = 60;
    r.pitchMin = -40;
    r.aimPitchLimit = -999;
    r.aimDistance = -999;
    r.pushEffect[0] = r.popEffect[0] = -1;
    return r;
}

// The name must match an entry exactly, including case. The value is stored without a range check,
// and a record is left untouched when the name is unknown.
bool CAMKIT_Set(CameraSettings* record, const std::string& field, int16_t value) {
    for (const Field& f : kFields) {
        if (field != f.name) continue;
        memcpy(reinterpret_cast<uint8_t*>(record) + f.offset, &value, sizeof value);
        return true;
    }
    return false;
}

// Each kind is cut to its low three bits so that it can't spill into its neighbour: 9 is stored as
// 1. Kinds 1, 2, 0, 0, 0 give 1 + (2 << 3) = 17.
uint16_t CAMKIT_Kinds(int k0, int k1, int k2, int k3, int k4, bool bit15) {
    return uint16_t((k0 & 7) | (k1 & 7) << 3 | (k2 & 7) << 6 | (k3 & 7) << 9 | (k4 & 7) << 12 | (bit15 ? 0x8000 : 0));
}

// The section data is a byte copy of the struct, so its layout in memory is also the layout in the
// section. Later changes to the record don't reach the section.
ResourceSection CAMKIT_Section(uint32_t id, const CameraSettings& record) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = id;
    section.data.resize(sizeof record);
    memcpy(section.data.data(), &record, sizeof record);
    return section;
}

GeneralCameraBlock CAMKIT_GeneralBlock(uint32_t defaultId) {
    GeneralCameraBlock b{};
    b.defaultSettingsId = defaultId;
    b.heightScale = 0.75f;
    b.eyeHeightFactor = 0.9f;
    b.nearRadius = 40000;
    b.defaultLeadFactor = 500.0f;
    // The copy below takes 20 bytes, so followAngles must have room for five floats.
    const float angles[5] = {20.0f, 90.0f, 20.0f, 40.0f, 60.0f};
    memcpy(b.followAngles, angles, sizeof angles);
    b.followBoost = 0.5f;
    b.followNear = 200.0f;
    b.followFar = 800.0f;
    b.followDelay = 30.0f;
    for (float& step : b.pitchStep) step = 2.0f;
    b.climbHeight = 100.0f;
    b.climbTilt = 50.0f;
    // The same 1800 units as in the curve of CAMKIT_SteadyFollow; change both together to keep the
    // block and that record in agreement.
    for (float& d : b.curveDistance) d = 1800.0f;
    b.aimPitchLimit = 20.0f;
    b.aimDistance = 600.0f;
    b.turnSpeed = 5.0f;
    b.turnDivisor = 4.0f;
    // The stick leans the track camera by up to 45 degrees of yaw (36 after
    // its 0.8) and 22.5 of pitch, at most about 2.8 degrees a frame.
    b.stickYawSpeed = 1024.0f;
    b.stickPitchSpeed = 512.0f;
    b.stickOffsetSpeed = 64.0f;
    return b;
}

// Zeroing alone would leave mode 0, which is a mode of its own, so "no mode" has to be written as
// -1. The other marker functions start from this one and replace the mode.
SignalCameraRecord CAMKIT_Marker() {
    SignalCameraRecord m{};
    m.mode = -1;
    return m;
}

// The points are slots by role: 0 for the eye and 2 for the look intro. Slot 1 stays 0 here, as
// only CAMKIT_TrackMarker fills it.
SignalCameraRecord CAMKIT_PathMarker(int16_t eye, int16_t look) {
    SignalCameraRecord m = CAMKIT_Marker();
    m.pointA[0] = eye;
    m.pointA[2] = look;
    m.mode = 4;
    return m;
}

SignalCameraRecord CAMKIT_TrackMarker(int16_t eye, int16_t track, int16_t look) {
    SignalCameraRecord m = CAMKIT_Marker();
    m.pointA[0] = eye;
    m.pointA[1] = track;
    m.pointA[2] = look;
    m.mode = 3;
    return m;
}
