/*
 * Recomputes the hash of the general record's texts and raises a fatal error unless the stored
 * digits spell it.
 */
#include "core/loop/data_integrity.h"

#include "core/general_data.h"
#include "core/memory/ptr32.h"
#include "platform/pc/fatal_error.h"

namespace {

// The hexadecimal value of an upper-case digit, -1 for anything else.
int32_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t GAMELOOP_CheckDataIntegrity() {
    if (!g_generalGameData) return 0;
    const GeneralIntegrityBlock* block =
        reinterpret_cast<const Ptr32<const GeneralIntegrityBlock>*>(g_generalGameData + kGeneralIntegrityOffset)->Get();
    const uint32_t hash = block ? GENERAL_IntegrityHash(*block) : 0;
    // A null block address counts as damage, unlike absent general data, which returns 0
    // unreported.
    bool match = block != nullptr;
    // Hash 0x1234ABCD needs the digits "DCBA4321"; a lower-case digit gives -1, which no four-bit
    // value equals.
    for (int i = 0; i < 8 && match; ++i) match = DigitValue(block->digits[i]) == int32_t((hash >> (4 * i)) & 0xF);
    if (!match) PC_FatalError("The general game data is damaged: its integrity digits do not match its texts.\n");
    return hash;
}
