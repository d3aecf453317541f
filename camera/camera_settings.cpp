/*
 * Builds one set of camera settings out of layers and copies it into the camera. The default
 * record lies at the bottom, then the base record, the pushed entries in order, the record for the
 * player's state and that of the object being interacted with. A change to a layer leads to
 * CAMERA_RebuildSettings, which merges them afresh and hands the result to CAMERA_ApplySettings;
 * CAMERA_UpdateTransition then moves pitch, yaw and distance toward the requested values. The
 * layers share g_cameraSettings, and nothing reaches the camera until a base record has made it
 * active.
 */
#include "camera/camera_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "core/resources/dtp_data.h"
#include "core/trace/call_record.h"
#include "fx/screen_effect_start.h"
#include "render/port/picture.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/states/state_routines.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

CameraSettingsStack g_cameraSettings;

namespace {

constexpr float kTwoPi = 2.0f * kMathPi;
constexpr float kDegreesToRadians = kMathPi / 180.0f;
// These values fill the low four bits of settingsState; the high four are carried through
// unchanged wherever the low ones are written.
constexpr uint8_t kStateClean = 0, kStateDirty = 1, kStateDirtyHeld = 2;
// Marks in transitionFlags that an eased change is running.
constexpr uint8_t kEaseFlag = 0x40;

CameraSettingsStack& S() {
    return g_cameraSettings;
}

// The codes of a 16-bit field.
int16_t Resolve(int16_t value, int16_t composed, int16_t base, int16_t fallback) {
    // The codes share the number range of real values, so a field merged this way can't hold a
    // literal equal to one of them.
    switch (value) {
        case kSettingsKeep:
            return composed;
        case kSettingsBase:
            return base;
        case kSettingsDefault:
            return fallback;
        default:
            return value;
    }
}

// The fields merged by code, as offsets of 16-bit words.
bool MergedByCode(size_t offset) {
    // These fields are taken as plain numbers, because an id or a count that happened to equal a
    // code would otherwise be replaced by another layer's value.
    switch (offset) {
        case offsetof(CameraSettings, yawTurnRate):
        case offsetof(CameraSettings, secondTarget):
        case offsetof(CameraSettings, markerPointA):
        case offsetof(CameraSettings, markerPointB):
        case offsetof(CameraSettings, fadeFrames):
            return false;
        default:
            return offset < offsetof(CameraSettings, kinds) || offset >= offsetof(CameraSettings, pushEffect);
    }
}

int16_t Word(const CameraSettings* r, size_t offset) {
    int16_t v;
    // The copy through memcpy reads a field by offset without breaking the aliasing rules.
    memcpy(&v, reinterpret_cast<const uint8_t*>(r) + offset, sizeof v);
    return v;
}

void SetWord(CameraSettings* r, size_t offset, int16_t v) {
    memcpy(reinterpret_cast<uint8_t*>(r) + offset, &v, sizeof v);
}

// Handles five fields of three bits each, where 2, 4 and 6 ask for the default, base and composed
// value and other values stand for themselves. A record of 0x0014 has 4 in the lowest field and 2
// in the next, so it takes the base's first field and the default's second and sets the rest to 0.
// Bit 15 comes from this record alone and does not carry over from lower layers.
uint16_t MergeKinds(uint16_t composed, uint16_t record, uint16_t base, uint16_t fallback) {
    uint16_t out = 0;
    for (int field = 0; field < 5; ++field) {
        const int shift = 3 * field;
        const uint16_t v = (record >> shift) & 7;
        uint16_t chosen;
        switch (v) {
            case 2:
                chosen = (fallback >> shift) & 7;
                break;
            case 4:
                chosen = (base >> shift) & 7;
                break;
            case 6:
                chosen = (composed >> shift) & 7;
                break;
            default:
                chosen = v;
                break;
        }
        out |= uint16_t(chosen << shift);
    }
    return uint16_t(out | (record & 0x8000));
}

// Any bit in one of the three groups 0x03, 0x0C and 0xF0 switches that group to its lowest bit; an
// empty group leaves the composed one as it is. Composed 0x22 with record 0x80 gives 0x12. A later
// layer can therefore change a request but not withdraw it.
uint8_t MergeRequests(uint8_t composed, uint8_t record) {
    if (record & 0x03) composed = uint8_t((composed | 0x01) & ~0x02);
    if (record & 0xF0) composed = uint8_t((composed | 0x10) & ~0xE0);
    if (record & 0x0C) composed = uint8_t((composed | 0x04) & ~0x08);
    return composed;
}

void RunEffect(const int16_t effect[3]) {
    // A first value of -1 means no effect, and a third of -1 picks the plain fade that needs two
    // values.
    if (effect[0] == -1) return;
    if (effect[2] == -1)
        FX_StartScreenFade(effect[0], effect[1]);
    else
        FX_StartScreenEffect(effect[0], effect[1], effect[2]);
}

// Closes the gap by shifting, since the order of entries decides which one overrides which. The
// index must be within the count.
void RemoveEntry(int32_t i) {
    CameraSettingsStack& s = S();
    for (int32_t j = i; j + 1 < s.count; ++j) s.entries[j] = s.entries[j + 1];
    --s.count;
}

// The same record may be on the stack under several keys. The key is cut to 16 bits as in the
// stored entry, so 65537 finds an entry pushed with key 1.
int32_t FindEntry(const CameraSettings* record, int32_t key) {
    const CameraSettingsStack& s = S();
    for (int32_t i = 0; i < s.count; ++i)
        if (s.entries[i].record == record && s.entries[i].key == int16_t(key)) return i;
    return -1;
}

// The record of a layer as it is now: looked up again by its id.
const CameraSettings* Refresh(const CameraSettings* record, uint32_t id) {
    // An id of 0 means there is nothing to look up and the pointer is kept as given; a lookup that
    // fails gives null.
    return id ? CAMERA_FindSettings(id) : record;
}

// Has to run before stored records are read, because the data behind the pointers may have moved
// or been unloaded since they were stored.
void RefreshLayers() {
    CameraSettingsStack& s = S();
    s.defaultRecord = Refresh(s.defaultRecord, s.defaultId);
    s.baseRecord = Refresh(s.baseRecord, s.baseId);
    s.stateRecord = Refresh(s.stateRecord, s.stateId);
    s.contextRecord = Refresh(s.contextRecord, s.contextId);
    // The records last pushed and owning may have gone with their unit too.
    if (s.lastPushed) s.lastPushed = Refresh(s.lastPushed, s.lastPushedId);
    if (s.lastOwnerRecord) s.lastOwnerRecord = Refresh(s.lastOwnerRecord, s.lastOwnerId);
    // Entries whose record is gone are dropped while the others move down in their old order.
    int16_t kept = 0;
    for (int32_t i = 0; i < s.count; ++i) {
        CameraSettingsEntry e = s.entries[i];
        e.record = Refresh(e.record, e.id);
        if (e.record) s.entries[kept++] = e;
    }
    s.count = kept;
}

// Counts 4096 units to a full turn, so 90 degrees gives 1024; fractions are cut toward zero.
int32_t Units(float degrees) {
    return int32_t(degrees * 4096.0f / 360.0f);
}

float RateValue() {
    const PlayerCameraData* player = PLAYER_CameraData();
    float c = player ? player->rateValue : 0.0f;
    // Written as a negated comparison so that NaN also ends up at 30, along with zero, negative
    // and huge values. A plain 120 is then capped at 90.
    if (!(c > 0.0f) || c >= 10000.0f) c = 30.0f;
    return std::fmin(c, 90.0f);
}

void ApplyMarkerPoints(Camera* camera, const CameraSettings* record) {
    CameraSettingsStack& s = S();
    // Acts once per marker record. Without the comparison each rebuild would take the anchor again
    // and restart the blend.
    if (!(record->kinds & 0x7000) || s.markerRecord == s.appliedMarkerRecord) return;
    s.appliedMarkerRecord = s.markerRecord;
    int32_t unit = 0;
    const Intro* intro = record->markerPointA ? STREAM_FindIntroInLoadedUnits(record->markerPointA, &unit) : nullptr;
    if (intro) {
        camera->markerAnchor = intro->position;
        CAMERA_SnapshotFollowState(camera);
    } else {
        // With no marker found the camera's present position serves as anchor and the blend counts
        // as finished.
        camera->markerAnchor = camera->position;
        camera->markerBlend = 1.0f;
        camera->markerBlendVelocity = 1.0f;
        camera->markerBlendAcceleration = 0.0f;
        g_cameraModule.markerDistance = 0.0f;
    }
}

// Two marker points whose ids share bits are read together; a change of
// either intro starts the blend from the follow camera's present state.
void ApplySharedMarkerPoints(Camera* camera, const CameraSettings* record) {
    const int16_t ids[2] = {record->markerPointA, record->markerPointB};
    // Ids 5 and 3 share bit 1 and go on; 4 and 3 share none and are left alone.
    if (!ids[0] || !ids[1] || !(ids[0] & ids[1])) return;
    CameraSettingsStack& s = S();
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        int32_t unit = 0;
        const Intro* intro = STREAM_FindIntroInLoadedUnits(ids[i], &unit);
        // A marker that disappears counts as a change once, after which null matches null. Its
        // last point and flags stay in place.
        if (intro != s.sharedIntros[i]) changed = true;
        s.sharedIntros[i] = intro;
        if (!intro) continue;
        s.sharedPoints[i] = intro->position;
        s.sharedFlags[i] = intro->flags;
    }
    if (changed) CAMERA_SnapshotFollowState(camera);
}

