#include "tools/player/swim_kit.h"

#include <cstring>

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
