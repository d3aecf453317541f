#include "tools/player/nyra_blend_kit.h"

#include "tools/player/swim_kit.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/input/input_script_writer.h"
#include "tools/anim/anim_writer.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

// A loop of `frames` frames whose root moves `speed` units a frame toward
// her front (-y in her own frame); her thighs, when named, swing about x
// in opposite phase through `swing` radians either way.
AnimBlockDesc Loop(int32_t segments, uint16_t frames, float speed, int32_t leftThigh, int32_t rightThigh,
                   float swing) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    if (speed != 0.0f) {
        std::vector<float> y;
        for (uint16_t f = 0; f < frames; ++f) y.push_back(-speed * float(f));
        d.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{y, {}};
        d.displacement[1] = -speed * float(frames - 1);
    }
    const int32_t thighs[2] = {leftThigh, rightThigh};
    for (int side = 0; side < 2 && swing != 0.0f; ++side) {
        if (thighs[side] <= 0 || thighs[side] >= segments) continue;
        std::vector<float> x;
        for (uint16_t f = 0; f < frames; ++f)
            x.push_back(swing * sinf(kTwoPi * float(f) / float(frames) + (side ? 3.1415927f : 0.0f)));
        d.segments[size_t(thighs[side])].channels[ANIMCH_ROT_X] = AnimChannelDesc{x, {}};
    }
    return d;
}

// Her weight shifting from leg to leg over a loop of `frames` frames: her
// thighs, when named, lean about y together; the root stays where it is.
AnimBlockDesc Fidget(int32_t segments, uint16_t frames, int32_t leftThigh, int32_t rightThigh) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    for (int32_t thigh : {leftThigh, rightThigh}) {
        if (thigh <= 0 || thigh >= segments) continue;
        std::vector<float> y;
        for (uint16_t f = 0; f < frames; ++f) y.push_back(0.12f * sinf(kTwoPi * float(f) / float(frames)));
        d.segments[size_t(thigh)].channels[ANIMCH_ROT_Y] = AnimChannelDesc{y, {}};
    }
    return d;
}

// A quarter turn to her left over 15 frames, about the root.
AnimBlockDesc Turn(int32_t segments) {
    AnimBlockDesc d;
    d.frameCount = 15;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> z;
    for (int f = 0; f < 15; ++f) z.push_back(1.5707964f * float(f) / 14.0f);
    d.segments[0].channels[ANIMCH_ROT_Z] = AnimChannelDesc{z, {}};
    d.rotation[2] = 1.5707964f;
    return d;
}

AnimEntryDesc Row(int16_t anim, uint8_t mode, uint8_t blendFrames) {
    AnimEntryDesc e;
    e.anims = {anim};
    e.playMode = mode;
    e.blendFrames = blendFrames;
    return e;
}

KitBlendTransition To(int16_t record, uint32_t direction) {
    KitBlendTransition t;
    t.index = record;
    t.directionMask = direction;
    return t;
}

KitBlendRecord Record(int32_t set, int16_t row, uint32_t flags, std::vector<KitBlendTransition> transitions) {
    KitBlendRecord r;
    r.set = set;
    r.animation = row;
    // Every move of hers lets the upper layer play over it: she draws,
    // aims and fires standing, walking or running.
    r.flags = flags | kBlendUpperLayer;
    r.headPitchLimit = 30;
    r.headYawLimit = 70;
    r.transitions = std::move(transitions);
    return r;
}

}  // namespace