// The player's state as the settings see it: a settings id and a kind.
struct StateChoice {
    uint32_t id;
    // Kind 3 switches off the pitch return in CAMERA_ApplySettings, and a new kind alone is enough
    // for a rebuild.
    int32_t kind;
};

// The tests run from top to bottom and a later match replaces an earlier one, so their order is
// their priority. In state 59 with a targetable grabbed object, for example, the state 59 id wins.
// A match with id 0 also replaces the earlier choice and leaves the state without settings.
StateChoice ChooseState() {
    const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
    const int32_t state = PLAYER_TopStateIndex();
    const PlayerCameraData* player = PLAYER_CameraData();
    const uint32_t interaction = player ? player->interactionFlags : 0;
    const UnitRenderSettings* owner = S().baseOwner;
    StateChoice c{0, 0};
    auto take = [&](bool when, int32_t kind, uint32_t id) {
        if (when) c = {id, kind};
    };
    // The held object's own settings come before the general ones.
    const uint32_t heldId = player && player->held.settingsId ? player->held.settingsId : g.heldObjectId;
    take(state == 44, 1, heldId);
    const Instance* grabbed = PLAYER_GetGrabbedObject();
    take(grabbed && PLAYER_IsGrabbedObjectTargetable(grabbed), 2, g.targetableGrabId);
    take(state == 59, 2, g.state59Id);
    take(state == 54 && !(player && player->climbKind), 3, g.waterId);
    take(player && player->flagValue == 25, 3, g.waterId);
    take(state == 47, 4, g.state47Id);
    take(state == 55 || (interaction & 0x2000000), 5, g.state55Id);
    take(state == 58 || (interaction & 0x4000000), 6, g.state58Id);
    take(state == 62 || (interaction & 0x40000), 6, g.state62Id);
    // Keeps whatever state record is in force and just resets the kind to 0.
    if (state == 63 || (interaction & 0x2000)) c = {S().stateId, 0};
    take(state == 57 || state == 56 || (interaction & (0x8000000 | 0x400000)), 7, g.state57Id);
    // The owner that came with the base settings may supply its own ids for these states; the
    // general ones fill in where it has none.
    take(state == 43 || state == 23, 10, owner && owner->cameraSecondId ? owner->cameraSecondId : g.state43Id);
    take(state == 60 || state == 61, 11, g.state60Id);
    take(state == 17, 13, g.state17Id);
    take(state == 18 || state == 21 || state == 46, 14, g.state18Id);
    take(state == 49, 0, (g_camera.viewKinds & kCameraUnderWater) ? g.state49UnderWaterId : g.state49Id);
    take(state == 16, 16, owner && owner->cameraThirdId ? owner->cameraThirdId : g.state16Id);
    return c;
}

}  // namespace

