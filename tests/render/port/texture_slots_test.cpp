// The port's texture slots, the id map, texture words and the two texel
// encodings, and texture sections streamed into slots, on the recording
// device.

#include "render/port/texture_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources/section_format.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_texture.h"
#include "render/pc/pc_texture.h"
#include "render/port/texture_resolver.h"
#include "tests/render/recorded_manager.h"
#include "tools/render/texture_writer.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"

namespace {

// Every slot free (the reserved ones as at the start), the map empty.
void ClearSlots() {
    // Textures are released through the port before the loop overwrites their slot records. The id
    // map is emptied last, so no id is left naming a cleared slot.
    GFX_FreeAllTextureSlots();
    for (int32_t i = 0; i < kTextureSlotCount; ++i) {
        // Permanent slots lose their references too. A test below gives slot 1279 one by hand, and
        // the reset of the other records would not reach it.
        g_textureSlots[i].refCount = 0;
        if (!(g_textureSlots[i].flags & SLOT_PERMANENT)) g_textureSlots[i] = TextureSlot{};
    }
    GFX_ResetTextureIdMap();
}

class SlotTest : public ReadyDeviceTest {
protected:
    // The base class readies the device first, because filling the table creates slot 0's white
    // texture on it. Clearing in between removes what an earlier test left.
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        ClearSlots();
        GFX_InitTextureSlots();
    }
    void TearDown() override { ClearSlots(); }

    // The texel bytes the slot's texture holds, every level.
    static std::vector<uint8_t> Texels(int32_t slot) {
        // Joins the levels from the largest down with nothing between them, the layout of
        // TextureDesc::texels, so the two can be compared directly. The slot must hold a device
        // texture.
        std::vector<uint8_t> all;
        for (const RecordLevel& level : *RECORD_GetTextureLevels(g_textureSlots[slot].deviceTexture->GetTexture()))
            all.insert(all.end(), level.bytes.begin(), level.bytes.end());
        return all;
    }
    static std::vector<uint32_t> Level0(int32_t slot) {
        // Reads the top level as 32-bit texels, so it suits four-byte formats.
        const RecordLevel& level = RECORD_GetTextureLevels(g_textureSlots[slot].deviceTexture->GetTexture())->at(0);
        std::vector<uint32_t> texels(level.width * level.height);
        memcpy(texels.data(), level.bytes.data(), texels.size() * 4);
        return texels;
    }
    // Streams a section's data into the resolver in pieces of the size.
    static void Stream(SectionResolver* resolver, uint32_t handle, const std::vector<uint8_t>& data, uint32_t piece) {
        // The last piece is shortened to what remains: 10 bytes in pieces of 3 go as 3, 3, 3 and
        // 1. The piece size must not be 0, or the loop would not advance.
        for (uint32_t at = 0; at < data.size(); at += piece) {
            const uint32_t n = std::min<uint32_t>(piece, uint32_t(data.size()) - at);
            // The resolver must take the full piece, including bytes it has no use for, and is
            // told the piece's offset in the section.
            EXPECT_EQ(resolver->Receive(handle, data.data() + at, n, at), n);
        }
        SectionHeader header{};
        header.size = uint32_t(data.size());
        // Comes after the last piece, since it is the call that tells the resolver the section is
        // complete. The header carries nothing but the size.
        resolver->Loaded(handle, header);
    }
    // One texture section begun, streamed and loaded; returns the slot.
    uint32_t Load(uint32_t id, const TextureDesc& desc, TexelEncoding encoding = TEXENC_PLAIN, uint32_t piece = 4096) {
        // Builds the section with the kit's writer and sends it the way the streamer would. The id
        // must not be mapped yet, so a test that loads one id twice has to release it in between.
        // The caller holds the one reference and releases the slot.
        const ResourceSection section = TEXKIT_Section(id, desc, encoding);
        // Starts as true so that the check below proves Begin wrote false.
        bool already = true;
        const uint32_t slot = m_resolver.Begin(id, 0, uint32_t(section.data.size()), &already);
        EXPECT_FALSE(already);
        Stream(&m_resolver, slot, section.data, piece);
        return slot;
    }

    TextureSectionResolver m_resolver;
};

