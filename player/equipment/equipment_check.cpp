/*
 * Decides at load time whether an object is one of her carried items and whether the indices in
 * its equipment block can be used. The name test searches the named-object rows; the data test
 * compares the ammunition type with the nine reserves and the animation numbers with the object's
 * own list, and reports what does not fit through the bounds object.
 */
#include "player/equipment/equipment_check.h"

#include <cstdio>

#include "core/resources/section_bounds.h"
#include "core/util/text.h"
#include "player/equipment/equipment_data.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

// The named-object rows from the first weapon on are carried items.
constexpr int32_t kFirstItemRow = 6;
// Ammunition types index her nine reserves.
constexpr int32_t kEquipmentAmmoTypes = 9;

}  // namespace

// The search ignores case and stops at the first row without a name, so a row placed after a gap
// in the table is not found.
bool EQUIP_IsItemName(const char* name) {
    if (!name) return false;
    for (int32_t row = kFirstItemRow; row < kNamedObjectCount && g_namedObjects[row].name; ++row)
        if (UTIL_CompareNoCase(g_namedObjects[row].name, name) == 0) return true;
    return false;
}

void EQUIP_CheckObjectData(const SectionBounds& bounds, const ObjectData* object) {
    const uint8_t* block = object ? object->dataBlock.Get() : nullptr;
    // Blocks that end before the records (pickups) are read field by field.
    if (!block || OBJECT_DataBlockBytes(object) < kEquipmentDataSize) return;
    const auto* data = reinterpret_cast<const EquipmentData*>(block);
    // The value is used as an index into the reserves, so 8 is the last that passes and 9 is
    // reported; -1 means no ammunition.
    if (data->ammoType < -1 || data->ammoType >= kEquipmentAmmoTypes) {
        char problem[64];
        snprintf(problem, sizeof problem, "is %d, not -1 to %d", int(data->ammoType), int(kEquipmentAmmoTypes - 1));
        bounds.Fail("equipment ammunition type", problem);
    }
    const struct {
        int8_t anim;
        const char* name;
    } anims[] = {{data->drawAnim, "equipment draw animation"},
                 {data->readyAnim, "equipment ready animation"},
                 {data->putAwayAnim, "equipment put-away animation"},
                 {data->fireAnim, "equipment fire animation"},
                 {data->fireAnimSecond, "equipment second-hand fire animation"},
                 {data->reloadAnim, "equipment reload animation"},
                 {data->altFireAnim, "equipment alternate fire animation"},
                 {data->altFireAnimSecond, "equipment alternate second-hand fire animation"}};
    for (const auto& a : anims) {
        // With 12 animations, 11 passes and 12 is reported; -1 passes as none.
        if (a.anim >= -1 && a.anim < object->animCount) continue;
        char problem[64];
        snprintf(problem, sizeof problem, "is %d, beyond the object's %d animations", int(a.anim),
                 int(object->animCount));
        bounds.Fail(a.name, problem);
    }
}
