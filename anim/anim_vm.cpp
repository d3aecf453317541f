/*
 * Runs anim-graph programs on a small stack machine. Call pushes a frame for one of a program's
 * entries, and Run fetches words until that frame returns, handing each to Execute. Natives
 * receive the machine itself, so the Pop and Push methods and a nested Call are open to them.
 * Stack slots are untyped 32-bit words: the code that reads one decides whether it is a float, an
 * integer or a boolean. A fault resets the machine and leaves m_faulted set until the next
 * outermost Call, so that runs still in progress unwind without doing more work.
 */
#include "anim/anim_vm.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "anim/anim_natives.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// An opcode is the top byte of a code word. Only the jumps use the low 24 bits, and OP_PUSH takes
// the whole next word as its literal.
enum : uint32_t {
    OP_POP = 1,
    OP_PUSH = 2,
    OP_NEG = 71,
    OP_ADD = 72,
    OP_SUB = 73,
    OP_MUL = 74,
    OP_DIV = 75,
    OP_LT = 76,
    OP_LE = 77,
    OP_EQ = 78,
    OP_NOT = 80,
    OP_AND = 81,
    OP_OR = 82,
    OP_FTOI = 90,
    OP_ITOF = 92,
    OP_JUMP = 99,
    OP_JUMP_FALSE = 100,
    OP_NATIVE = 101,
    OP_RETURN = 123,
};

float AsFloat(uint32_t w) {
    float f;
    memcpy(&f, &w, 4);
    return f;
}
uint32_t AsWord(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}
// A boolean lives in the slot's lowest byte; the other bytes stay.
uint32_t WithBool(uint32_t slot, bool value) {
    return (slot & 0xFFFFFF00u) | (value ? 1u : 0u);
}

}  // namespace

AnimExpressionVM::AnimExpressionVM(AnimSection* owner) : m_owner(owner) {
    m_stack = static_cast<uint32_t*>(MEM_Alloc(kAnimVmSlots * sizeof(uint32_t)));
    m_frames = static_cast<Frame*>(MEM_Alloc(kAnimVmFrames * sizeof(Frame)));
    // PushBool keeps a slot's upper bytes, so the slots need a defined value before their first
    // use.
    if (m_stack) memset(m_stack, 0, kAnimVmSlots * sizeof(uint32_t));
    m_natives = new AnimNativeContext();
}

AnimExpressionVM::~AnimExpressionVM() {
    MEM_Free(m_stack);
    MEM_Free(m_frames);
    delete m_natives;
}

// Leaves m_runDepth, m_steps and m_faulted alone: a fault calls this in the middle of a run, and
// Run still has to count its depth back down.
void AnimExpressionVM::Reset() {
    m_program = nullptr;
    m_pc = nullptr;
    m_top = 0;
    m_base = 0;
    m_frameCount = 0;
}

void AnimExpressionVM::Fault(const char* what) {
    const Instance* instance = m_owner ? m_owner->GetInstance() : nullptr;
    const char* name = instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
    char text[256];
    snprintf(text, sizeof text, "WARNING: the anim-graph program of %s (state 0x%X) %s; its machine is reset\n", name,
             m_owner ? uint32_t(m_owner->stateId) : 0u, what);
    HOST_DebugOutput(text);
    Reset();
    m_faulted = true;
}

bool AnimExpressionVM::InCode(const uint32_t* pc) const {
    return m_program && m_program->code && pc >= m_program->code.Get() &&
           pc < m_program->code.Get() + m_program->codeWords;
}

void AnimExpressionVM::PushFrame(const AnimProgram* program, const uint32_t* entryAddress) {
    if (!m_stack || !m_frames) return;
    if (m_frameCount >= kAnimVmFrames) return Fault("nests more than 16 frames");
    if (Overflows(0)) return Fault("needs more than 128 value slots");
    // The callee's base is the caller's top slot and pushes go to the slot above: with base 0 and
    // 3 values, the callee's first push writes slot 4, so slots 1 to 3 stay intact.
    m_frames[m_frameCount++] = Frame{m_program, m_pc, m_base};
    m_base += m_top;
    m_top = 0;
    m_program = program;
    m_pc = entryAddress;
}

void AnimExpressionVM::Call(const AnimProgram* program, int32_t entry) {
    if (!program || !program->entries || entry < 0 || entry >= kAnimProgramEntries) return;
    // A fault ends every run of the machine: the runs that are still
    // unwinding start no new ones.
    if (m_runDepth == 0) m_faulted = false;
    if (m_faulted) return;
    // If PushFrame faults, no frame is left and Run returns at once.
    PushFrame(program, program->entries[entry]);
    Run();
}

void AnimExpressionVM::Run() {
    const int32_t level = m_frameCount;
    if (level == 0) return;
    // Nested runs share the outermost run's budget, so programs that call each other through
    // natives cannot renew it.
    if (m_runDepth == 0) m_steps = 0;
    ++m_runDepth;
    // A nested run (a native that calls a program) ends when its own frame
    // returns; a fault empties every frame and so ends the outer runs too.
    while (m_frameCount >= level) {
        if (!InCode(m_pc)) {
            Fault("runs outside its code");
            break;
        }
        const uint32_t word = *m_pc;
        if (++m_steps > kAnimVmStepBudget) {
            char what[96];
            snprintf(what, sizeof what, "runs more than %d words without returning (word %d, 0x%08X)",
                     kAnimVmStepBudget, int32_t(m_pc - m_program->code.Get()), word);
            Fault(what);
            break;
        }
        ++m_pc;
        Execute(word);
    }
    --m_runDepth;
}