// Gives null for id 0, for data that isn't loaded and for a record that is too short. The size is
// checked before the id is written, as that write must fall inside the record. The id stored there
// lets the layers find the record again later.
CameraSettings* CAMERA_FindSettings(uint32_t dataId) {
    if (dataId == 0) return nullptr;
    auto* record = static_cast<CameraSettings*>(SECTION_GetDTPData(dataId));
    if (!record) return nullptr;
    if (SECTION_GetDTPDataSize(dataId) < sizeof(CameraSettings)) {
        char line[128];
        snprintf(line, sizeof line, "WARNING: DTPData record %u is too short for camera settings; ignored\n",
                 unsigned(dataId));
        HOST_DebugOutput(line);
        return nullptr;
    }
    record->dataId = dataId;
    return record;
}

// Clears the whole stack, base and entries included, apart from the top two bits of stackFlags and
// the high half of settingsState. Nothing is applied to the camera here. The record must not be
// null, nor lie inside the stack, which is wiped before it is read.
void CAMERA_SetDefaultSettings(const CameraSettings* record) {
    CameraSettingsStack& s = S();
    const uint8_t keep = s.stackFlags & 0xC0;
    const uint8_t state = s.settingsState & 0xF0;
    s = CameraSettingsStack{};
    s.defaultRecord = record;
    s.defaultId = record->dataId;
    s.composed = s.baseLayer = s.lastApplied = *record;
    s.stackFlags = keep;
    s.settingsState = state;
}

void CAMERA_SetDefaultSettingsData(uint32_t dataId) {
    if (const CameraSettings* record = CAMERA_FindSettings(dataId)) CAMERA_SetDefaultSettings(record);
}

