#pragma once
#include <cstdint>

#include "anim/anim_format.h"

struct AnimNativeContext;
struct AnimSection;

// The stack machine that runs a section's anim-graph programs: 128 value
// slots of 32 bits and 16 frames. A call that would pass either, jump
// outside its program's code, pop below its frame or call a missing native
// ends with a warning and resets the machine's stack; so does a call that
// runs more words than its step budget.
constexpr int32_t kAnimVmSlots = 128;
constexpr int32_t kAnimVmFrames = 16;
// The program words one call of the machine may run, nested runs included:
// a program is data, and a jump back to itself would spin the frame.
constexpr int32_t kAnimVmStepBudget = 1 << 16;

class AnimExpressionVM {
public:
    explicit AnimExpressionVM(AnimSection* owner);
    ~AnimExpressionVM();
    AnimExpressionVM(const AnimExpressionVM&) = delete;
    AnimExpressionVM& operator=(const AnimExpressionVM&) = delete;

    struct Frame {
        const AnimProgram* program;
        const uint32_t* pc;
        int32_t base;
    };

    void PushFrame(const AnimProgram* program, const uint32_t* entryAddress);
    void Run();
    // Runs entry n (0 enter, 1 update, 2 exit) of a program to its return.
    void Call(const AnimProgram* program, int32_t entry);

    // For natives: the top slot, popped; a pushed slot. A boolean writes
    // only the slot's lowest byte.
    float PopFloat();
    int32_t PopInt();
    uint32_t PopWord();
    bool PopBool();
    void PushFloat(float value);
    void PushInt(int32_t value);
    void PushWord(uint32_t value);
    void PushBool(bool value);

    AnimSection* Owner() const { return m_owner; }
    AnimNativeContext* Natives() const { return m_natives; }
    int32_t Top() const { return m_top; }
    int32_t Base() const { return m_base; }
    int32_t FrameCount() const { return m_frameCount; }
    uint32_t Slot(int32_t index) const { return m_stack[index]; }
    // Ends the run with a warning and empties the stacks.
    void Fault(const char* what);

private:
    bool Overflows(int32_t pushes) const { return m_base + m_top + pushes >= kAnimVmSlots; }
    bool InCode(const uint32_t* pc) const;
    void Execute(uint32_t word);
    void Reset();

    const AnimProgram* m_program = nullptr;
    int32_t m_top = 0;
    const uint32_t* m_pc = nullptr;
    int32_t m_base = 0;
    uint32_t* m_stack = nullptr;
    Frame* m_frames = nullptr;
    int32_t m_frameCount = 0;
    AnimSection* m_owner = nullptr;
    uint32_t m_spare = 0;
    AnimNativeContext* m_natives = nullptr;
    bool m_faulted = false;
    int32_t m_runDepth = 0;
    int32_t m_steps = 0;  // words run since the outermost run began
};

// A native of the machine: it pops its arguments and pushes its results.
using AnimNative = void (*)(AnimExpressionVM* vm);
constexpr int32_t kAnimNativeCount = 57;
// Native n of table t, or null.
AnimNative ANIM_GetNative(int32_t table, int32_t n);