void PLAYERKIT_AddNyraAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId, int32_t leftThigh,
                                 int32_t rightThigh) {
    const AnimBlockDesc blocks[] = {Loop(segments, 30, 0.0f, -1, -1, 0.0f),
                                    Loop(segments, 20, kNyraWalkSpeed, leftThigh, rightThigh, 0.35f),
                                    Loop(segments, 16, kNyraRunSpeed, leftThigh, rightThigh, 0.7f), Turn(segments),
                                    Fidget(segments, kNyraFidgetFrames, leftThigh, rightThigh)};
    const int16_t firstNumber = int16_t(o->animations.size());
    for (size_t n = 0; n < std::size(blocks); ++n) {
        std::string error;
        o->animations.push_back({int16_t(firstAnimId + int16_t(n)), ANIMKIT_BuildBlock(blocks[n], &error)});
    }
    o->animEntries.push_back(ANIMKIT_Entry(Row(int16_t(firstNumber + NYRA_ANIM_IDLE), ANIM_PLAY_LOOP, 6)));
    o->animEntries.push_back(ANIMKIT_Entry(Row(int16_t(firstNumber + NYRA_ANIM_WALK), ANIM_PLAY_LOOP, 6)));
    o->animEntries.push_back(ANIMKIT_Entry(Row(int16_t(firstNumber + NYRA_ANIM_RUN), ANIM_PLAY_LOOP, 6)));
    o->animEntries.push_back(ANIMKIT_Entry(Row(int16_t(firstNumber + NYRA_ANIM_TURN), ANIM_PLAY_ONCE, 4)));
    o->animEntries.push_back(ANIMKIT_Entry(Row(int16_t(firstNumber + NYRA_ANIM_FIDGET), ANIM_PLAY_LOOP, 8)));
}

KitBlendGraph PLAYERKIT_NyraBlendGraph(int16_t firstRow) {
    const uint32_t kStay = kBlendNoFallback, kRunBands = kDirBand3 | kDirBand4;
    const int16_t idle = int16_t(firstRow + NYRA_ANIM_IDLE), walk = int16_t(firstRow + NYRA_ANIM_WALK),
                  run = int16_t(firstRow + NYRA_ANIM_RUN);
    KitBlendGraph g(4);
    // The fallback: the first preferred record of set 0.
    g[NYRA_BLEND_DEFAULT] = Record(0, idle, kBlendPreferred | kStay, {});
    // Standing and running play in the ground-move state (set 1), walking in
    // the walking state (set 3). Each moving record lists itself first for
    // its own band, so that a band it does not name is the one that moves
    // her on.
    g[NYRA_BLEND_STAND] = Record(1, idle, kBlendPreferred | kStay,
                                 {To(NYRA_BLEND_WALK, kDirBand2), To(NYRA_BLEND_RUN, kRunBands)});
    g[NYRA_BLEND_RUN] = Record(1, run, kStay,
                               {To(NYRA_BLEND_RUN, kRunBands), To(NYRA_BLEND_WALK, kDirBand2),
                                To(NYRA_BLEND_STAND, kDirAlways)});
    g[NYRA_BLEND_WALK] = Record(3, walk, kBlendPreferred | kStay,
                                {To(NYRA_BLEND_WALK, kDirBand2), To(NYRA_BLEND_RUN, kRunBands),
                                 To(NYRA_BLEND_STAND, kDirAlways)});
    // Walking and running she follows the stick (turn mode 2: control mode
    // 1) once the record has blended in.
    for (int32_t moving : {NYRA_BLEND_RUN, NYRA_BLEND_WALK}) {
        g[moving]->turnMode = 2;
        g[moving]->flags |= kBlendTurnAfterBlend;
    }
    return g;
}

void PLAYERKIT_PutNyraBlendData(SectionBuilder& b, uint32_t block, int16_t firstRow, const KitBlendGraph* graph) {
    std::vector<int16_t> costume;
    for (int16_t a = NYRA_ANIM_IDLE; a <= NYRA_ANIM_TURN; ++a) costume.push_back(int16_t(firstRow + a));
    PLAYERKIT_PutCostumeTable(b, block, {costume});
    KitBlendGraph full = graph ? *graph : PLAYERKIT_NyraBlendGraph(firstRow);
    PLAYERKIT_AddSwimBlendRecords(&full, int16_t(firstRow + kNyraSwimRows), NYRA_BLEND_STAND);
    PLAYERKIT_PutBlendGraph(b, block, full);
    // The idle entries are rows of her object's animation table, which her
    // object record (the section's first) already points at.
    uint32_t animTable = 0;
    memcpy(&animTable, b.At(offsetof(ObjectData, animTable)), sizeof animTable);
    KitIdleVariation plain, fidget;
    plain.entryRow = firstRow + NYRA_ANIM_IDLE;
    plain.playTime = kNyraPlainIdleTime;
    fidget.entryRow = firstRow + NYRA_ANIM_FIDGET;
    fidget.minimumIdle = kNyraFidgetAfter;
    fidget.playTime = float(kNyraFidgetFrames);
    std::vector<KitIdleVariation> idles(2);
    idles[NYRA_IDLE_PLAIN] = plain;
    idles[NYRA_IDLE_FIDGET] = fidget;
    PLAYERKIT_PutIdleVariations(b, block, animTable, idles, -1);
}