// A new base drops the pushed entries. Without a record or with enable 0 the layers stay stored
// but stop acting on the camera.
void CAMERA_SetBaseSettings(const CameraSettings* record, const UnitRenderSettings* owner, int32_t enable) {
    CameraSettingsStack& s = S();
    if (record && enable) {
        s.baseRecord = record;
        s.baseId = record->dataId;
        s.baseOwner = owner;
        // Must be set before the rebuild, because CAMERA_ApplySettings does nothing while the
        // stack is inactive.
        s.active = 1;
        s.count = 0;
        CAMERA_RebuildSettings();
    } else {
        s.active = 0;
    }
}

void CAMERA_SetBaseSettingsById(uint32_t dataId, const UnitRenderSettings* owner, int32_t enable) {
    const CameraSettings* record = enable ? CAMERA_FindSettings(dataId) : nullptr;
    if (!record) {
        S().active = 0;
        // Forgetting the owner lets the same one come back through CAMERA_SetBaseSettingsForOwner,
        // which skips an owner already in place.
        S().baseOwner = nullptr;
        return;
    }
    CAMERA_SetBaseSettings(record, owner, enable);
}

void CAMERA_SetBaseSettingsForOwner(uint32_t dataId, const UnitRenderSettings* owner, int32_t enable) {
    // Returning early keeps entries pushed since the owner took over, which setting the base again
    // would drop.
    if (owner && owner == S().baseOwner) return;
    CAMERA_SetBaseSettingsById(dataId, owner, enable);
}

// Default and base survive; the pushed entries, state and context go, and the next state selection
// finds no record to compare with and so picks one again.
void CAMERA_ResetSettingsStack() {
    TRACE_NoteCall("CAMERA_ResetSettingsStack");
    CameraSettingsStack& s = S();
    s.count = 0;
    s.stateRecord = s.contextRecord = nullptr;
    s.stateId = s.contextId = 0;
    s.stackFlags &= ~0x03;
    CAMERA_RebuildSettings();
}

// Walks the record in 16-bit steps and changes composed in place. With 10 in the default, 30 in
// the base layer and 50 composed so far, the default code gives 10, the base code 30 and the keep
// code 50. A missing default record falls back to the base layer.
void CAMERA_MergeSettings(CameraSettings* composed, const CameraSettings* record) {
    const CameraSettingsStack& s = S();
    const CameraSettings& base = s.baseLayer;
    const CameraSettings* fallback = s.defaultRecord ? s.defaultRecord : &base;
    for (size_t offset = 0; offset < sizeof(CameraSettings); offset += 2) {
        // Words skipped here are either merged after the loop or belong to the record itself and
        // must not leak into the composed set.
        if (offset == offsetof(CameraSettings, kinds) || offset == offsetof(CameraSettings, cutOnPush) ||
            (offset >= offsetof(CameraSettings, dataId) && offset < offsetof(CameraSettings, pushEffect)))
            continue;
        const int16_t v = Word(record, offset);
        if (MergedByCode(offset)) {
            SetWord(composed, offset, Resolve(v, Word(composed, offset), Word(&base, offset), Word(fallback, offset)));
        } else if (offset == offsetof(CameraSettings, yawTurnRate) || offset == offsetof(CameraSettings, fadeFrames)) {
            SetWord(composed, offset, v);
        } else if (v != 0) {
            SetWord(composed, offset, v);
        }
    }
    composed->kinds = MergeKinds(composed->kinds, record->kinds, base.kinds, fallback->kinds);
    composed->requests = MergeRequests(composed->requests, record->requests);
    // The last merged record with this bit becomes the one whose markers are applied.
    if (record->kinds & 0x1000) g_cameraSettings.markerRecord = record;
}

// Starts from the default each time, so removing an entry undoes its effect without a record of
// what it had changed. Needed after a change to the layers.
void CAMERA_RebuildSettings() {
    CameraSettingsStack& s = S();
    static const CameraSettings s_empty{};
    RefreshLayers();
    s.stackFlags &= ~0x18;
    s.markerRecord = nullptr;
    s.composed = s.baseLayer = s.defaultRecord ? *s.defaultRecord : s_empty;
    if (s.baseRecord) CAMERA_MergeSettings(&s.composed, s.baseRecord);
    // The base layer is fixed only after the base record is merged: while that merge runs the base
    // code means the default, and for the entries above it means the finished base.
    s.baseLayer = s.composed;
    for (int32_t i = 0; i < s.count; ++i) {
        CAMERA_MergeSettings(&s.composed, s.entries[i].record);
        // Entry flag 1 shuts out the context record and flag 2 the state record for as long as the
        // entry stays.
        if (s.entries[i].flags & 1) s.stackFlags |= 0x08;
        if (s.entries[i].flags & 2) s.stackFlags |= 0x10;
    }
    // The state record is also left out when bits 0x02 and 0x04 are both set, that is, while an
    // eased context record is in force. Merging the context last lets it override the state.
    if (s.stateRecord && (s.stackFlags & 0x01) && !(s.stackFlags & 0x10) && (s.stackFlags & 0x06) != 0x06)
        CAMERA_MergeSettings(&s.composed, s.stateRecord);
    if (s.contextRecord && (s.stackFlags & 0x02) && !(s.stackFlags & 0x08))
        CAMERA_MergeSettings(&s.composed, s.contextRecord);
    CAMERA_ApplySettings(&s.composed);
}

