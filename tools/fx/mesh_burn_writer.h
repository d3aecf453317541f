#pragma once
#include <cstdint>

#include "tools/fx/effect_data_writer.h"

// A mesh-burn row of block 9 for the data kit, as named fields.
struct KitMeshBurnRow {
    int8_t model = -1;  // -1 keeps the instance's model
    uint8_t burnType = 10;
    uint16_t segmentId = 0;
    uint32_t sparkTexture = 0, smokeTexture = 0;  // 0: the general effects' frames 0 and 5
    uint32_t colour = 0x00FFA040;
    int16_t selector = -127;  // the seed: -127 random, negative nearest to that virtual segment, else a segment
    int16_t seedValue = 0;
    int16_t rate = 4;
    int16_t threshold = 64;
    int16_t batch = 0;  // 0 all triangles every frame
    int16_t emission = 0;
    int16_t sparkSize = 16, smokeSize = 24;
    int16_t lifetime = 20;
    int16_t drift[3] = {0, 0, 2};
    uint8_t blend = 2;
    uint8_t alongFront = 0;
    uint8_t burnColour[3] = {0, 0, 0};
    int8_t endParts[4] = {-1, -1, -1, -1};
};

KitRawRow FXKIT_MeshBurnRow(const KitMeshBurnRow& row);