// The format and any field not set here keep the TextureDesc defaults. The texels cover every
// level asked for, one colour throughout.
TextureDesc Solid(uint16_t width, uint16_t height, uint8_t levels, uint32_t colour, uint16_t flags = 0) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.levels = levels;
    desc.flags = flags;
    desc.texels = TEXKIT_SolidTexels(width, height, levels, colour);
    return desc;
}

TEST_F(SlotTest, TheTableStartsWithWhiteSlot0AndTheReservedSlots) {
    // Slot 0 is taken by the white texture, so the first free slot is 1.
    EXPECT_EQ(GFX_AllocTextureSlot(), 1);
    // 8 by 8 white, four levels: 256 + 64 + 16 + 4 texels.
    ASSERT_NE(g_textureSlots[0].deviceTexture, nullptr);
    // 64 + 16 + 4 + 1 is 85 texels of four bytes, 340 bytes of 0xFF.
    EXPECT_EQ(Texels(0), std::vector<uint8_t>(4 * (64 + 16 + 4 + 1), 0xFF));
    const uint8_t reserved[5] = {0x13, 0x03, 0x13, 0x13, 0x13};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(g_textureSlots[1275 + i].flags, reserved[i]) << i;
    // Freeing everything keeps the reserved slots and frees slot 0 ...
    GFX_FreeAllTextureSlots();
    EXPECT_EQ(g_textureSlots[0].flags, 0);
    EXPECT_EQ(g_textureSlots[0].deviceTexture, nullptr);
    // Slot 1, taken at the top of the test, goes with the rest.
    EXPECT_EQ(g_textureSlots[1].flags, 0);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(g_textureSlots[1275 + i].flags & SLOT_IN_USE, SLOT_IN_USE);
    // ... and the port's next start draws slot 0 white again.
    GFX_InitTextureSlots();
    // Stops the test here if there is no texture, as Level0 would follow a null pointer.
    ASSERT_NE(g_textureSlots[0].deviceTexture, nullptr);
    EXPECT_EQ(Level0(0), std::vector<uint32_t>(64, 0xFFFFFFFF));
}

TEST_F(SlotTest, SlotsKeepTheirSizesFlagsAndReferences) {
    struct Case {
        uint32_t width, height;
        uint8_t notPow2;
    };
    const Case cases[] = {{100, 64, SLOT_NOT_POW2}, {128, 64, 0}, {64, 3, SLOT_NOT_POW2}, {1, 1, 0}};
    for (const Case& c : cases) {
        const int32_t slot = GFX_AllocTextureSlot();
        // A fresh slot takes slot 0's size.
        EXPECT_EQ(g_textureSlots[slot].width, 8);
        GFX_CreateSlotTexture(slot, c.width, c.height, HOST_FMT_A8R8G8B8, 0, 3, false);
        // The flags are compared whole, so a bit other than in-use and the size bit fails too. 100
        // and 3 are no powers of two; 1 is one.
        EXPECT_EQ(g_textureSlots[slot].flags, SLOT_IN_USE | c.notPow2) << c.width << "x" << c.height;
        EXPECT_EQ(g_textureSlots[slot].texture->GetWrapBits(), 3u);
        uint32_t info[3];
        GFX_GetSlotTextureInfo(info, slot);
        EXPECT_EQ(info[0], uint32_t(HOST_FMT_A8R8G8B8));
        // Frees the slot before the next size, so the following round starts from a fresh one.
        GFX_FreeTextureSlot(slot, false);
    }
    // Three hundred sections of one texture: its slot stays until the last.
    const int32_t slot = GFX_AllocTextureSlot();
    // 300 is more than a byte holds: an 8-bit count would wrap to 44 and reach 0 long before the
    // last release.
    for (int i = 0; i < 300; ++i) GFX_AddSlotRef(slot);
    for (int i = 0; i < 299; ++i) GFX_ReleaseSlotRef(slot);
    EXPECT_EQ(GFX_GetSlotRefCount(slot), 1u);
    EXPECT_TRUE(GFX_IsValidTextureId(slot));
    // The release returns the references left. At 0 the slot number stops being a valid texture
    // id.
    EXPECT_EQ(GFX_ReleaseSlotRef(slot), 0u);
    EXPECT_FALSE(GFX_IsValidTextureId(slot));
}

