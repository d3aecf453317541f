#pragma once
// Operations of decoded instructions. The common 32-bit forms have their own
// operations (the dispatch loop runs them without further tests); the rest
// take their operand size and form from the decoded fields.
#include <cstdint>

// ALU kinds in the order of the x86 encoding (reg field of 0x80-0x83).
enum AluKind : uint8_t { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };

enum GuestOp : uint16_t {
    OP_UNKNOWN,   // faults when executed: imm holds the opcode bytes, sub their count
    OP_TRAP,      // imm: trap address
    OP_CONTINUE,  // block cut short: continue at imm

    // 32-bit fast forms. "R" register (reg field, the destination), "S" the
    // second register (rm), "M" memory, "I" immediate.
    OP_MOV_RS,
    OP_LOAD,
    OP_STORE,
    OP_MOV_RI,
    OP_STORE_I,
    OP_LEA,
    OP_ALU_RS,  // + kind
    OP_ALU_RM = OP_ALU_RS + 8,
    OP_ALU_MR = OP_ALU_RM + 8,
    OP_ALU_RI = OP_ALU_MR + 8,
    OP_ALU_MI = OP_ALU_RI + 8,
    OP_TEST_RS = OP_ALU_MI + 8,
    OP_TEST_RI,
    OP_TEST_MR,
    OP_TEST_MI,
    OP_INC_R,
    OP_DEC_R,
    OP_PUSH_R,
    OP_PUSH_I,
    OP_PUSH_M,
    OP_POP_R,
    OP_POP_M,
    OP_CALL,  // imm: target
    OP_CALL_R,
    OP_CALL_M,
    OP_RET,  // imm: bytes to release after the return address
    OP_JMP,  // imm: target
    OP_JMP_R,
    OP_JMP_M,
    OP_JCC,  // sub: condition, imm: target
    OP_SHL_RI,
    OP_SHR_RI,
    OP_SAR_RI,
    OP_IMUL_RS,
    OP_IMUL_RM,
    OP_IMUL_RSI,
    OP_IMUL_RMI,
    OP_MOVZX8_RS,
    OP_MOVZX8_RM,
    OP_MOVZX16_RS,
    OP_MOVZX16_RM,
    OP_MOVSX8_RS,
    OP_MOVSX8_RM,
    OP_MOVSX16_RS,
    OP_MOVSX16_RM,
    OP_SETCC,  // sub: condition; rm8 operand
    OP_CMOV_RS,
    OP_CMOV_RM,
    OP_CDQ,
    OP_CWDE,
    OP_NOP,
    OP_LEAVE,
    OP_XCHG_RS,

    // Generic forms: size in bytes, operand in rm/memory.
    OP_G_ALU_EG,  // rm := rm op reg (sub: kind)
    OP_G_ALU_GE,  // reg := reg op rm
    OP_G_ALU_EI,  // rm := rm op imm
    OP_G_MOV_EG,
    OP_G_MOV_GE,
    OP_G_MOV_EI,
    OP_G_TEST_EG,
    OP_G_TEST_EI,
    OP_G_XCHG,
    OP_G_INCDEC,  // sub: 0 inc, 1 dec
    OP_G_SHIFT,   // sub: kind (rol..sar); imm2: 0 count in imm, 1 count in CL
    OP_G_GRP3,    // sub: not, neg, mul, imul, div, idiv
    OP_G_SHD,     // sub: 0 shld, 1 shrd; imm2: 0 count in imm, 1 CL
    OP_G_BT,      // sub: 0 bt, 1 bts, 2 btr, 3 btc; imm2: 1 immediate bit
    OP_G_BSF,
    OP_G_BSR,
    OP_BSWAP,
    OP_G_XADD,
    OP_G_CMPXCHG,
    OP_G_MOVZX,  // imm2: source size
    OP_G_MOVSX,
    OP_STRING,  // sub: 0 movs, 1 cmps, 2 stos, 3 lods, 4 scas; prefix: rep
    OP_FLAGS,   // sub: clc, stc, cmc, cld, std, pushf, popf, sahf, lahf
    OP_JECXZ,
    OP_LOOP,  // sub: 0 loopne, 1 loope, 2 loop
    OP_CBW,
    OP_CWD,
    OP_ENTER,