uint32_t AnimExpressionVM::PopWord() {
    if (m_faulted) return 0;
    if (m_top < 1) {
        // With no frame active, an empty stack just answers 0; inside a frame it is a fault.
        if (m_frameCount > 0) Fault("pops more values than its frame holds");
        return 0;
    }
    return m_stack[m_base + m_top--];
}

float AnimExpressionVM::PopFloat() {
    return AsFloat(PopWord());
}

int32_t AnimExpressionVM::PopInt() {
    return int32_t(PopWord());
}

bool AnimExpressionVM::PopBool() {
    // Only the low byte counts, since WithBool leaves the rest of the slot as it was: true written
    // over 1.0f gives 0x3F800001.
    return (PopWord() & 0xFF) != 0;
}

void AnimExpressionVM::PushWord(uint32_t value) {
    if (!m_stack || m_faulted) return;
    if (Overflows(1)) return Fault("needs more than 128 value slots");
    m_stack[m_base + ++m_top] = value;
}

void AnimExpressionVM::PushFloat(float value) {
    PushWord(AsWord(value));
}

void AnimExpressionVM::PushInt(int32_t value) {
    PushWord(uint32_t(value));
}

void AnimExpressionVM::PushBool(bool value) {
    if (!m_stack || m_faulted) return;
    if (Overflows(1)) return Fault("needs more than 128 value slots");
    uint32_t& slot = m_stack[m_base + ++m_top];
    slot = WithBool(slot, value);
}

void AnimExpressionVM::Execute(uint32_t word) {
    const uint32_t opcode = word >> 24;
    switch (opcode) {
        case OP_POP:
            PopWord();
            return;
        case OP_PUSH: {
            if (!InCode(m_pc)) return Fault("pushes a literal outside its code");
            const uint32_t literal = *m_pc++;
            PushWord(literal);
            return;
        }
        case OP_NEG:
        case OP_NOT:
        case OP_FTOI:
        case OP_ITOF: {
            if (m_top < 1) return Fault("pops more values than its frame holds");
            uint32_t& slot = m_stack[m_base + m_top];
            if (opcode == OP_NEG) slot = AsWord(-AsFloat(slot));
            if (opcode == OP_NOT) slot = WithBool(slot, (slot & 0xFF) == 0);
            if (opcode == OP_FTOI) slot = uint32_t(MATH_TruncateToInt32(AsFloat(slot)));
            if (opcode == OP_ITOF) slot = AsWord(float(int32_t(slot)));
            return;
        }
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_LT:
        case OP_LE:
        case OP_EQ:
        case OP_AND:
        case OP_OR: {
            if (m_top < 2) return Fault("pops more values than its frame holds");
            // The right operand is on top and the result replaces the left one: pushing 7, then 2,
            // then OP_SUB leaves 5.
            const uint32_t bw = m_stack[m_base + m_top];
            --m_top;
            uint32_t& slot = m_stack[m_base + m_top];
            const float a = AsFloat(slot), b = AsFloat(bw);
            switch (opcode) {
                case OP_ADD:
                    slot = AsWord(a + b);
                    break;
                case OP_SUB:
                    slot = AsWord(a - b);
                    break;
                case OP_MUL:
                    slot = AsWord(a * b);
                    break;
                case OP_DIV:
                    // Division by zero saturates by the sign of the dividend alone: 3 / 0 gives
                    // FLT_MAX, -3 / 0 gives -FLT_MAX and 0 / 0 gives 0.
                    if (b == 0.0f)
                        slot = AsWord(a < 0.0f ? -FLT_MAX : a > 0.0f ? FLT_MAX : 0.0f);
                    else
                        slot = AsWord(a / b);
                    break;
                case OP_LT:
                    slot = WithBool(slot, a < b);
                    break;
                case OP_LE:
                    slot = WithBool(slot, a <= b);
                    break;
                case OP_EQ:
                    slot = WithBool(slot, a == b);
                    break;
                case OP_AND:
                    slot = WithBool(slot, (slot & 0xFF) && (bw & 0xFF));
                    break;
                default:
                    slot = WithBool(slot, (slot & 0xFF) || (bw & 0xFF));
                    break;
            }
            return;
        }
        case OP_JUMP:
        case OP_JUMP_FALSE: {
            if (opcode == OP_JUMP_FALSE) {
                // Tested before PopBool because a fault in there would clear m_program and return
                // false, and the jump below would then read through a null pointer.
                if (m_top < 1) return Fault("pops more values than its frame holds");
                if (PopBool()) return;
            }
            // The offset is the sign-extended low 24 bits, counted from the word after the jump:
            // 0x63FFFFFE at index 10 means -2 from 11, so index 9.
            const int64_t target = int64_t(m_pc - m_program->code.Get()) + (int32_t(word << 8) >> 8);
            if (target < 0 || target >= int64_t(m_program->codeWords)) return Fault("jumps outside its code");
            m_pc = m_program->code.Get() + target;
            return;
        }
        case OP_NATIVE: {
            if (m_top < 2) return Fault("pops more values than its frame holds");
            // The native's number is on top and its table below it; whatever lies deeper is still
            // on the stack when the native runs.
            const int32_t n = PopInt();
            const int32_t table = PopInt();
            const AnimNative native = ANIM_GetNative(table, n);
            if (!native) {
                char what[96];
                snprintf(what, sizeof what, "calls native %d of table %d, which does not exist", n, table);
                return Fault(what);
            }
            native(this);
            return;
        }
        case OP_RETURN: {
            // m_top is not restored, which is how results get out: a Call on an empty machine
            // whose program leaves one float ends with m_base 0 and m_top 1, and PopFloat then
            // reads slot 1.
            const Frame& frame = m_frames[--m_frameCount];
            m_program = frame.program;
            m_pc = frame.pc;
            m_base = frame.base;
            return;
        }
        default:
            return;  // words of other opcodes are skipped
    }
}