TEST_F(SlotTest, OnlySlotNumbersWithReferencesAreValidTextureIds) {
    const int32_t slot = GFX_AllocTextureSlot();
    GFX_AddSlotRef(slot);
    // A mode word's slot is its low 11 bits: 0x80000005 and -1 are no slot.
    g_textureSlots[5].refCount = 1;
    // Slots 5 and 1279 get references straight in the table. The low 11 bits of 0x80000005 are 5,
    // so a check that masked the value before testing its range would accept it. 1279 is in range
    // and 1280 is just past it; slot 0 has a texture but no reference.
    g_textureSlots[1279].refCount = 1;
    struct Case {
        int32_t value;
        bool valid;
    };
    const Case cases[] = {{slot, true},
                          {0, false},
                          {1279, true},
                          {1280, false},
                          {-1, false},
                          {int32_t(0x80000005), false},
                          {int32_t(0xDDDDDDDD), false},
                          {slot + 1, false}};
    for (const Case& c : cases) EXPECT_EQ(GFX_IsValidTextureId(c.value), c.valid) << std::hex << c.value;
}

TEST_F(SlotTest, TheResolverSharesASlotPerIdAndFreesItWithTheLastSection) {
    bool already = true;
    const uint32_t slot = m_resolver.Begin(5, 0, 64, &already);
    EXPECT_FALSE(already);
    EXPECT_EQ(slot, 1u);
    // A second section with the same id gets the same slot and one more reference, and the flag
    // reports that the slot was there already.
    EXPECT_EQ(m_resolver.Begin(5, 0, 64, &already), slot);
    EXPECT_TRUE(already);
    EXPECT_EQ(m_resolver.GetUseCount(slot), 2u);
    EXPECT_EQ(m_resolver.Lookup(5), slot);
    // Id 0 translates to 0 though the map has no slot for it.
    EXPECT_EQ(g_textureIdMap[0], kTextureIdUnmapped);
    EXPECT_EQ(m_resolver.Lookup(0), 0u);
    EXPECT_EQ(m_resolver.Lookup(6), 0u);
    // Ids 6 and 90000 both give 0: one is unmapped, the other lies beyond the ids Begin accepts.
    // Lookup answers with the white slot's number where Begin would end the program.
    EXPECT_EQ(m_resolver.Lookup(90000), 0u);
    m_resolver.Release(slot);
    // One of the two references is left, so the mapping stays. The next release drops both the
    // mapping and the slot.
    EXPECT_EQ(g_textureIdMap[5], slot);
    m_resolver.Release(slot);
    EXPECT_EQ(g_textureIdMap[5], kTextureIdUnmapped);
    EXPECT_EQ(g_textureSlots[slot].flags, 0);
}

TEST_F(SlotTest, TextureWordsTakeTheirSlotsAndKeepTheirHighBits) {
    // The mapping is written by hand; no texture has to exist in slot 7 for a word to be
    // translated.
    g_textureIdMap[5] = 7;
    struct Case {
        uint32_t word, remapped;
    };
    const Case cases[] = {
        {0x0001E005, 0x0001E007},
        {0xFFFFE000, 0xFFFFE000},  // no texture stays none
        {0x00002006, 0x00002000},  // an id no slot holds draws untextured
    };
    // In 0x0001E005 the id is 5, which becomes slot 7 while 0x0001E000 stays. Id 6 has no slot, so
    // 0x00002006 keeps its 0x2000 and gets slot 0.
    for (const Case& c : cases) EXPECT_EQ(GFX_RemapTextureWord(c.word), c.remapped) << std::hex << c.word;
}