// Without an active stack, with the same record and key already present or with a full stack the
// push does nothing, not even its screen effect.
void CAMERA_PushSettings(const CameraSettings* record, int32_t key, int32_t kind, uint8_t flags) {
    CameraSettingsStack& s = S();
    if (!record || !s.active) return;
    RefreshLayers();
    if (FindEntry(record, key) >= 0 || s.count >= kCameraSettingsStackSize) return;
    s.entries[s.count++] = {record, record->dataId, int16_t(key), flags};
    // Set before the rebuild, since CAMERA_ApplySettings reads lastPushed to decide on easing, a
    // cut and a new yaw.
    s.lastPushed = s.lastOwnerRecord = record;
    s.lastPushedId = s.lastOwnerId = record->dataId;
    RunEffect(record->pushEffect);
    CAMERA_RebuildSettings();
    // Kinds 1 and 2 apply once: the entry goes without another rebuild, so its values stay on the
    // camera until something else triggers one.
    if (kind == 1 || kind == 2) {
        const int32_t i = FindEntry(record, key);
        if (i >= 0) RemoveEntry(i);
    }
}

bool CAMERA_PopSettings(const CameraSettings* record, int32_t key) {
    CameraSettingsStack& s = S();
    if (!record || !s.active || s.count == 0) return false;
    RefreshLayers();
    const int32_t i = FindEntry(record, key);
    if (i >= 0) {
        RemoveEntry(i);
        if (s.lastOwnerRecord == record) s.lastOwnerRecord = nullptr;
    }
    // The record's pop effect runs even when the entry isn't found, but the rebuild needs an entry
    // to have been removed. An empty or inactive stack returns before both.
    RunEffect(record->popEffect);
    if (i >= 0) CAMERA_RebuildSettings();
    return i >= 0;
}

// Returns 0 for a missing record, the record's address when it can't be pushed and the camera's
// mode after a push.
int32_t CAMERA_PushSettingsById(uint32_t dataId, int32_t key, int32_t kind, int32_t flags) {
    const CameraSettings* record = CAMERA_FindSettings(dataId);
    if (!record) return 0;
    const CameraSettingsStack& s = S();
    if (s.active) RefreshLayers();
    if (!s.active || FindEntry(record, key) >= 0 || s.count >= kCameraSettingsStackSize)
        return int32_t(PTR32_Address(record));
    CAMERA_PushSettings(record, key, kind, uint8_t(flags));
    return g_camera.mode;
}

bool CAMERA_PopSettingsById(uint32_t dataId, int32_t key) {
    return CAMERA_PopSettings(CAMERA_FindSettings(dataId), key);
}

