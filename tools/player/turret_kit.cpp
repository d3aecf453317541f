/*
 * Gives the heroine her turret arm poses and writes the timed key script that has her man the
 * turret. The poses are appended as push kit rows, then named in her costume row by a wrapper
 * around the object's data block builder, so the naming happens only when that block is built. The
 * script side is separate: one function turns a first frame into key times, and the text and the
 * end frame are both derived from those.
 */
#include "tools/player/turret_kit.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "tools/input/input_script_writer.h"
#include "player/player_tuning.h"
#include "tools/player/push_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

// The animation numbers her turret state plays: taking hold, working it,
// letting go, and working it against a limit.
constexpr int32_t kTurretTakeHold = 252, kTurretWork = 253, kTurretLetGo = 254, kTurretAtLimit = 255;

uint32_t WordAt(SectionBuilder& b, uint32_t offset) {
    uint32_t word = 0;
    memcpy(&word, b.At(offset), sizeof word);
    return word;
}

}  // namespace

void PLAYERKIT_AddTurretAnimations(ObjectDesc* o, int16_t firstAnimId) {
    // The returned row is the base that the PUSHKIT_ANIM_ offsets are added to below.
    const int16_t firstRow = PLAYERKIT_AddPushAnimations(o, o->segments, firstAnimId);
    // The builder in place is copied before it is replaced; calling o->dataBlock from inside the
    // new one would recurse without end. It must already be set, since calling an empty
    // std::function throws.
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    o->dataBlock = [own, firstRow](SectionBuilder& b) {
        const uint32_t block = own(b);
        // Into the first costume's row, which her blend data has laid.
        const uint32_t table = WordAt(b, block + kTuningCostumeTable.offset);
        // The table's first word is the first costume's row. A zero at either step means there is
        // nothing to fill, and the block is returned as built.
        const uint32_t row = table ? WordAt(b, table) : 0;
        if (!row) return block;
        const struct {
            int32_t number;
            int16_t pose;
        } poses[] = {{kTurretTakeHold, PUSHKIT_ANIM_TAKE_HOLD},
                     {kTurretWork, PUSHKIT_ANIM_STILL},
                     {kTurretLetGo, PUSHKIT_ANIM_LET_GO},
                     {kTurretAtLimit, PUSHKIT_ANIM_PUSH}};
        // Entries are two bytes each: 252 lands at row + 504 and 255 at row + 510, so the row must
        // span at least 512 bytes.
        for (const auto& p : poses) b.PutHalf(row + 2 * uint32_t(p.number), uint16_t(firstRow + p.pose));
        return block;
    };
}

// Each time is an offset from the one before, so lengthening a step shifts all later ones. From 0,
// she taps Q at 106 and lets go at 217, about 7.2 s in.
TurretScriptTimes PLAYERKIT_TurretScriptTimes(int32_t first) {
    // Frames of 1/30 s; taking hold of the turret plays out in the wait
    // after Q.
    TurretScriptTimes t;
    t.west = first;
    t.north = t.west + 45;
    t.face = t.north + 40;
    t.stand = t.face + 6;
    t.man = t.stand + 15;
    t.turn = t.man + 45;
    t.turnEnd = t.turn + 6;
    t.fire = t.turnEnd + 10;
    t.fireEnd = t.fire + 20;
    t.leave = t.fireEnd + 30;
    return t;
}

int32_t PLAYERKIT_TurretScriptEnd(int32_t first) {
    // One more than the last key-up, which the script puts at leave + 3; change the two together.
    return PLAYERKIT_TurretScriptTimes(first).leave + 4;
}

std::string PLAYERKIT_TurretScript(int32_t first) {
    const TurretScriptTimes t = PLAYERKIT_TurretScriptTimes(first);
    std::string s = "# She runs west and north to the hall's turret, takes its controls (Q), turns it a little\n";
    s += "# (Right), fires one shot at the staged crate while G is held and lets go (Q).\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(frame) + " " + what + "\n"; };
    at(t.west, "key-down Up");
    at(t.west, "key-down Left");
    at(t.north, "key-up Left");
    at(t.north, "key-down Right");
    at(t.face, "key-up Up");
    at(t.face, "key-down Down");
    at(t.stand, "key-up Down");
    at(t.stand, "key-up Right");
    at(t.man, "key-down Q");
    at(t.man + 3, "key-up Q");
    at(t.turn, "key-down Right");
    at(t.turnEnd, "key-up Right");
    at(t.fire, "key-down G");
    at(t.fireEnd, "key-up G");
    at(t.leave, "key-down Q");
    at(t.leave + 3, "key-up Q");
    return s;
}

bool PLAYERKIT_WriteTurretScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "turret.input", PLAYERKIT_TurretScript(firstFrame), error);
}
