#pragma once
#include <cstdint>

#include "anim/anim_request.h"

struct AnimSection;

// A growable stack of request lists with a play operation that the
// player's code fills in (the base plays nothing). Lists pushed here are the
// holder's: popping one frees it.
class AnimRequestListStack {
public:
    virtual ~AnimRequestListStack();
    virtual void Play(AnimSection* section);

    void Push(AnimRequestList* list);
    void Pop();
    AnimRequestList* Top() const { return m_count ? m_items[m_count - 1] : nullptr; }
    int32_t Count() const { return m_count; }
    AnimRequestList* At(int32_t i) const { return m_items[i]; }

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    AnimRequestList** m_items = nullptr;
};

// The natives' own state, one per machine.
struct AnimNativeContext {
    AnimRequestListStack* holder = nullptr;
    uint8_t recording = 0;  // native 0 appends to the current list instead of submitting
    AnimRequestList* currentList = nullptr;
    float angle = 0.0f;  // radians
    int32_t value = 0;
    int32_t object = 0;
    uint8_t flag = 0;
    uint8_t replaceTop = 0;  // native 21 first pops and frees the holder's top list

    ~AnimNativeContext();
    // The previous holder is deleted.
    void SetHolder(AnimRequestListStack* newHolder);
    void SetObject(int32_t o) { object = o; }
    void SetFlag(uint8_t f) { flag = f; }
};