// A run is three words: the marker, the texel and the count. Any other word is one texel. In the
// first row the run gives three texels and the plain word the fourth, filling 2 by 2. A run whose
// count is missing writes nothing, and texels the input does not reach read as 0.
TEST_F(SlotTest, RunLengthWordsExpandBehindTheMarker) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint32_t width, height;
        std::vector<uint32_t> texels;
    };
    const Case cases[] = {
        {"a run of three, then a plain texel",
         {0x50FF00FE, 0xFF0000FF, 3, 0x11223344},
         2,
         2,
         {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x11223344}},
        {"a run of 0 writes nothing", {0x50FF00FE, 0xAAAAAAAA, 0, 0x5}, 2, 1, {0x5, 0}},
        {"a run past the end is cut there", {0x1, 0x50FF00FE, 0x7, 1000}, 2, 2, {0x1, 0x7, 0x7, 0x7}},
        {"input ending inside a run marker", {0x1, 0x50FF00FE, 0x7}, 2, 1, {0x1, 0}},
        {"more texels than the texture has", {1, 2, 3, 4, 5, 6}, 2, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const int32_t slot = GFX_AllocTextureSlot();
        GFX_CreateSlotTexture(slot, c.width, c.height, HOST_FMT_A8R8G8B8, 0, kTexelsRunLength, false);
        // The size is in bytes and the words need not match the texture: too few leave texels at
        // 0, and extra ones are dropped.
        GFX_UpdateSlotTexture(slot, c.words.data(), uint32_t(4 * c.words.size()), c.width, c.height);
        EXPECT_EQ(Level0(slot), c.texels) << c.what;
        GFX_FreeTextureSlot(slot, false);
    }
}

// In 0xFFFEFEFE only byte 3 has its low bit set, which is bit 3 of the length, so the run is 8 + 1
// = 9. In 0x80810000 byte 2 gives 4 + 1 = 5, and both 0x80 and 0x81 hold channel 64, which spreads
// to 0x80.
TEST_F(SlotTest, SpreadWordsCarryTheirRunInTheLowBits) {
    // Byte k's bit 0 is bit k of the run length less one; channels are the
    // upper seven bits spread over 0 to 255.
    struct Case {
        uint32_t word;
        uint32_t texel;
        uint32_t run;
    };
    const Case cases[] = {
        {0xFEFEFEFE, 0xFFFFFFFF, 1},  {0xFFFEFEFE, 0xFFFFFFFF, 9}, {0x02040608, 0x02040608, 1},
        {0x03050709, 0x02040608, 16}, {0x00000001, 0x00000000, 2}, {0x80810000, 0x80800000, 5},
    };
    for (const Case& c : cases) {
        const int32_t slot = GFX_AllocTextureSlot();
        GFX_CreateSlotTexture(slot, 4, 4, HOST_FMT_A8R8G8B8, 0, kTexelsSpread7, false);
        // The second word marks where the first one's run stopped; its low bits are clear, so it
        // makes a single texel.
        const uint32_t words[2] = {c.word, 0x42424242};  // then one texel of 0x21 spread: 0x42
        GFX_UpdateSlotTexture(slot, words, sizeof words, 4, 4);
        std::vector<uint32_t> expected(16, 0);
        for (uint32_t i = 0; i < c.run; ++i) expected[i] = c.texel;
        // A run of 16 fills the 4 by 4 texture and leaves the second word no room.
        if (c.run < 16) expected[c.run] = 0x42424242;
        EXPECT_EQ(Level0(slot), expected) << std::hex << c.word;
        GFX_FreeTextureSlot(slot, false);
    }
    // A run crossing the end of the output is cut there.
    const int32_t slot = GFX_AllocTextureSlot();
    GFX_CreateSlotTexture(slot, 2, 2, HOST_FMT_A8R8G8B8, 0, kTexelsSpread7, false);
    const uint32_t word = 0xFFFFFFFF;  // channel 127 everywhere, run 16
    GFX_UpdateSlotTexture(slot, &word, 4, 2, 2);
    EXPECT_EQ(Level0(slot), std::vector<uint32_t>(4, 0xFFFFFFFF));
}