// Copies a settings record into the camera and starts or ends the eased change. What a push asks
// for once, such as a cut or a yaw, is used up here.
void CAMERA_ApplySettings(const CameraSettings* r) {
    CameraSettingsStack& s = S();
    if (s.lastPushed) s.lastPushed = Refresh(s.lastPushed, s.lastPushedId);
    Camera* camera = &g_camera;
    // Leaving here keeps lastPushed and the dirty bits, so their work is done by the first apply
    // after the path or scene ends.
    if (!s.active || camera->mode == CAMERA_MODE_PATH || camera->mode == CAMERA_MODE_STREAMED_CINE) return;
    int32_t effective = camera->mode;
    if (effective == CAMERA_MODE_FOLLOW_RECENTRED && (camera->flags & CAMERA_FLAG_RECENTRE))
        effective = CAMERA_MODE_RECENTRE;
    // Only modes 0 to 2 are switched by settings. The dirty bits are cleared before they are read
    // below, so a mode change also cancels a pending request for an eased or direct pitch.
    if (effective >= 0 && effective <= 2 && r->mode != effective) {
        CAMERA_SetMode(camera, r->mode);
        s.settingsState &= 0xF0;
    }
    camera->blendTime = r->blendTime;
    const uint8_t state = s.settingsState & 0x0F;
    // Easing comes from bit 15 of the pushed record or from the dirty state; the held state
    // overrides both and sets the pitch directly even if it hasn't changed.
    const bool eased =
        ((s.lastPushed && (s.lastPushed->kinds & 0x8000)) || state == kStateDirty) && state != kStateDirtyHeld;
    bool pitchChanged = false, yawChanged = false;
    if (eased) {
        // The record's pitch has the opposite sign to the camera's: 20 degrees becomes -227 units.
        CAMERA_SetPitchTarget(camera, Units(-float(r->pitch)));
    } else if (r->pitch != s.lastApplied.pitch || state == kStateDirtyHeld) {
        CAMERA_SetPitch(camera, Units(-float(r->pitch)));
        pitchChanged = true;
    }
    camera->pitchReturn = s.stateKind == 3 ? 0.0f : float(r->pitchReturn) / 3276800.0f;
    if (s.lastPushed) {
        if (s.lastPushed->cutOnPush) camera->cut = 1;
        // The yaw is taken only after a push whose record doesn't say keep. With bit 0x08 it is
        // relative to the target's heading: a target at 90 degrees and a yaw of 180 give 270, or
        // 3072 units.
        if (s.lastPushed->yaw != kSettingsKeep) {
            float yaw = float(r->yaw);
            const Instance* target = camera->target;
            if ((r->kinds & 0x08) && target) yaw += target->rotation.z / kDegreesToRadians;
            camera->yawTurnRate = float(r->yawTurnRate) * kMathPi / 4096.0f;
            CAMERA_SetYaw(camera, Units(yaw));
            yawChanged = true;
        }
    }
    camera->focusHeight = float(r->focusHeight);
    for (int i = 0; i < 4; ++i) {
        camera->curveDistance[i] = r->curve[i].distance;
        camera->curvePitch[i] = r->curve[i].pitch;
        camera->curveZoom[i] = r->curve[i].zoom;
        camera->curveHeights[i] = r->curve[i].height;
        camera->curveTilts[i] = r->curve[i].tilt;
    }
    camera->yawFollow = float(r->yawFollow);
    camera->yawFollowMax = float(r->yawFollowMax);
    camera->minDistance = float(r->minDistance);
    camera->maxDistance = float(r->maxDistance);
    camera->curveAbove = float(r->curveAbove);
    camera->curveBelow = float(r->curveBelow);
    camera->pitchMax = float(r->pitchMax);
    camera->pitchMin = float(r->pitchMin);
    camera->yawMin = float(r->yawMin) * kDegreesToRadians;
    camera->yawMax = float(r->yawMax) * kDegreesToRadians;
    camera->yawMargin = float(r->yawMargin) * kDegreesToRadians;
    camera->tiltBase = float(r->tiltBase);
    camera->tiltSecond = float(r->tiltSecond);
    camera->viewKinds = uint8_t((camera->viewKinds & ~0x07) | (r->kinds & 0x07));
    if (!yawChanged) {
        // If no yaw was set, the present one is brought into the new range, so the limits above
        // must be copied first. The factor is 4096 / (2 * pi), which turns pi into 2048.
        const float limited = CAMERA_ClampYawToRange(camera, camera->angles.z, 0);
        if (limited != camera->angles.z) CAMERA_SetYaw(camera, MATH_TruncateToInt32(limited * 651.8986f));
    }
    ApplyMarkerPoints(camera, r);
    ApplySharedMarkerPoints(camera, r);
    // A transition time of 50 at a rate value of 30 takes 15 frame units, a rate of 1/15. A time
    // of 0 makes the quotient infinite, which the tests below reject along with negative rates.
    const float rate = 1.0f / (float(r->transitionTime) * 0.01f * RateValue());
    // Bit 0x20 is set by CAMERA_SelectStateSettings when a new context record arrives and lasts
    // for one apply.
    if (r->transitionTime != 0 && (pitchChanged || yawChanged) && (s.stackFlags & 0x20) && rate > 0.0f &&
        std::isfinite(rate)) {
        camera->transitionRate = rate;
        camera->transitionT = 0.0f;
        camera->transitionFlags |= kEaseFlag;
        CAMERA_SnapshotFollowState(camera);
        camera->fromYaw = camera->angles.z;
    } else {
        camera->transitionFlags &= ~kEaseFlag;
        CAMERA_SnapshotFollowState(camera);
    }
    camera->markerBlendSpeed = float(r->markerBlendSpeed) * 0.00005f;
    camera->trackValues[0] = r->trackSideShift;
    camera->trackValues[1] = r->trackSideRange;
    camera->trackValues[2] = r->trackRiseShift;
    camera->trackValues[3] = r->trackRiseRange;
    camera->aimPitchLimit = float(r->aimPitchLimit);
    camera->aimDistance = float(r->aimDistance);
    camera->secondTarget = r->secondTarget ? INSTANCE_FindByIntroId(r->secondTarget) : nullptr;
    camera->secondTargetRange = float(r->secondTarget);
    camera->leadFactor = float(r->leadFactor);
    // Moves bits 9 to 11 down to 0 to 2 and bits 6 and 7 to 4 and 5: kinds of 0x0640 give 0x13.
    camera->distanceKinds = uint8_t(((r->kinds >> 9) & 0x07) | (((r->kinds >> 6) & 0x03) << 4));
    camera->lookKinds = uint8_t((camera->lookKinds & 0x0F) | (((r->kinds >> 12) & 0x07) << 4));
    // The lowest and the middle pair of request bits trade places around bits 2 and 3, which stay.
    // Request 0x01 thus becomes 0x10, one of the bits that make CAMERA_AimInput ignore the sticks
    // and mouse.
    camera->transitionFlags = uint8_t((camera->transitionFlags & kEaseFlag) | ((r->requests >> 4) & 0x03) |
                                      (r->requests & 0x0C) | ((r->requests & 0x03) << 4));
    // Cleared so that a later rebuild doesn't repeat the cut and the yaw.
    s.lastPushed = nullptr;
    s.lastPushedId = 0;
    s.stackFlags &= ~0x20;
    camera->settingsApplied = 1;
    s.settingsState &= 0xF0;
    s.lastApplied = *r;
    // The odd pitch makes the comparison above differ on the next apply, so the pitch is set again
    // even if the record's value is the same.
    if (((r->kinds & 0x7000) || (r->markerPointA & r->markerPointB)) && (r->kinds & 0x01C0)) s.lastApplied.pitch = -99;
    if (r->fadeFrames) {
        FX_StartScreenFade(100, 2 * r->fadeFrames);
        // Dropped from the composed set so that applying it again for a dirty state doesn't replay
        // the fade.
        if (r == &s.composed) s.composed.fadeFrames = 0;
    }
}

