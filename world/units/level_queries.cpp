/*
 * Finds the ground height under a point from tiles of 16-bit heights stored relative to a unit's
 * origin. STREAM_GetUnitGroundHeight turns the point into a grid cell, picks the tile and adds the
 * origin's z; STREAM_GetGroundHeight combines its answers over several units, with kNoGround as
 * the miss.
 */
#include "world/units/level_queries.h"

#include <algorithm>

#include "core/math/angles.h"
#include "world/units/stream_unit.h"

int32_t STREAM_GetUnitGroundHeight(const StreamUnitData* data, const Vector& point) {
    const UnitHeightTiles* table = data->heightTiles;
    if (!table) return kNoGround;
    const UnitGeometry* geometry = data->geometry;
    const UnitOrigin* originRecord = geometry ? geometry->origin.Get() : nullptr;
    const Vector origin = originRecord ? originRecord->origin : Vector(0.0f, 0.0f, 0.0f);
    // Truncated toward zero before the offset: -0.5 and 0.5 share a cell.
    const float dx = point.x - origin.x;
    const float dy = point.y - origin.y;
    const float limit = float(kHeightGridHalf);
    // Tested as floats because converting an out-of-range float to an integer is undefined; the
    // negated form also turns away NaN. The low side reaches one further since truncation pulls it
    // back in.
    if (!(dx > -limit - 1.0f && dx < limit && dy > -limit - 1.0f && dy < limit)) return kNoGround;
    const int32_t x = int32_t(dx) + kHeightGridHalf;
    const int32_t y = int32_t(dy) + kHeightGridHalf;
    if (x < 0 || y < 0 || x >= 2 * kHeightGridHalf || y >= 2 * kHeightGridHalf) return kNoGround;
    const int32_t cx = x / kHeightCellSize;
    const int32_t cy = y / kHeightCellSize;
    const UnitHeightTile* tile = table->tiles[(cy / kHeightTileCells) * kHeightTileRow + cx / kHeightTileCells];
    if (!tile) return kNoGround;
    const int16_t h = tile->heights[(cy % kHeightTileCells) * kHeightTileCells + cx % kHeightTileCells];
    if (h == kNoGround) return kNoGround;
    // Summed in 64 bits so that it cannot overflow before the clamp: origin z 1000 and h -40 give
    // 960.
    const int64_t height = int64_t(MATH_TruncateToInt32(origin.z)) + h;
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

int32_t STREAM_GetGroundHeight(const StreamUnitData* data, const Vector& point) {
    int32_t result = data ? STREAM_GetUnitGroundHeight(data, point) : kNoGround;
    for (const StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED || slot.visibility == 0 || slot.data == data) continue;
        const int32_t h = STREAM_GetUnitGroundHeight(slot.data, point);
        result = std::max(result, h);
        if (h != kNoGround) break;
    }
    return result;
}