TEST_F(SlotTest, AStreamedTextureReadsBackAsItsSourceInAnyPieces) {
    // Each texel holds its own level, row and column, so a misplaced one is seen: level 1 at x 3,
    // y 2 is 0xFF010203. The five levels are 16 by 8, 8 by 4, 4 by 2, 2 by 1 and 1 by 1.
    const TextureDesc desc = [] {
        TextureDesc d;
        d.width = 16;
        d.height = 8;
        d.levels = 5;
        d.flags = kTextureWrapU;
        d.texels = TEXKIT_PatternTexels(
            16, 8, 5, [](uint32_t level, uint32_t x, uint32_t y) { return 0xFF000000u | level << 16 | y << 8 | x; });
        return d;
    }();
    // Pieces of one byte split every field of the header and every texel; the others break the
    // section at different places. The result must not depend on where the cuts fall.
    for (const uint32_t piece : {1u, 7u, 23u, 24u, 25u, 4096u}) {
        const uint32_t slot = Load(30, desc, TEXENC_PLAIN, piece);
        EXPECT_EQ(Texels(int32_t(slot)), desc.texels) << "pieces of " << piece;
        EXPECT_EQ(g_textureSlots[slot].formatFlags, kTextureWrapU);
        EXPECT_EQ(m_resolver.GetKeptValue(slot), 4u);
        // Frees id 30 for the next round, whose Load expects it unmapped.
        m_resolver.Release(slot);
    }
    // Bytes past the levels are cut.
    TextureDesc longer = desc;
    // Ten more texels than the levels need. Stream still expects them to be accepted, but they
    // must not reach the texture.
    longer.texels.resize(desc.texels.size() + 40, 0x77);
    const uint32_t slot = Load(31, longer);
    EXPECT_EQ(Texels(int32_t(slot)), desc.texels);
    m_resolver.Release(slot);
}

TEST_F(SlotTest, EncodedSectionsDecodeOnceTheyHaveArrived) {
    std::vector<uint32_t> texels(64);
    // Twenty equal texels make a run. Texel 20 has the marker's own value, so as a plain word it
    // would be read as the start of a run; it survives only if written as one. The rest differ
    // from their neighbours.
    for (uint32_t i = 0; i < 64; ++i) texels[i] = i < 20 ? 0xFF204060u : i < 21 ? kTexelRunMarker : 0x80000000u | i;
    TextureDesc desc;
    desc.width = desc.height = 8;
    desc.texels.resize(4 * texels.size());
    memcpy(desc.texels.data(), texels.data(), desc.texels.size());
    // Pieces of 5 bytes cut across the 32-bit words, so words arrive in parts.
    const uint32_t runs = Load(40, desc, TEXENC_RUN_LENGTH, 5);
    EXPECT_EQ(Level0(int32_t(runs)), texels);
    // The 7-bit encoding keeps the upper seven bits of each channel.
    const uint32_t spread = Load(41, desc, TEXENC_SPREAD7, 5);
    const std::vector<uint32_t> read = Level0(int32_t(spread));
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t expected = 0;
        // The expected texel is built a channel at a time, since the lowest bit of each channel
        // gives way to the run length. The low byte of texel 21, 0x15, comes back as 0x14.
        for (int b = 0; b < 4; ++b) expected |= TEXKIT_Spread7Channel((texels[i] >> (8 * b)) & 0xFF) << (8 * b);
        EXPECT_EQ(read[i], expected) << i;
    }
    m_resolver.Release(runs);
    m_resolver.Release(spread);
}

// A word of the 7-bit encoding makes at most 16 texels: a header asking for
// more than the section's words can fill makes no texture. A solid texture
// takes a word for every 16 texels (at the kit's runs of 16).
TEST_F(SlotTest, SpreadTexelsMustBeAbleToFillTheSizeTheHeaderGives) {
    struct Case {
        uint16_t dataWidth, dataHeight;      // what the words encode
        uint16_t headerWidth, headerHeight;  // what the header then asks
        bool made;
    };
    // The limit is texels asked against 16 times the words present. Four words allow 64, so 4 by 8
    // with its 32 passes, while 4096 by 4096 would need 1048576 words.
    const Case cases[] = {
        {4, 4, 4, 4, true},        // one word, 16 texels
        {8, 8, 8, 8, true},        // four words, 64 texels
        {4, 4, 8, 8, false},       // one word cannot make 64
        {4, 4, 4, 8, false},       // nor 32
        {8, 8, 4, 8, true},        // four words may make fewer
        {4, 4, 4096, 4096, false}  // 64 MB of texels from four bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.headerWidth << " x " << c.headerHeight << " from " << c.dataWidth << " x "
                                        << c.dataHeight);
        ResourceSection section = TEXKIT_Section(70, Solid(c.dataWidth, c.dataHeight, 1, 0xFF204060u), TEXENC_SPREAD7);
        // Width and height are changed after encoding, at bytes 16 and 18 of the section, so the
        // words still describe the data size and only the header disagrees.
        memcpy(section.data.data() + 16, &c.headerWidth, 2);
        memcpy(section.data.data() + 18, &c.headerHeight, 2);
        bool already = true;
        const uint32_t slot = m_resolver.Begin(70, 0, uint32_t(section.data.size()), &already);
        // Capture begins before streaming because the message may come with a piece or at the end.
        testing::internal::CaptureStderr();
        Stream(&m_resolver, slot, section.data, 4096);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_textureSlots[slot].deviceTexture != nullptr, c.made);
        // The message must appear exactly when no texture is made, so a failure for another reason
        // does not pass as this one.
        EXPECT_EQ(said.find("is larger than its section's encoded texels can fill") != std::string::npos, !c.made)
            << said;
        m_resolver.Release(slot);
    }
}