void CAMERA_SelectStateSettings() {
    CameraSettingsStack& s = S();
    const StateChoice choice = ChooseState();
    const CameraSettings* record = CAMERA_FindSettings(choice.id);
    if (record) {
        // Rebuilding just on a change matters, because each apply takes a new snapshot of the
        // follow state and may restart blends.
        if (record != s.stateRecord || choice.kind != s.stateKind) {
            s.stateRecord = s.lastPushed = s.lastOwnerRecord = record;
            s.lastPushedId = s.lastOwnerId = record->dataId;
            s.stateId = choice.id;
            s.stateKind = choice.kind;
            s.stackFlags |= 0x01;
            CAMERA_RebuildSettings();
        }
    } else if (s.stateRecord) {
        s.stateRecord = nullptr;
        s.stateId = 0;
        s.stateKind = 0;
        s.stackFlags &= ~0x01;
        CAMERA_RebuildSettings();
    }
    const PlayerCameraData* player = PLAYER_CameraData();
    Instance* context = player ? player->interactionTarget : nullptr;
    const ObjectCameraSettings* asked = context ? MSG_Query<kQueryCameraSettings>(context) : nullptr;
    const CameraSettings* contextRecord = asked ? CAMERA_FindSettings(asked->settingsId) : nullptr;
    if (contextRecord && contextRecord != s.contextRecord) {
        s.contextRecord = contextRecord;
        s.contextId = contextRecord->dataId;
        // Sets 0x02 for the context layer and 0x20 to let the next apply ease. An eased request
        // adds 0x04, which keeps the state record out of the merge.
        s.stackFlags |= 0x22;
        if (asked->eased) s.stackFlags |= 0x04;
        CAMERA_RebuildSettings();
    } else if (!contextRecord && s.contextRecord) {
        s.contextRecord = nullptr;
        s.contextId = 0;
        s.stackFlags &= ~0x06;
        CAMERA_RebuildSettings();
    }
}

void CAMERA_UpdateStateSettings() {
    CameraSettingsStack& s = S();
    if (!s.active) return;
    CAMERA_SelectStateSettings();
    // A rebuild during the selection has already cleared the dirty bits, so the settings aren't
    // applied twice.
    if (s.settingsState & 0x0F) CAMERA_ApplySettings(&s.composed);
}

void CAMERA_RestoreLastSettings() {
    // Changes the composed set but not the camera, and lasts until the next rebuild, which starts
    // from the default again.
    S().composed = S().lastApplied;
}

// Takes 4096 units to a turn, so 1024 is pi / 2. While the stick offsets are in play just
// settingsPitch is stored; otherwise the target moves at once and pitchOffset records how far the
// present pitch is from it.
void CAMERA_SetPitchTarget(Camera* camera, int32_t pitch) {
    camera->settingsPitch = CAMERA_WrapAngle(float(pitch) * kTwoPi / 4096.0f);
    camera->pitchPending = 0;
    if (camera->playerFlags & CAMPLAYER_STICK_OFFSETS) return;
    camera->targetAngles.x = camera->settingsPitch;
    camera->pitchOffset = CAMERA_AngleDifference(CAMERA_WrapAngle(camera->angles.x),
                                                 CAMERA_WrapAngle(camera->pitchBias + camera->targetAngles.x));
}