    // x87. sub holds the arithmetic kind (0 add, 1 mul, 2 com, 3 comp, 4 sub,
    // 5 subr, 6 div, 7 divr) where one is given.
    OP_FLD_M32,
    OP_FLD_M64,
    OP_FLD_M80,
    OP_FILD_M16,
    OP_FILD_M32,
    OP_FILD_M64,
    OP_FST_M32,  // sub: pop
    OP_FST_M64,
    OP_FSTP_M80,
    OP_FIST_M16,  // sub: 0 fist, 1 fistp, 2 fisttp
    OP_FIST_M32,
    OP_FIST_M64,
    OP_FARITH_M32,
    OP_FARITH_M64,
    OP_FIARITH_M16,
    OP_FIARITH_M32,
    OP_FARITH_ST0,  // st0 := st0 op st(rm)
    OP_FARITH_STI,  // st(rm) := st(rm) op st0 (reversed kinds as encoded), imm2: pop
    OP_FLD_ST,
    OP_FST_ST,  // sub: pop
    OP_FXCH,
    OP_FCOM_ST,  // imm2: pops (0-2); sub: unordered
    OP_FCOMI,    // sub: pop
    OP_FCMOV,    // sub: condition
    OP_FUNARY,   // sub: the D9 Ex/Fx low byte
    OP_FNSTSW_AX,
    OP_FNSTSW_M,
    OP_FNSTCW,
    OP_FLDCW,
    OP_FFREE,
    OP_FNINIT,
    OP_FNOP,

    // Scalar and packed SSE as compilers use it for scalar code. sub picks
    // the operation, size the element (4 single, 8 double, 16 whole
    // register).
    OP_SSE_MOV_LOAD,    // xmm(reg) := memory of size (scalars clear the rest)
    OP_SSE_MOV_STORE,   // memory := xmm(reg) low size bytes
    OP_SSE_MOV_XX,      // xmm(reg) := xmm(rm): size 4/8 merge low, 16 whole
    OP_SSE_ARITH,       // sub: 0 add, 1 mul, 2 sub, 3 min, 4 div, 5 max, 6 sqrt; imm2: packed
    OP_SSE_LOGIC,       // sub: 0 and, 1 andn, 2 or, 3 xor
    OP_SSE_COMI,        // size 4/8
    OP_SSE_CVT_I2F,     // int32 (rm or memory) to scalar size
    OP_SSE_CVT_F2I,     // scalar size to int32 in reg; sub: 1 truncate
    OP_SSE_CVT_F2F,     // size: source size
    OP_SSE_MOVD_TO,     // xmm(reg) := r/m32 (zero extended)
    OP_SSE_MOVD_FROM,   // r/m32 := xmm(reg) low dword
    OP_SSE_MOVQ_STORE,  // m64 / xmm(rm) := xmm(reg) low qword
    OP_SSE_SHUF,        // shufps with imm
    OP_SSE_UNPCKL,      // size 4: unpcklps, 8: unpcklpd
    OP_SSE_CMP,         // cmpss/sd/ps with predicate imm
    OP_SSE_CVT_PACKED,  // sub: 0 cvtdq2ps, 1 cvttps2dq, 2 cvtps2pd, 3 cvtpd2ps
    OP_SSE_MOVMSK,
    OP_SSE_STMXCSR,
    OP_SSE_LDMXCSR,

    // Forms the decoder makes of what it decoded (GUEST_ImproveBlock).
    // A compare or test fused with the conditional jump that follows it:
    // sub is the jump's condition, imm2 its target; the flags are set as the
    // pair sets them, and the jump itself is stepped over.
    OP_CMPJ_RS,
    OP_CMPJ_RI,
    OP_TESTJ_RS,
    OP_TESTJ_RI,
    OP_TESTJ8_RI,  // byte register rm
    OP_TEST8_RI,   // test r8, imm8 without a jump after it
    // Forms whose flags nothing reads before the next instruction that sets
    // them all: the value only.
    OP_ALU_NF_RS,  // + kind (add, or, and, sub, xor)
    OP_ALU_NF_RM = OP_ALU_NF_RS + 8,
    OP_ALU_NF_MR = OP_ALU_NF_RM + 8,
    OP_ALU_NF_RI = OP_ALU_NF_MR + 8,
    OP_ALU_NF_MI = OP_ALU_NF_RI + 8,
    OP_SHL_RI_NF = OP_ALU_NF_MI + 8,
    OP_SHR_RI_NF,
    OP_SAR_RI_NF,
    OP_IMUL_NF,  // any of the four imul forms: imm2 holds which

    OP_COUNT
};

// Condition codes as encoded in the low nibble of jcc, setcc and cmovcc.
enum Cond : uint8_t { CC_O, CC_NO, CC_B, CC_AE, CC_E, CC_NE, CC_BE, CC_A, CC_S, CC_NS, CC_P, CC_NP, CC_L, CC_GE, CC_LE, CC_G };