TEST_F(SlotTest, AHeaderNoTextureCanHaveLeavesTheSlotReservedWithout) {
    struct Case {
        const char* what;
        // The change runs on a valid 4 by 4 description after its texels are made, so the named
        // field alone is wrong. 4 by 4 has three levels: 4, 2 and 1.
        void (*change)(TextureDesc*);
    };
    const Case cases[] = {
        {"width 0", [](TextureDesc* d) { d->width = 0; }},
        {"height past the device's textures", [](TextureDesc* d) { d->height = 16384; }},
        {"more levels than 4 by 4 has", [](TextureDesc* d) { d->levels = 4; }},
        {"an unknown format", [](TextureDesc* d) { d->format = 0x12345; }},
    };
    for (const Case& c : cases) {
        TextureDesc desc = Solid(4, 4, 1, 0xFF00FF00);
        c.change(&desc);
        const uint32_t slot = Load(50, desc);
        // The slot and its id stay taken, so words naming the id still translate and the reference
        // can be released as usual. Drawing code gets a null texture.
        EXPECT_EQ(g_textureSlots[slot].flags & SLOT_IN_USE, SLOT_IN_USE) << c.what;
        EXPECT_EQ(g_textureSlots[slot].deviceTexture, nullptr) << c.what;
        EXPECT_EQ(GFX_GetSlotTexture(slot), nullptr) << c.what;
        EXPECT_EQ(m_resolver.Lookup(50), slot) << c.what;
        m_resolver.Release(slot);
    }
    // A section too short for its header says so when it ends.
    bool already;
    // Ten bytes end before the width at byte 16, so no size can ever be read. The loop sends them
    // as 3, 3, 3 and 1.
    const uint32_t slot = m_resolver.Begin(51, 0, 10, &already);
    Stream(&m_resolver, slot, std::vector<uint8_t>(10, 1), 3);
    EXPECT_EQ(g_textureSlots[slot].deviceTexture, nullptr);
    m_resolver.Release(slot);
}

TEST_F(SlotTest, ALanguageChangeStreamsTheNewTextureIntoTheSameSlot) {
    const uint32_t slot = Load(60, Solid(4, 4, 1, 0xFF0000FF));
    EXPECT_EQ(Level0(int32_t(slot)), std::vector<uint32_t>(16, 0xFF0000FF));
    // The new texture differs in size and level count as well as colour, so the slot must take its
    // shape from the new header.
    const ResourceSection section = TEXKIT_Section(60, Solid(2, 2, 2, 0xFFFF0000));
    // Must come before the new pieces: it drops the old texture and readies the slot, without
    // adding a reference. One release at the end is therefore enough.
    m_resolver.Reuse(slot, 60, uint32_t(section.data.size()));
    // Reserved meanwhile, its references kept.
    EXPECT_EQ(g_textureSlots[slot].deviceTexture, nullptr);
    EXPECT_EQ(GFX_GetSlotRefCount(int32_t(slot)), 1u);
    Stream(&m_resolver, slot, section.data, 9);
    EXPECT_EQ(Level0(int32_t(slot)), std::vector<uint32_t>(4, 0xFFFF0000));
    EXPECT_EQ(m_resolver.Lookup(60), slot);
    m_resolver.Release(slot);
}

using SlotDeathTest = SlotTest;

