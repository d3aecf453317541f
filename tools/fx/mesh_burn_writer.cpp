/*
 * Turns the named fields of a mesh burn into the bytes of a block 9 row, which can then join the
 * raw rows of the effect data.
 */
#include "tools/fx/mesh_burn_writer.h"

#include "fx/mesh_burn.h"

// The row must come from FXKIT_RawRow first, since FXKIT_Set writes into bytes that already exist.
// The type named at each call fixes the width: a selector of -127 as int16_t becomes the bytes 81
// FF.
KitRawRow FXKIT_MeshBurnRow(const KitMeshBurnRow& r) {
    KitRawRow row = FXKIT_RawRow(9);
    FXKIT_Set<int8_t>(row, BURNROW_MODEL, r.model);
    FXKIT_Set<uint8_t>(row, BURNROW_TYPE, r.burnType);
    FXKIT_Set<uint16_t>(row, BURNROW_SEGMENT, r.segmentId);
    FXKIT_Set<uint32_t>(row, BURNROW_SPARK_TEXTURE, r.sparkTexture);
    FXKIT_Set<uint32_t>(row, BURNROW_SMOKE_TEXTURE, r.smokeTexture);
    FXKIT_Set<uint32_t>(row, BURNROW_COLOUR, r.colour);
    FXKIT_Set<int16_t>(row, BURNROW_SELECTOR, r.selector);
    FXKIT_Set<int16_t>(row, BURNROW_SEED, r.seedValue);
    FXKIT_Set<int16_t>(row, BURNROW_RATE, r.rate);
    FXKIT_Set<int16_t>(row, BURNROW_THRESHOLD, r.threshold);
    FXKIT_Set<int16_t>(row, BURNROW_BATCH, r.batch);
    FXKIT_Set<int16_t>(row, BURNROW_EMISSION, r.emission);
    FXKIT_Set<int16_t>(row, BURNROW_SPARK_SIZE, r.sparkSize);
    FXKIT_Set<int16_t>(row, BURNROW_SMOKE_SIZE, r.smokeSize);
    FXKIT_Set<int16_t>(row, BURNROW_LIFETIME, r.lifetime);
    // Drift steps by 2 bytes an axis, unlike the single-byte arrays below.
    for (uint32_t k = 0; k < 3; ++k) FXKIT_Set<int16_t>(row, BURNROW_DRIFT + 2 * k, r.drift[k]);
    FXKIT_Set<uint8_t>(row, BURNROW_BLEND, r.blend);
    FXKIT_Set<uint8_t>(row, BURNROW_ALONG_FRONT, r.alongFront);
    for (uint32_t k = 0; k < 3; ++k) FXKIT_Set<uint8_t>(row, BURNROW_BURN_COLOUR + k, r.burnColour[k]);
    for (uint32_t k = 0; k < 4; ++k) FXKIT_Set<int8_t>(row, BURNROW_END_PARTS + k, r.endParts[k]);
    return row;
}
