// The module loader on images written by hand (every relocation type, bad
// tables, headers) and on modules compiled with clang: relocation in place,
// neutralised imports, exports, and the fatal ends of broken modules.
#include <gtest/gtest.h>

#include <functional>

#include "core/util/little_endian.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "tools/eventcode/module_writer.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/module_format.h"

namespace {

using moduletest::Call;
using moduletest::ModuleImage;

// EventMain: variable 0 := the word at the data section's first address
// (an absolute address at code offset 12); EventRelocate: ret.
const std::vector<uint8_t> kMainCode = {
    0x8B, 0x44, 0x24, 0x0C,              // mov eax, [esp+12]      the table
    0x8B, 0x80, 0xE8, 0x00, 0x00, 0x00,  // mov eax, [eax+0xE8]    the event variables
    0x8B, 0x0D, 0x00, 0x20, 0x00, 0x10,  // mov ecx, [0x10002000]  the data word
    0x89, 0x08,                          // mov [eax], ecx
    0xC3,                                // ret
    0xC3,                                // EventRelocate: ret
};
constexpr uint32_t kMainRva = kModuleCodeRva;
// The instructions of EventMain take 4 + 6 + 6 + 2 + 1 = 19 bytes, so the ret of EventRelocate is
// the byte at offset 19. A change to kMainCode must be carried over to this and the next constant.
constexpr uint32_t kRelocateRva = kModuleCodeRva + 19;
// The first two instructions take 10 bytes and the opcode of the third takes 2, which puts its
// four-byte address operand at offset 12.
constexpr uint32_t kAbsoluteRva = kModuleCodeRva + 12;

// A valid module that the tests bend to their needs: each gets its own copy and changes a field or
// two before MODULE_Build. The first data word, 42, is what EventMain copies into variable 0, and
// the one relocation covers the one absolute address in the code.
ModuleDesc MainModule() {
    ModuleDesc d;
    d.code = kMainCode;
    d.data = {42, 0, 0, 0, 7, 0, 0, 0};
    d.exports = {{"EventMain", kMainRva}, {"EventRelocate", kRelocateRva}};
    d.relocations = {{kAbsoluteRva, RELOC_HIGHLOW}};
    return d;
}

// The event variables, in the game's heap as saved memory is.
int32_t* s_variables;

// Gives each test zeroed event variables of its own and puts the previous area back afterwards.
// TearDown runs before the members are destroyed, so the global pointer is moved off the array
// before the array is freed.
class EventModuleTest : public testing::Test {
protected:
    void SetUp() override {
        previous = EVENT_GetEventVariables();
        s_variables = variables.get();
        EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(s_variables));
    }
    void TearDown() override { EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(previous)); }

    static uint32_t Word(const ModuleImage& image, uint32_t offset) { return LE_Get32(image.Data(), offset); }

    int32_t* previous = nullptr;
    // The trailing parentheses zero the array. AClangBuiltModuleIsRelocatedOnceAndRuns relies on
    // this, since it expects a count that starts from 0.
    std::unique_ptr<int32_t[]> variables{new int32_t[kEventVariableCount]()};
};

TEST_F(EventModuleTest, AHandWrittenModuleRunsWhereItLies) {
    const ModuleFile file = MODULE_Build(MainModule());
    ModuleImage image(file.bytes);
    EVENTMODULE_Relocate(image.Data(), image.Size(), image.Address(), "hand");
    // The absolute address now points at the data's bytes in the file image.
    EXPECT_EQ(Word(image, file.codeOffset + 12), image.Address() + file.dataOffset);
    // The signature changes from fresh to relocated. That mark is what later lookups go by: asking
    // an unrelocated image for an export ends the game.
    EXPECT_EQ(Word(image, file.ntOffset), kModuleSignatureRelocated);
    const uint32_t main = EVENTMODULE_FindEventMain(image.Data(), image.Size());
    EXPECT_EQ(main, image.Address() + file.codeOffset);
    // These two exports are optional: a module without them, or no module at all, answers 0. A
    // missing EventMain is fatal instead.
    EXPECT_EQ(EVENTMODULE_FindCallTrigger(image.Data(), image.Size()), 0u);
    EXPECT_EQ(EVENTMODULE_FindIsTriggerActive(image.Data(), image.Size()), 0u);
    EXPECT_EQ(EVENTMODULE_FindCallTrigger(nullptr, 0), 0u);
    // On entry [esp] holds the return address, so [esp+12] is the third argument, the services
    // table. EventMain reads the variables' address at offset 0xE8 of it and stores the relocated
    // data word there, which proves that both the operand and the table are right.
    Call(main, {0, 0, PTR32_Address(&g_eventServicesTable)});
    EXPECT_EQ(s_variables[0], 42);
}