// The bodies run in a child process, so the slots used up there do not affect this table or the
// second check. Googletest also runs suites whose names end in DeathTest before the others. Each
// check needs both the exit code and the message on stderr.
TEST_F(SlotDeathTest, RunningOutOfSlotsOrIdsIsFatal) {
    EXPECT_EXIT(
        {
            for (;;) GFX_AllocTextureSlot();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Out of texture slots!");
    // The ids that fit are 0 to 8191, so 8192 is the first one refused.
    EXPECT_EXIT(
        {
            bool already;
            m_resolver.Begin(8192, 0, 64, &already);
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Texture section id 8192 is outside");
}

// Words of a model reached twice (two models sharing a list) change once.
TEST_F(SlotTest, AnObjectsWordsAreRemappedOncePerLoad) {
    // The two mappings form a trap: a word remapped once reads 3, and one remapped twice reads 11.
    g_textureIdMap[9] = 3;
    g_textureIdMap[3] = 11;  // a second remap would carry 3 on to 11
    // One group of two words: the counts 1 and 2 come first, then the texture words.
    uint32_t grouped[4] = {1, 2, 9, 0x4009};
    // The first node's leading 1 says the chain goes on; the 0 in the second ends it, so that
    // node's word stays 9.
    ModelTextureNode nodes[2] = {{1, {}, 0x10009, {}}, {0, {}, 9, {}}};
    ObjectModel model{};
    model.textureGroups = grouped;
    model.textureNodes = nodes;
    Ptr32<ObjectModel> models[2];
    // Both entries point to the same model, so a walk without a memory of what it has done would
    // remap its words twice.
    models[0] = &model;
    models[1] = &model;
    ObjectData object{};
    object.modelCount = 2;
    object.models = models;
    GFX_RemapObjectTextureIds(&object);
    EXPECT_EQ(grouped[2], 3u);
    EXPECT_EQ(grouped[3], 0x4003u);
    EXPECT_EQ(nodes[0].word, 0x10003u);
    EXPECT_EQ(nodes[1].word, 9u);  // past the chain's end
}

TEST_F(SlotTest, AUnitsWordsAreRemappedOnceAndTheUnitMadeReady) {
    g_textureIdMap[9] = 3;
    g_textureIdMap[3] = 11;
    // Two records of five words after the count, with the texture word first in each: indexes 1
    // and 6. Both groups use this list.
    uint32_t list[1 + 5 * 2] = {2, 9, 0, 0, 0, 0, 0x20009, 0, 0, 0, 0};
    GeometryGroup groups[2] = {};
    groups[0].textureList = list;
    groups[1].textureList = list;
    uint32_t grouped[3] = {1, 1, 9};
    TerrainTextureNode chain[2] = {{1, {}, 9, {}}, {0, {}, 9, {}}};
    TerrainTextureNode third[2] = {{1, {}, 0x40009, {}}, {0, {}, 0, {}}};
    TerrainTextureRecord records[2] = {};
    records[0].chains[0] = chain;
    // The same chain hangs in two places of one record, and the third chain is shared by both
    // records, so sharing is tried within a record and across records.
    records[0].chains[1] = chain;
    records[0].chains[2] = third;
    records[1].chains[2] = third;  // without a second chain the third is not one
    UnitGeometry geometry{};
    geometry.groupCount = 2;
    geometry.groups = groups;
    geometry.textureGroups = grouped;
    geometry.textureRecordCount = 2;
    geometry.textureRecords = records;
    StreamUnitData data{};
    data.geometry = &geometry;
    StreamUnit unit{};
    unit.data = &data;
    GFX_RemapUnitTextureIds(&unit);
    // The flag marks the unit as done. It starts clear here, and the second call below relies on
    // it to leave the words alone.
    EXPECT_NE(unit.flags & UNITFLAG_READY, 0);
    EXPECT_EQ(list[1], 3u);
    EXPECT_EQ(list[6], 0x20003u);
    EXPECT_EQ(grouped[2], 3u);
    EXPECT_EQ(chain[0].word, 3u);
    EXPECT_EQ(third[0].word, 0x40003u);
    // A ready unit is not remapped again.
    GFX_RemapUnitTextureIds(&unit);
    // Without the flag's check the second call would carry this 3 on to 11.
    EXPECT_EQ(list[1], 3u);
}

}  // namespace