void PLAYERKIT_AddNyraBlend(ObjectDesc* o, int16_t firstAnimId, int32_t leftThigh, int32_t rightThigh) {
    const int16_t firstRow = int16_t(o->animEntries.size());
    PLAYERKIT_AddNyraAnimations(o, o->segments, firstAnimId, leftThigh, rightThigh);
    PLAYERKIT_AddSwimAnimations(o, o->segments, int16_t(firstAnimId + kNyraSwimRows));
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    o->dataBlock = [own, firstRow](SectionBuilder& b) {
        const uint32_t block = own(b);
        PLAYERKIT_PutNyraBlendData(b, block, firstRow);
        return block;
    };
}

int32_t PLAYERKIT_HeroineWalkStart(int32_t first) {
    return first + 60;
}

int32_t PLAYERKIT_HeroineRunStart(int32_t first) {
    return PLAYERKIT_HeroineWalkStart(first) + 60;
}

int32_t PLAYERKIT_HeroineLeftDown(int32_t first) {
    return PLAYERKIT_HeroineRunStart(first) + 90;
}

int32_t PLAYERKIT_HeroineLeftUp(int32_t first) {
    return PLAYERKIT_HeroineLeftDown(first) + 60;
}

int32_t PLAYERKIT_HeroineDescentStart(int32_t first) {
    return PLAYERKIT_HeroineLeftUp(first) + 210;
}

int32_t PLAYERKIT_HeroineWallWalkStart(int32_t first) {
    return PLAYERKIT_HeroineDescentStart(first) + 75;
}

int32_t PLAYERKIT_HeroineScriptEnd(int32_t first) {
    return PLAYERKIT_HeroineWallWalkStart(first) + 120;
}

std::string PLAYERKIT_HeroineScript(int32_t first) {
    // Frames of 1/30 s: two seconds standing; two walking toward the camera
    // (the slow-stick key with Down), which takes her south-east across the
    // open floor; three running away from it (Up alone), back north-west
    // across the hall and up the ramp; two running with Left held; then
    // every key is up and she stands.
    const int32_t walkStart = PLAYERKIT_HeroineWalkStart(first), runStart = PLAYERKIT_HeroineRunStart(first);
    const int32_t leftDown = PLAYERKIT_HeroineLeftDown(first), leftUp = PLAYERKIT_HeroineLeftUp(first);
    std::string s = "# The heroine stands, walks toward the camera (the slow-stick key with Down), runs away from it\n";
    s += "# (Up alone), runs with Left held (a turn), and stands once every key is up.\n";
    s += std::to_string(walkStart) + " key-down R\n";
    s += std::to_string(walkStart) + " key-down Down\n";
    s += std::to_string(runStart) + " key-up Down\n";
    s += std::to_string(runStart) + " key-up R\n";
    s += std::to_string(runStart) + " key-down Up\n";
    s += std::to_string(leftDown) + " key-down Left\n";
    s += std::to_string(leftUp) + " key-up Left\n";
    s += std::to_string(leftUp) + " key-up Up\n";
    // Seven seconds later (the hall's level code has set her back on the
    // platform by then) she walks toward the camera again, down the ramp to
    // the floor, then away from it with Left (west) into the hall's wall;
    // then every key is up.
    const int32_t descent = PLAYERKIT_HeroineDescentStart(first), wallWalk = PLAYERKIT_HeroineWallWalkStart(first);
    const int32_t end = PLAYERKIT_HeroineScriptEnd(first);
    s += "# Then she walks down the ramp (R with Down) and into the west wall (R with Up and Left).\n";
    s += std::to_string(descent) + " key-down R\n";
    s += std::to_string(descent) + " key-down Down\n";
    s += std::to_string(wallWalk) + " key-up Down\n";
    s += std::to_string(wallWalk) + " key-down Up\n";
    s += std::to_string(wallWalk) + " key-down Left\n";
    s += std::to_string(end) + " key-up Left\n";
    s += std::to_string(end) + " key-up Up\n";
    s += std::to_string(end) + " key-up R\n";
    return s;
}

bool PLAYERKIT_WriteHeroineScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "heroine.input", PLAYERKIT_HeroineScript(firstFrame), error);
}