void CAMERA_UpdateTransition(Camera* camera) {
    const float k = CAMERA_FrameFactor();
    if (camera->turnWord == 1) {
        camera->yawPending = 0;
        camera->yawTurnRate = 0.0f;
    }
    const bool eased = (camera->transitionFlags & 0xC0) != 0;
    float f = 0.0f;
    if (eased) {
        camera->transitionT = camera->cut ? 1.0f : std::fmin(camera->transitionT + k * camera->transitionRate, 1.0f);
        // The negated test also catches NaN and ends the change instead of letting it spread into
        // the angles.
        if (!(camera->transitionT >= 0.0f)) camera->transitionT = 1.0f;
        const float w = 2.0f * camera->transitionT;
        // A cubic ease in and out: progress 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives
        // 0.9375.
        const float e = w < 1.0f ? w * w * w / 2.0f : 1.0f - (2.0f - w) * (2.0f - w) * (2.0f - w) / 2.0f;
        // While hanging or climbing an eased change finishes in this frame.
        f = (camera->playerFlags & kCamPlayerHangOrClimb) || e > 1.0f ? 1.0f : e;
    }
    // A hang takes a waiting pitch at once and drops waiting yaw and distance changes where they
    // stand.
    if (camera->playerFlags & CAMPLAYER_HANG) {
        if (camera->pitchPending) camera->targetAngles.x = camera->settingsPitch;
        camera->pitchPending = camera->yawPending = camera->distancePending = 0;
    }
    if (camera->yawPending && !(camera->flags & CAMERA_FLAG_RECENTRE) && !camera->targetInWater) {
        if (camera->yawTurnRate != 0.0f) {
            // The step grows with the target's speed, so the yaw stays put while the target stands
            // still.
            const float step = camera->targetSpeed * camera->yawTurnRate * k * 0.04f;
            CAMERA_TurnToward(&camera->targetAngles.z, camera->settingsYaw, step);
            if (camera->targetAngles.z == camera->settingsYaw) camera->yawPending = 0;
        } else if (!eased) {
            camera->targetAngles.z = camera->settingsYaw;
            // The goal is set immediately, but the change stays pending until the camera's own
            // angle has come within 1/1024 radian of it.
            if (std::fabs(CAMERA_AngleDifference(camera->angles.z, camera->settingsYaw)) < 1.0f / 1024.0f)
                camera->yawPending = 0;
        } else {
            camera->targetAngles.z =
                CAMERA_WrapAngle(camera->fromYaw + CAMERA_AngleDifference(camera->settingsYaw, camera->fromYaw) * f);
            if (f >= 1.0f) camera->yawPending = 0;
        }
    }
    if (camera->pitchPending) {
        if (!eased) {
            camera->targetAngles.x = camera->settingsPitch;
            camera->pitchOffset = 0.0f;
            if (std::fabs(CAMERA_AngleDifference(camera->angles.x, camera->settingsPitch)) < 1.0f / 1024.0f ||
                camera->turnWord == 3)
                camera->pitchPending = 0;
        } else {
            camera->targetAngles.x = CAMERA_WrapAngle(
                camera->fromPitch + CAMERA_AngleDifference(camera->settingsPitch, camera->fromPitch) * f);
            if (f >= 1.0f) camera->pitchPending = 0;
        }
    }
    if (camera->distancePending) {
        if (!eased) {
            camera->targetDistance = camera->requestedDistance;
            camera->distancePending = 0;
        } else {
            // From 400 to 800 at progress 0.25 the distance is 400 + 0.0625 * 400 = 425.
            camera->targetDistance = camera->fromDistance + f * (camera->requestedDistance - camera->fromDistance);
            if (f >= 1.0f) camera->distancePending = 0;
        }
    }
    // The easing ends at full progress even if a yaw is still waiting because of water or a
    // recentring; that yaw then takes the uneased branch once it is let through.
    if ((!camera->pitchPending && !camera->yawPending && !camera->distancePending) || f >= 1.0f) {
        camera->transitionFlags &= ~0xC0;
        camera->transitionRate = 0.0f;
    }
}

// Makes the next CAMERA_UpdateStateSettings apply the composed set again and ease the pitch,
// provided the stack is active.
void CAMERA_SetSettingsDirty() {
    S().settingsState = uint8_t((S().settingsState & 0xF0) | kStateDirty);
}

// As above, but the pitch is set directly even when the last pushed record asks for easing.
void CAMERA_SetSettingsDirtyHeld() {
    S().settingsState = uint8_t((S().settingsState & 0xF0) | kStateDirtyHeld);
}
