#pragma once
// A named effects object ("particle", "waterfx") of three models whose
// animated texture lists hold texture 100 m + f at frame f of model m,
// registered in the named-object table for as long as it lives.
#include <cstdint>
#include <vector>

#include "world/instance/object_classes.h"
#include "world/units/object_format.h"

struct FxNamedObject {
    static constexpr int32_t kModels = 3;
    static constexpr int32_t kFrames = 8;
    explicit FxNamedObject(const char* objectName) : name(objectName) {
        for (int32_t m = 0; m < kModels; ++m) {
            lists[m][0] = kFrames;
            for (int32_t f = 0; f < kFrames; ++f) lists[m][1 + f] = uint32_t(100 * m + f);
            models[m].animatedTextures = reinterpret_cast<ModelTextureList*>(lists[m]);
            slots[m] = &models[m];
        }
        object.name = const_cast<char*>(name);
        object.models = slots;
        object.modelCount = kModels;
        OBJECT_RegisterNamedObject(&object);
    }
    ~FxNamedObject() { OBJECT_UnregisterNamed(&object); }
    static int32_t Texture(int32_t model, int32_t frame) { return 100 * model + frame; }

    const char* name;
    uint32_t lists[kModels][1 + kFrames];
    ObjectModel models[kModels]{};
    Ptr32<ObjectModel> slots[kModels];
    ObjectData object{};
};