TEST_F(EventModuleTest, AddressesTranslateBySectionWithTheUpperEndInside) {
    const ModuleFile file = MODULE_Build(MainModule());
    ModuleImage image(file.bytes);
    ModuleImageInfo info;
    ASSERT_EQ(EVENTMODULE_ParseHeaders(image.Data(), image.Size(), &info), kModuleOk);
    // An offset of 0 stands for an RVA in no section. The code section is 0x200 long, so offset
    // 0x200 is one past its last byte and still translates, while 0x201 does not.
    const struct {
        uint32_t rva, offset;
    } cases[] = {
        {kModuleCodeRva, file.codeOffset},
        {kModuleCodeRva + 0x1FF, file.codeOffset + 0x1FF},
        {kModuleCodeRva + 0x200, file.codeOffset + 0x200},  // the section's end still belongs to it
        {kModuleCodeRva + 0x201, 0},
        {kModuleDataRva + 4, file.dataOffset + 4},
        {0x0FFF, 0},
        {0x9000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(EVENTMODULE_RvaToFileOffset(info, c.rva), c.offset) << std::hex << c.rva;
}

TEST_F(EventModuleTest, AnImageRelocatedBeforeGetsTheDeltaWithoutTranslationAndKeepsItsImports) {
    ModuleDesc d = MainModule();
    // The relocated signature makes the loader take the targets as addresses that already point
    // into the file image. Translating them by section a second time would spoil them, so only the
    // delta may be added.
    d.signature = kModuleSignatureRelocated;
    d.imports = {"EngineFunction"};
    const ModuleFile file = MODULE_Build(d);
    ModuleImage image(file.bytes);
    const uint32_t before = Word(image, file.codeOffset + 12);
    const uint32_t import = Word(image, file.importAddressTable);
    ASSERT_EQ(EVENTMODULE_ApplyRelocations(image.Data(), image.Size(), 0x100), kModuleOk);
    // With a delta of 0x100 the operand grows by exactly 0x100, whatever section it named.
    EXPECT_EQ(Word(image, file.codeOffset + 12), before + 0x100);
    // The import entry stays as the image had it, unlike in a fresh image, where it is
    // overwritten.
    EXPECT_EQ(Word(image, file.importAddressTable), import);
    EXPECT_EQ(Word(image, file.ntOffset), kModuleSignatureRelocated);
}

TEST_F(EventModuleTest, ImportsOfAFreshImageEndTheGame) {
    ModuleDesc d = MainModule();
    d.imports = {"EngineFunction", "Other"};
    const ModuleFile file = MODULE_Build(d);
    ModuleImage image(file.bytes);
    // Unresolved imports do not make the relocation fail. Each import entry is pointed at one
    // shared function instead, and the game ends only when the module calls it.
    ASSERT_EQ(EVENTMODULE_ApplyRelocations(image.Data(), image.Size(), image.Address()), kModuleOk);
    EXPECT_EQ(Word(image, file.importAddressTable), EVENTMODULE_UnresolvedImportAddress());
    EXPECT_EQ(Word(image, file.importAddressTable + 4), EVENTMODULE_UnresolvedImportAddress());
    // The call runs in a child process, so the exit it causes ends the child and not the test
    // program.
    EXPECT_EXIT(Call(Word(image, file.importAddressTable), {}), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Unrecognised imported function!");
}

// Relocation blocks as stored: {page, size, entries...}.
std::vector<uint8_t> Blocks(std::initializer_list<std::vector<uint32_t>> blocks) {
    std::vector<uint8_t> b;
    for (const std::vector<uint32_t>& block : blocks) {
        const size_t at = b.size();
        // The first two values are the head, 8 bytes as stored, and each further value is a 16-bit
        // entry: {page, 12, entry, 0} takes 8 + 2 * 2 = 12 bytes. A block needs at least its two
        // head values, since the unsigned size() - 2 would wrap below that.
        b.resize(at + 8 + 2 * (block.size() - 2), 0);
        LE_Put32(b.data(), uint32_t(at), block[0]);
        // The size is stored as given and not worked out from the entries, which lets a case claim
        // 64 bytes for a 12-byte block, or 0.
        LE_Put32(b.data(), uint32_t(at + 4), block[1]);
        for (size_t e = 2; e < block.size(); ++e) LE_Put16(b.data(), uint32_t(at + 8 + 2 * (e - 2)), uint16_t(block[e]));
    }
    return b;
}

// The type takes the top four bits and the offset within the page the lower twelve: Entry(9, 4) is
// 0x9004. An offset of 0x1000 or more would spill into the type.
uint16_t Entry(uint8_t type, uint32_t offset) {
    return uint16_t(type << 12 | offset);
}

// One row of RelocationBlocks: the raw directory, the result expected from the loader and an
// optional look at the image. Cases that matter only for their result leave the check empty, and
// the loop then skips it.
struct RelocationCase {
    const char* what;
    std::vector<uint8_t> blocks;
    int32_t result;
    // Checks the image after the relocation (delta 0x1000 on base 0x10000000).
    std::function<void(const ModuleImage&, const ModuleFile&)> check;
};

TEST_F(EventModuleTest, RelocationBlocks) {
    // A small delta instead of the image's address keeps the expected values easy to work out: a
    // target becomes the delta plus the file offset of what it names.
    const uint32_t delta = 0x1000;
    // The data section holds: +0 an address (0x10002004), +8 a high half
    // 0x1000 and +12 a low half 0x2008 (0x10002008 together), +16 a jump
    // word.
    const RelocationCase cases[] = {
        {"an empty directory succeeds without changing the code", {}, kModuleOk,
         [](const ModuleImage& image, const ModuleFile& file) {
             EXPECT_EQ(LE_Get32(image.Data(), file.dataOffset), 0x10002004u);
         }},
        {"a page in no section is skipped and the next block still applies",
         Blocks({{0x9000, 12, Entry(RELOC_HIGHLOW, 0), 0}, {kModuleDataRva, 12, Entry(RELOC_HIGHLOW, 0), 0}}),
         kModuleOk,
         [=](const ModuleImage& image, const ModuleFile& file) {
             // The word 0x10002004 names RVA 0x2004, byte 4 of the data section, so it becomes
             // 0x1000 + dataOffset + 4. This also shows that the skipped block was stepped over by
             // its stored size.
             EXPECT_EQ(LE_Get32(image.Data(), file.dataOffset), delta + file.dataOffset + 4);
         }},
        {"an unknown type fails", Blocks({{kModuleDataRva, 12, Entry(RELOC_HIGH, 0), 0}}), kModuleBadData, nullptr},
        {"an unknown type in the last block fails before anything changes",
         Blocks({{kModuleDataRva, 12, Entry(RELOC_HIGHLOW, 0), 0}, {kModuleDataRva, 12, Entry(9, 4), 0}}),
         kModuleBadData,
         [](const ModuleImage& image, const ModuleFile& file) {
             // The first block is valid by itself, yet its target must keep the old value. The
             // loader has to look through all blocks before it writes, or a failure would leave
             // the image half relocated.
             EXPECT_EQ(LE_Get32(image.Data(), file.dataOffset), 0x10002004u);
             // The signature stays fresh as well, so a failed image is not taken for a relocated
             // one.
             EXPECT_EQ(LE_Get32(image.Data(), file.ntOffset), kModuleSignatureFresh);
         }},
        {"a block longer than the directory fails", Blocks({{kModuleDataRva, 64, Entry(RELOC_HIGHLOW, 0), 0}}),
         kModuleBadData, nullptr},
        {"a block shorter than its head fails instead of walking for ever", Blocks({{kModuleDataRva, 0}}),
         kModuleBadData, nullptr},
        {"a target past the end of the image fails",
         Blocks({{kModuleRelocRva, 12, Entry(RELOC_HIGHLOW, 0x1FE), 0}}), kModuleBadData, nullptr},
        {"a high half and its low half are adjusted together",
         Blocks({{kModuleDataRva, 16, Entry(RELOC_HIGHADJ, 8), 0x2008, Entry(RELOC_LOW, 12), 0}}), kModuleOk,
         [=](const ModuleImage& image, const ModuleFile& file) {
             // RELOC_HIGHADJ uses two slots: the value after it, 0x2008, is the low half of the
             // address and not an entry of its own. Together with the stored 0x1000 it gives
             // 0x10002008, byte 8 of the data.
             const uint32_t r = delta + file.dataOffset + 8;
             // The low half counts as signed when the two are added, so the high half is rounded
             // by 0x8000. For a result of 0x00018000 the high half must be 2, because the low half
             // then counts as -0x8000.
             EXPECT_EQ(LE_Get16(image.Data(), file.dataOffset + 8), uint16_t((r + 0x8000) >> 16));
             EXPECT_EQ(LE_Get16(image.Data(), file.dataOffset + 12), uint16_t(r));
         }},
        {"a jump word keeps its top six bits", Blocks({{kModuleDataRva, 12, Entry(RELOC_JUMP, 16), 0}}), kModuleOk,
         [=](const ModuleImage& image, const ModuleFile& file) {
             const uint32_t a = file.dataOffset + 0x10;  // the word names RVA 0x2010
             // The lower 26 bits hold the target divided by four: 0x2010 is stored as 0x804. They
             // are replaced by the new target divided by four, and the top six bits, all set here,
             // must come through unchanged.
             EXPECT_EQ(LE_Get32(image.Data(), file.dataOffset + 16), ((delta + a) >> 2) | 0xFC000000u);
         }},
    };
    for (const RelocationCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleDesc d = MainModule();
        // Drops the code relocation of MainModule, so that the directory holds the case's raw
        // blocks and nothing else.
        d.relocations.clear();
        d.rawRelocationBlocks = c.blocks;
        d.data = std::vector<uint8_t>(20, 0);
        LE_Put32(d.data.data(), 0, 0x10002004u);
        LE_Put16(d.data.data(), 8, 0x1000);
        LE_Put16(d.data.data(), 12, 0x2008);
        LE_Put32(d.data.data(), 16, 0xFC000000u | (0x00002010u >> 2));
        const ModuleFile file = MODULE_Build(d);
        ModuleImage image(file.bytes);
        EXPECT_EQ(EVENTMODULE_ApplyRelocations(image.Data(), image.Size(), delta), c.result);
        if (c.check) c.check(image, file);
    }
}

TEST_F(EventModuleTest, HeadersThatAreNotA32BitDllAreRefused) {
    using Describe = std::function<void(ModuleDesc&)>;
    using Change = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* what;
        // A case breaks one thing in a module that is otherwise valid. "describe" alters the
        // description before the build; "change" patches the finished bytes, for damage done after
        // the layout is fixed. Either may be null.
        Describe describe;
        Change change;
        int32_t result;
    } cases[] = {
        {"not MZ", nullptr, [](std::vector<uint8_t>& b) { b[0] = 'X'; }, kModuleBadData},
        {"another signature", [](ModuleDesc& d) { d.signature = 0x00004552; }, nullptr, kModuleBadData},
        {"another machine", [](ModuleDesc& d) { d.machine = 0x8664; }, nullptr, kModuleBadData},
        {"not a DLL", [](ModuleDesc& d) { d.characteristics = 0x0102; }, nullptr, kModuleBadData},
        {"not executable", [](ModuleDesc& d) { d.characteristics = 0x2100; }, nullptr, kModuleBadData},
        {"NT headers past the end", nullptr, [](std::vector<uint8_t>& b) { LE_Put32(b.data(), 0x3C, 0x7FFFFFF0); },
         kModuleBadData},
        {"a section table past the end", nullptr,
         [](std::vector<uint8_t>& b) { LE_Put16(b.data(), 0x80 + kNtSectionCount, 0xFFFF); }, kModuleBadData},
        {"section bytes past the end", nullptr,
         [](std::vector<uint8_t>& b) { LE_Put32(b.data(), 0x80 + 0x18 + 0xE0 + kSectionRawOffset, 0x7FFFF000); },
         kModuleBadData},
        {"uninitialised data", [](ModuleDesc& d) { d.dataExtraVirtual = 0x100; }, nullptr, kModuleUninitialisedTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleDesc d = MainModule();
        // An empty std::function throws when called, hence the tests before both calls.
        if (c.describe) c.describe(d);
        ModuleFile file = MODULE_Build(d);
        if (c.change) c.change(file.bytes);
        // Two separate copies, because the relocation writes into its image. Parsing and
        // relocating must refuse the same file with the same result, so that neither can be used
        // to get round the header checks.
        ModuleImage parsed(file.bytes), relocated(file.bytes);
        ModuleImageInfo info;
        EXPECT_EQ(EVENTMODULE_ParseHeaders(parsed.Data(), parsed.Size(), &info), c.result);
        EXPECT_EQ(EVENTMODULE_ApplyRelocations(relocated.Data(), relocated.Size(), 0), c.result);
    }
}

TEST_F(EventModuleTest, BrokenModulesEndTheGameWithTheirMessages) {
    const struct {
        const char* what;
        // Runs inside EXPECT_EXIT, so each case ends a child process. The message is matched as a
        // pattern against what the child wrote to stderr.
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"bad relocation data",
         [] {
             ModuleDesc d = MainModule();
             // RELOC_HIGH is refused with kModuleBadData in RelocationBlocks; here the same block
             // goes through EVENTMODULE_Relocate, which turns the failure into the fatal message.
             d.rawRelocationBlocks = Blocks({{kModuleDataRva, 12, Entry(RELOC_HIGH, 0), 0}});
             ModuleImage image(MODULE_Build(d).bytes);
             EVENTMODULE_Relocate(image.Data(), image.Size(), image.Address(), "bad");
         },
         "Error relocating module code 3"},
        {"uninitialised data", [] { ModuleImage::Relocated("uninitialised"); }, "Error relocating module code -1"},
        {"no EventRelocate", [] { ModuleImage::Relocated("no_relocate"); },
         "Error finding module relocation entry-point"},
        {"no EventMain",
         [] {
             // The module relocates without trouble; the missing export is noticed when it is
             // looked up.
             auto image = ModuleImage::Relocated("no_main");
             EVENTMODULE_FindEventMain(image->Data(), image->Size());
         },
         "Error finding module entry-point"},
        {"an export of an image not relocated",
         [] {
             // Load leaves out the relocation, so the signature is still the fresh one and the
             // export lookup ends the game.
             auto image = ModuleImage::Load("minimal");
             image->Export("EventMain");
         },
         "Error, getting entry-point from an unrelocated PE"},
        {"a call through an import",
         [] {
             // Relocating a module with imports succeeds; the game ends when EventMain calls the
             // import.
             auto image = ModuleImage::Relocated("imports");
             Call(image->Export("EventMain"), {0, 0, PTR32_Address(&g_eventServicesTable)});
         },
         "Unrecognised imported function!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

TEST_F(EventModuleTest, AClangBuiltModuleIsRelocatedOnceAndRuns) {
    auto image = ModuleImage::Relocated("minimal");
    const uint32_t main = image->Export("EventMain");
    ASSERT_NE(main, 0u);
    Call(main, {0, 0, PTR32_Address(&g_eventServicesTable)});
    Call(main, {0, 0, PTR32_Address(&g_eventServicesTable)});
    // Two calls leave 2 in a variable that began at 0, so the module keeps its count in the event
    // variables between calls.
    EXPECT_EQ(s_variables[0], 2);
    // A second relocation of the same image adds the delta to its targets
    // (none here) and keeps its signature.
    EXPECT_EQ(EVENTMODULE_ApplyRelocations(image->Data(), image->Size(), 0), kModuleOk);
    // The lookup depends on the relocated signature, so the same answer here shows that the second
    // relocation left the mark in place.
    EXPECT_EQ(image->Export("EventMain"), main);
}

}  // namespace
