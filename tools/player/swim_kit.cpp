#include "tools/player/swim_kit.h"

#include <cstdio>
#include <cstring>

#include "tools/input/input_script_writer.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "tools/units/section_builder.h"

void PLAYERKIT_PutSwimShapes(SectionBuilder& b, uint32_t block) {
    const PlayerProxyShape shape{
        {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kSwimKitHipsHeight}, kSwimKitCapsuleLength, kSwimKitCapsuleRadius};
    const uint32_t at = b.Reserve(sizeof shape, 4);
    memcpy(b.At(at), &shape, sizeof shape);
    for (TuningField<Ptr32<PlayerProxyShape>> field :
         {kTuningSwimStrokeShape, kTuningSwimRestShape, kTuningSwimExitShape})
        b.Point(block + field.offset, at);
}

namespace {

void PutFloat(SectionBuilder& b, uint32_t block, uint32_t offset, float value) {
    memcpy(b.At(block + offset), &value, sizeof value);
}

}  // namespace

void PLAYERKIT_PutSwimTuning(SectionBuilder& b, uint32_t block, const PlayerKitSwimTuning& t) {
    PutFloat(b, block, 280, t.surfaceSlow[0]);
    PutFloat(b, block, 284, t.surfaceSlow[1]);
    PutFloat(b, block, 288, t.surfaceRestRate);
    PutFloat(b, block, 292, t.surfaceFast[0]);
    PutFloat(b, block, 296, t.surfaceFast[1]);
    PutFloat(b, block, 308, t.surfaceAfterFastRate);
    PutFloat(b, block, 264, t.underSlow[0]);
    PutFloat(b, block, 248, t.underSlow[1]);
    PutFloat(b, block, 268, t.underTurnRate);
    PutFloat(b, block, 252, t.underRestRate);
    PutFloat(b, block, 256, t.underFast[0]);
    PutFloat(b, block, 260, t.underFast[1]);
}

int32_t PLAYERKIT_SwimScriptEnd(int32_t first) {
    return first + 240;
}

std::string PLAYERKIT_SwimScript(int32_t first) {
    std::string s = "# From her start in the yard she walks east (Up) into the pool, swims on to its east wall\n";
    s += "# and floats once the key is up.\n";
    s += std::to_string(first) + " key-down Up\n";
    s += std::to_string(PLAYERKIT_SwimScriptEnd(first)) + " key-up Up\n";
    return s;
}

bool PLAYERKIT_WriteSwimScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "swim.input", PLAYERKIT_SwimScript(first), error);
}
