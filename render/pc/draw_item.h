#pragma once
#include <cstdint>
#include <typeinfo>

class PCRenderView;

// A material the renderer's draw items share: its sort key orders the state
// sort, Begin and End bracket the items drawn with it.
class DrawMaterial {
public:
    virtual ~DrawMaterial() = default;
    virtual uint32_t SortKey() const = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
};

// Everything pushed on a draw list. Items live in a transient heap and are
// never destroyed one by one.
class DrawItem {
public:
    virtual ~DrawItem() = default;
    // previous: the item drawn just before when it is of the same class, so
    // that state it set need not be set again; else null.
    virtual void Draw(uint32_t pass, const DrawItem* previous) = 0;
    // True when this item may stay before the other (of the same class).
    virtual bool KeepsOrder(uint32_t pass, const DrawItem* other) const = 0;
    virtual uint32_t GetPassFlags() const = 0;
    virtual uint32_t GetFlags() const = 0;
    // Minimum and maximum corners; false without bounds.
    virtual bool GetBounds(float* box) const {
        (void)box;
        return false;
    }

    bool SameClass(const DrawItem* other) const { return other && typeid(*this) == typeid(*other); }
    int32_t GetViewIndex() const;

    const PCRenderView* view = nullptr;
    float sortDepth = 0.0f;
    DrawMaterial* material = nullptr;
};
