/*
 * Checks what the device manager reads from the adapters and how it creates, changes, loses and
 * replaces its device, against a recorded graphics system in place of a real one. A test describes
 * its adapters, builds a manager from them and then compares the manager's answers or the calls
 * left in the system's log. Where a running device is needed, a fixture applies usable settings
 * first and empties the log, so that counts start with the test's own calls. A counting listener
 * plays the part of an object that lives on the device and can be made to refuse it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/pc/setup_dialog.h"
#include "tests/render/recorded_manager.h"

namespace {

// Starts from the default adapter, so that a test states only what differs. A name too long for
// the description field is cut short and still terminated.
RecordAdapter Named(const char* name) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "%s", name);
    return adapter;
}

// Counts the calls a device's dependants receive. Setting failures to n makes the next n ready
// calls report failure, after which the listener accepts devices again; a refused call still
// counts in ready.
class CountingListener : public PCDeviceListener {
public:
    // With a device already up this calls OnDeviceReady at once, so ready starts at 1 in the
    // fixture's tests. The call belongs in this constructor: the counters are initialised by now,
    // and a call from the base's constructor would not reach the override below.
    CountingListener() { CreateIfReady(); }
    bool OnDeviceReady() override {
        ++ready;
        if (failures > 0) {
            --failures;
            Fail();
            return false;
        }
        return true;
    }
    void OnDeviceLost() override { ++lost; }
    int ready = 0;
    int lost = 0;
    int failures = 0;
};

std::vector<std::string> Names(const PCDeviceManager* manager) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < manager->GetAdapterCount(); ++i) names.emplace_back(manager->GetAdapterName(i));
    return names;
}

TEST(DeviceManagerTest, AdaptersAreNamedAndUnreadableOnesLeftOut) {
    {
        RecordedManager manager({Named("Card")});
        EXPECT_EQ(Names(manager.Get()), (std::vector<std::string>{"Card"}));
        // One past the last adapter: the caller gets a fixed text instead of a null pointer.
        EXPECT_STREQ(manager->GetAdapterName(1), "<invalid>");
    }
    {
        RecordedManager manager({Named("Card"), Named("Card")});
        // Numbers are added as soon as there are several adapters, not just for equal names: A and
        // D further down carry theirs too.
        EXPECT_EQ(Names(manager.Get()), (std::vector<std::string>{"Card (1)", "Card (2)"}));
    }
    {
        // Indices in settings count only the adapters that were read; the
        // names keep the system's numbers.
        RecordAdapter noIdentifier = Named("B");
        noIdentifier.identifierFails = true;
        RecordAdapter noCaps = Named("C");
        noCaps.capsFail = true;
        RecordedManager manager({Named("A"), noIdentifier, noCaps, Named("D")});
        EXPECT_EQ(Names(manager.Get()), (std::vector<std::string>{"A (1)", "D (4)"}));
        // The manager's index 1 is the system's adapter 3, counted from 0; the 4 in the name is
        // the same number counted from 1. Calls to the system have to use the ordinal, not the
        // index.
        EXPECT_EQ(manager->GetAdapter(1).ordinal, 3u);
    }
    {
        RecordAdapter unreadable = Named("X");
        unreadable.capsFail = true;
        RecordedManager manager({unreadable});
        // With no adapter left there is nothing to manage, so no manager comes into being and the
        // global pointer stays null.
        EXPECT_EQ(manager.Get(), nullptr);
        EXPECT_EQ(g_pcDeviceManager, nullptr);
    }
}

TEST(DeviceManagerTest, ModesFormResolutionsFromThe640x480Boundary) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    // The first two modes fall one pixel short in width or in height, and 800 x 600 is listed only
    // in a format other than the display's. That leaves three resolutions, in the order in which
    // they first appear.
    adapter.modes = {{639, 480, 60, HOST_FMT_X8R8G8B8},  {640, 479, 60, HOST_FMT_X8R8G8B8},
                     {640, 480, 60, HOST_FMT_X8R8G8B8},  {1024, 768, 75, HOST_FMT_X8R8G8B8},
                     {800, 600, 60, HOST_FMT_R5G6B5},    {1024, 768, 60, HOST_FMT_X8R8G8B8},
                     {1280, 1024, 60, HOST_FMT_X8R8G8B8}};
    RecordedManager manager({adapter});
    ASSERT_EQ(manager->GetResolutionCount(0), 3u);
    EXPECT_EQ(manager->GetResolutionCount(1), 0u);
    const DisplayResolution& first = manager->GetResolution(0, 0);
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    // Both 1024 x 768 modes share one entry although other modes stand between them in the list,
    // and they keep the listed order, 75 Hz before 60.
    const DisplayResolution& twoRates = manager->GetResolution(0, 1);
    ASSERT_EQ(twoRates.modes.size(), 2u);
    EXPECT_EQ(twoRates.modes[0].modeId, RENDER_PackModeID(1024, 768, 75));
    EXPECT_EQ(twoRates.modes[1].refreshRate, 60u);

    struct Case {
        uint32_t adapter, width, height, refresh, modeId;
    };
    // An answer of 0 means that no mode was found, which is why 0 is not a valid mode id.
    const Case cases[] = {
        {0, 1024, 768, 0, RENDER_PackModeID(1024, 768, 75)},   // any rate: the first listed
        {0, 1024, 768, 60, RENDER_PackModeID(1024, 768, 60)},
        {0, 1024, 768, 85, RENDER_PackModeID(1024, 768, 75)},  // a rate not listed: the first
        {0, 800, 600, 60, 0},                                  // only in another display format
        {0, 639, 480, 60, 0},
        {1, 1024, 768, 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->FindModeId(c.adapter, c.width, c.height, c.refresh), c.modeId) << c.width << " " << c.refresh;
    EXPECT_TRUE(manager->HasModeId(0, RENDER_PackModeID(1024, 768, 60)));
    // HasModeId is strict where FindModeId falls back: 85 Hz is not listed, so the id is refused
    // although a search for that rate finds the 75 Hz mode.
    EXPECT_FALSE(manager->HasModeId(0, RENDER_PackModeID(1024, 768, 85)));
    EXPECT_FALSE(manager->HasModeId(0, 0));
}

// A display that lists no modes offers its desktop (the monitor's rectangle)
// at 60 Hz, as long as that is at least 640 x 480: the setup dialog shows it
// and what it stores validates.
TEST(DeviceManagerTest, ADisplayListingNoModesOffersItsDesktop) {
    struct Case {
        HostRect monitor;
        bool monitorFails;
        uint32_t modeId;
        const char* item;
    };
    // The second monitor begins at x = 1920, so its width is 3520 - 1920 = 1600 and not its right
    // edge. The third is below the smallest size allowed; the last would be large enough, but its
    // rectangle cannot be read.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, false, RENDER_PackModeID(1280, 1024, 60), "1280 x 1024"},
        {{1920, 0, 3520, 900}, false, RENDER_PackModeID(1600, 900, 60), "1600 x 900"},
        {{0, 0, 600, 400}, false, 0, nullptr},
        {{0, 0, 1280, 1024}, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeId);
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.modes.clear();
        adapter.monitor = c.monitor;
        adapter.monitorFails = c.monitorFails;
        RecordedManager manager({adapter});
        ASSERT_EQ(manager->GetResolutionCount(0), c.modeId ? 1u : 0u);
        // Without a resolution there is no entry for the dialog to show, so the rest applies to
        // the first two cases only.
        if (!c.modeId) continue;
        EXPECT_TRUE(manager->HasModeId(0, c.modeId));
        RENDER_ClearSetupDialogTexts();
        SetupDialog dialog(false, true, kDefaultGraphicsSettings);
        dialog.Open();
        EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->items, std::vector<std::string>{c.item});
        // Confirming the dialog without touching the list has to store the mode it showed.
        dialog.Change(SETUPDLG_OK, 0);
        GraphicsSettings chosen = dialog.GetWorkingCopy();
        EXPECT_EQ(chosen.modeId, c.modeId);
        chosen.useShader30 = 0;
        EXPECT_TRUE(RENDER_ValidateSettings(manager.Get(), &chosen));
    }
}

// A record's mode id that names no mode of its adapter, 0 among them, is
// stored as the mode a device made from it shows: the adapter's first.
TEST(DeviceManagerTest, AStoredRecordNamesAModeOfItsAdapter) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.modes = {{1024, 768, 75, HOST_FMT_X8R8G8B8}, {800, 600, 60, HOST_FMT_X8R8G8B8}};
    RecordedManager manager({adapter});
    struct Case {
        uint32_t adapter, modeId, stored;
    };
    // The replacement is the first mode listed, whatever was asked for: 0 and 1920 x 1080 both
    // become 1024 x 768 at 75 Hz. The 800 x 600 id is listed and stays.
    const Case cases[] = {
        {0, 0, RENDER_PackModeID(1024, 768, 75)},
        {0, RENDER_PackModeID(1920, 1080, 60), RENDER_PackModeID(1024, 768, 75)},
        {0, RENDER_PackModeID(800, 600, 60), RENDER_PackModeID(800, 600, 60)},
        {1, 0, 0},  // no such adapter: left alone
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.adapter = c.adapter;
        settings.modeId = c.modeId;
        RENDER_SettleModeId(manager.Get(), &settings);
        EXPECT_EQ(settings.modeId, c.stored) << c.modeId;
    }
    GraphicsSettings none = kDefaultGraphicsSettings;
    // With no manager there are no modes to choose from, and the record keeps its 0.
    RENDER_SettleModeId(nullptr, &none);
    EXPECT_EQ(none.modeId, 0u);
}

TEST(DeviceManagerTest, AntiAliasingRowsFollowTheVendorAndQualities) {
    struct Case {
        uint32_t vendor, maxSamples, qualityLevels, flags;
    };
    // Row n is bit n - 1: 1 | 2 | 4 stands for rows 1 to 3 and 127 for rows 1 to 7. Four samples
    // give rows 1 and 2, eight add row 3. The vendor's id adds nothing by itself: with 4 samples
    // and a single quality level the list stays at two rows.
    const Case cases[] = {
        {0, 4, 1, 1 | 2},
        {0, 8, 5, 1 | 2 | 4},  // rows 4 to 7 need the vendor
        {0x10DE, 8, 5, 127},
        {0x10DE, 8, 3, 1 | 2 | 4 | 8 | 16 | 64},  // 4x at quality 4 needs more than 4 levels
        {0x10DE, 4, 1, 1 | 2},
        {0x1002, 8, 5, 1 | 2 | 4},
        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.identifier.vendorId = c.vendor;
        adapter.maxSamples = c.maxSamples;
        adapter.qualityLevels = c.qualityLevels;
        RecordedManager manager({adapter});
        EXPECT_EQ(manager->GetAdapter(0).antiAliasingFlags, c.flags) << std::hex << c.vendor << " " << c.maxSamples;
    }
}

TEST(DeviceManagerTest, CapabilitiesFormatsAndFilterLevels) {
    struct Case {
        uint32_t filterCaps, anisotropy, level;
    };
    const uint32_t linear = HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR;
    // With either anisotropic capability the level is 2 plus the anisotropy, brought down to 1, 2,
    // 4, 8 or 16: 16 gives 18, and 5 counts as 4 and gives 6. An anisotropy of 0 adds no such
    // level. Without the capability the 16 is ignored: linear filtering with linear mipmaps is 2,
    // linear alone 1, point 0.
    const Case cases[] = {
        {linear | HOST_FILTERCAPS_MINFANISOTROPIC, 16, 18}, {HOST_FILTERCAPS_MAGFANISOTROPIC, 8, 10},
        {HOST_FILTERCAPS_MINFANISOTROPIC, 5, 6},            {HOST_FILTERCAPS_MINFANISOTROPIC, 2, 4},
        {HOST_FILTERCAPS_MINFANISOTROPIC, 1, 3},            {HOST_FILTERCAPS_MINFANISOTROPIC, 0, 0},
        {linear | HOST_FILTERCAPS_MIPFLINEAR, 16, 2},       {HOST_FILTERCAPS_MAGFLINEAR, 16, 1},
        {HOST_FILTERCAPS_MINFPOINT, 16, 0},
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.caps.textureFilterCaps = c.filterCaps;
        adapter.caps.maxAnisotropy = c.anisotropy;
        RecordedManager manager({adapter});
        EXPECT_EQ(manager->GetAdapter(0).maxFilterLevel, c.level) << std::hex << c.filterCaps;
    }

    // An adapter that knows only 16-bit colour, with power-of-two textures and point filtering
    // when stretching.
    RecordAdapter sixteenBit = RECORD_DefaultAdapter();
    sixteenBit.displayFormats = {HOST_FMT_R5G6B5};
    sixteenBit.renderTargetFormats = {HOST_FMT_R5G6B5};
    sixteenBit.depthFormats = {HOST_FMT_D16, HOST_FMT_D15S1};
    sixteenBit.caps.textureCaps = HOST_TEXCAPS_POW2 | HOST_TEXCAPS_MIPMAP;
    sixteenBit.caps.stretchRectFilterCaps = HOST_FILTERCAPS_MAGFPOINT;
    sixteenBit.caps.pixelShaderVersion = HOST_PixelShaderVersion(2, 0);
    RecordAdapter conditional = RECORD_DefaultAdapter();
    // The conditional flag lifts the power-of-two limit, so this adapter counts as taking textures
    // of any size. Clearing caps2 takes away its dynamic textures.
    conditional.caps.textureCaps = HOST_TEXCAPS_POW2 | HOST_TEXCAPS_NONPOW2_CONDITIONAL | HOST_TEXCAPS_MIPMAP;
    conditional.caps.caps2 = 0;
    conditional.caps.pixelShaderVersion = 0;
    RecordedManager manager({RECORD_DefaultAdapter(), sixteenBit, conditional});
    const AdapterInfo& a = manager->GetAdapter(0);
    EXPECT_EQ(a.displayFormat, uint32_t(HOST_FMT_X8R8G8B8));
    EXPECT_EQ(a.backBufferFormat, uint32_t(HOST_FMT_A8R8G8B8));
    EXPECT_EQ(a.depthStencilFormat, uint32_t(HOST_FMT_D24S8));
    EXPECT_EQ(a.capabilityFlags, 0xFu);
    EXPECT_EQ(a.stretchFilter, uint32_t(HOST_TEXF_LINEAR));
    const AdapterInfo& b = manager->GetAdapter(1);
    EXPECT_EQ(b.displayFormat, uint32_t(HOST_FMT_R5G6B5));
    EXPECT_EQ(b.backBufferFormat, uint32_t(HOST_FMT_R5G6B5));
    EXPECT_EQ(b.depthStencilFormat, uint32_t(HOST_FMT_D15S1));  // preferred over D16
    // The power-of-two limit stands here without the conditional flag, so textures of any size are
    // out; caps2 was left at its default, which keeps dynamic textures.
    EXPECT_EQ(b.capabilityFlags, uint32_t(ADAPTER_MIPMAPS | ADAPTER_DYNAMIC_TEXTURES));
    EXPECT_EQ(b.stretchFilter, uint32_t(HOST_TEXF_POINT));
    const AdapterInfo& c = manager->GetAdapter(2);
    EXPECT_EQ(c.capabilityFlags, uint32_t(ADAPTER_ANY_SIZE_TEXTURES | ADAPTER_MIPMAPS));
}

// Starts each test with a ready device on the default adapter. The log is emptied last, so the
// device made here is in none of the counts.
class DeviceManagerDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, UsableSettings()));
        ASSERT_EQ(m_manager->GetState(), DS_READY);
        m_manager.System().ClearLog();
    }
    RecordGfxSystem& System() { return m_manager.System(); }
    RecordedManager m_manager;
};

TEST_F(DeviceManagerDeviceTest, SettingsAreAppliedWithTheLeastWork) {
    CountingListener listener;
    // The device was up before the listener, so its first ready call came from its own
    // constructor.
    ASSERT_EQ(listener.ready, 1);

    // Brightness and filter can change on the running device: a new gamma ramp is sent and the
    // listeners hear nothing.
    GraphicsSettings brighter = UsableSettings();
    brighter.brightness = 0.5f;
    brighter.bestTextureFilter = 2;
    EXPECT_TRUE(m_manager->ApplySettings(nullptr, brighter));
    EXPECT_EQ(System().Count("CreateDevice"), 0);
    EXPECT_EQ(System().Count("SetGammaRamp"), 1);
    EXPECT_EQ(listener.lost, 0);
    EXPECT_EQ(m_manager->GetTextureFilterLevel(), 2u);
    // Brightness lifts the bottom of the ramp by up to 60 of its 256 steps; at 0.5 that is 30
    // steps, or 7680.
    EXPECT_EQ(m_manager->GetGammaRamp()[0], uint16_t(60 * 0.5f * 256));

    // Built on the record before it, so that a single switch differs. The device stays, but what
    // lives on it has to be made anew: one lost call, then a second ready call.
    GraphicsSettings noShadows = brighter;
    noShadows.enableShadows = 0;
    EXPECT_TRUE(m_manager->ApplySettings(nullptr, noShadows));
    EXPECT_EQ(System().Count("CreateDevice"), 0);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(listener.ready, 2);

    // Multisampling is fixed when a device is created, so this change needs a new one. The setting
    // is a row and not a number of samples: row 2 asks for 4.
    GraphicsSettings antiAliased = noShadows;
    antiAliased.antiAliasing = 2;
    EXPECT_TRUE(m_manager->ApplySettings(nullptr, antiAliased));
    EXPECT_EQ(System().Count("ReleaseDevice"), 1);
    ASSERT_EQ(System().Count("CreateDevice"), 1);
    EXPECT_EQ(System().device->parameters.multiSampleType, 4u);
    EXPECT_EQ(listener.ready, 3);
    EXPECT_EQ(memcmp(&m_manager->GetSettings(), &antiAliased, sizeof antiAliased), 0);

    // The same record again does nothing at all.
    System().ClearLog();
    EXPECT_TRUE(m_manager->ApplySettings(nullptr, antiAliased));
    EXPECT_TRUE(System().log.empty());
}

TEST_F(DeviceManagerDeviceTest, AFailedChangeKeepsTheOldSettingsAndDevice) {
    CountingListener listener;
    const GraphicsSettings before = m_manager->GetSettings();

    GraphicsSettings vsync = UsableSettings();
    vsync.enableVSync = 1;
    // Only the next creation fails, which leaves the second attempt, made with the old settings,
    // to succeed.
    System().failDeviceCreations = 1;
    EXPECT_FALSE(m_manager->ApplySettings(nullptr, vsync));
    EXPECT_EQ(System().Count("CreateDevice"), 2);  // the new one failed, the old one came back
    EXPECT_EQ(m_manager->GetState(), DS_READY);
    EXPECT_EQ(memcmp(&m_manager->GetSettings(), &before, sizeof before), 0);
    // The immediate interval shows that the device now in place was made without vsync, from the
    // old record.
    EXPECT_EQ(System().device->parameters.presentationInterval, uint32_t(HOST_PRESENT_IMMEDIATE));
    // One call from the constructor and one for the device that came back; the device that could
    // not be made was not announced.
    EXPECT_EQ(listener.ready, 2);

    // Listeners that cannot live with new switches: the old ones come back on
    // a new device, and the change is reported as refused.
    GraphicsSettings noShadows = UsableSettings();
    noShadows.enableShadows = 0;
    // A change of shadows alone keeps the device, as the test before this one shows, so here it is
    // the listener's refusal that calls for a new one. It accepts the next ready call, made under
    // the old switches.
    listener.failures = 1;
    EXPECT_FALSE(m_manager->ApplySettings(nullptr, noShadows));
    EXPECT_EQ(m_manager->GetState(), DS_READY);
    EXPECT_EQ(memcmp(&m_manager->GetSettings(), &before, sizeof before), 0);

    // A record the adapters cannot honour is refused before anything happens.
    System().ClearLog();
    GraphicsSettings badMode = UsableSettings();
    badMode.modeId = RENDER_PackModeID(1280, 1024, 60);
    EXPECT_FALSE(m_manager->ApplySettings(nullptr, badMode));
    // The record has to be checked before the old device is touched, or its release would stand in
    // the log.
    EXPECT_TRUE(System().log.empty());
}

TEST_F(DeviceManagerDeviceTest, ALostDeviceIsMadeAgainWhenItCanBe) {
    CountingListener listener;
    System().device->status = HOST_DEVICE_LOST;
    m_manager->CheckDevice();
    EXPECT_EQ(m_manager->GetState(), DS_LOST);
    EXPECT_TRUE(RENDER_IsDeviceLost());
    EXPECT_EQ(listener.lost, 1);
    // The loss is announced once: a further check while the device is still lost leaves the
    // listener's count at 1.
    m_manager->CheckDevice();
    EXPECT_EQ(listener.lost, 1);

    // The device can now be recovered. The manager does this by releasing it and creating another,
    // so the system's device pointer names a new object afterwards.
    System().device->status = HOST_DEVICE_NOT_RESET;
    m_manager->CheckDevice();
    EXPECT_EQ(m_manager->GetState(), DS_READY);
    EXPECT_EQ(System().Count("ReleaseDevice"), 1);
    EXPECT_EQ(System().Count("CreateDevice"), 1);
    EXPECT_EQ(listener.ready, 2);
    EXPECT_EQ(System().device->status, HOST_DEVICE_OK);
}

TEST_F(DeviceManagerDeviceTest, AfterAListenerFailsOneNewDeviceIsTried) {
    CountingListener listener;
    // A failure reported from outside a ready call takes the device away at once. The replacement
    // waits for the next CheckDevice, so the listener is not called back from within its own Fail.
    listener.Fail();
    EXPECT_EQ(m_manager->GetState(), DS_FAILED);
    EXPECT_EQ(m_manager->GetDevice(), nullptr);
    m_manager->CheckDevice();
    EXPECT_EQ(m_manager->GetState(), DS_READY);
    EXPECT_EQ(listener.ready, 2);
    EXPECT_EQ(System().Count("CreateDevice"), 1);
}

TEST_F(DeviceManagerDeviceTest, ADeviceThatCannotBeMadeAgainEndsTheProgram) {
    // The block runs in a child process, so the exit ends only that one. A single failed creation
    // is enough: after a listener's failure there is one attempt and no fallback. The last
    // argument is matched against the child's error output.
    EXPECT_EXIT(
        {
            CountingListener listener;
            listener.Fail();
            System().failDeviceCreations = 1;
            m_manager->CheckDevice();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
        "The graphics device could not be made again after one of its objects failed.");
}

TEST_F(DeviceManagerDeviceTest, GammaRampEnds) {
    m_manager->SetGamma(0.0f, 0.5f);
    // No brightness and the middle gamma give a straight ramp, entry i at i * 256, so the top
    // entry is 65280 and not 65535.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(System().device->gammaRamp[i], i * 256) << i;
    m_manager->SetGamma(1.0f, 1.0f);
    // The values fit a slope of 1.5 above an offset of 60: entry 130 comes to 60 + 195 = 255
    // steps, just below the top, while entry 131 comes to 256.5 and is held at 65535 instead of
    // wrapping round in 16 bits.
    EXPECT_EQ(System().device->gammaRamp[0], 60 * 256);
    EXPECT_LT(System().device->gammaRamp[130], 65535);
    for (int i = 131; i < 256; ++i) ASSERT_EQ(System().device->gammaRamp[i], 65535) << i;
}

TEST(DeviceManagerClearTest, DepthAndStencilFlagsFollowTheBoundDepthBuffer) {
    struct Case {
        uint32_t depthFormat;
        bool fullscreen;
        uint32_t cleared;
    };
    const uint32_t all = HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL;
    const Case cases[] = {
        {HOST_FMT_D24S8, true, HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER},
        {HOST_FMT_D16, true, HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER},  // no stencil to clear
        {HOST_FMT_D24S8, false, HOST_CLEAR_TARGET},                      // no depth buffer bound
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.depthFormats = {c.depthFormat};
        RecordedManager manager({adapter});
        GraphicsSettings settings = UsableSettings();
        // In a window the device has no depth buffer, whatever format the adapter offers, so the
        // depth flag has to be taken out of the call before it reaches the device.
        settings.fullscreen = c.fullscreen;
        ASSERT_TRUE(manager->ApplySettings(nullptr, settings));
        manager->Clear(all, 0xFF102030, 1.0f, 0);
        char expected[64];
        snprintf(expected, sizeof expected, "Clear flags=0x%x colour=0xff102030 z=1 stencil=0", c.cleared);
        // The clear is the latest call, so the log's last line holds the flags as the device
        // received them.
        EXPECT_EQ(manager.System().log.back(), expected) << c.depthFormat << " " << c.fullscreen;
        EXPECT_EQ(manager->DepthHasStencil(), c.fullscreen && c.depthFormat == HOST_FMT_D24S8);
    }
}

TEST(DeviceManagerCreateTest, PresentParametersAndBehaviourFlags) {
    struct Case {
        const char* what;
        // Changes the settings, the adapter or both; lambdas without captures convert to this
        // pointer.
        void (*edit)(GraphicsSettings*, RecordAdapter*);
        const char* created;
    };
    // The flags add up from Direct3D's creation bits: 0x40 for hardware vertex processing and 0x10
    // for a pure device make 0x50. The driver switches drop 0x10 and add 0x2 and 0x100, which
    // makes 0x142. Software processing is 0x20 and goes without the pure device. Type 2 is the
    // reference device, and the interval 0x80000000 presents without waiting.
    const Case cases[] = {
        {"full screen", [](GraphicsSettings* s, RecordAdapter*) { s->modeId = RENDER_PackModeID(640, 480, 60); },
         "CreateDevice adapter=0 type=1 flags=0x50 640x480 fmt=21 windowed=0 ms=0/0 depth=75 refresh=60 "
         "interval=0x80000000"},
        {"windowed with vsync",
         [](GraphicsSettings* s, RecordAdapter*) {
             // In a window the desktop sets the refresh rate, so 0 is passed for it, and vsync
             // shows as an interval of 1.
             s->fullscreen = 0;
             s->enableVSync = 1;
         },
         "CreateDevice adapter=0 type=1 flags=0x50 2x2 fmt=21 windowed=1 ms=0/0 depth=0 refresh=0 interval=0x1"},
        {"driver switches",
         [](GraphicsSettings* s, RecordAdapter*) {
             s->disablePureDevice = 1;
             s->useD3DFPUPreserve = 1;
             s->disableDriverManagement = 1;
             s->useRefDevice = 1;
         },
         "CreateDevice adapter=0 type=2 flags=0x142 1024x768 fmt=21 windowed=0 ms=0/0 depth=75 refresh=60 "
         "interval=0x80000000"},
        {"software vertex processing below vertex shader 1.1",
         [](GraphicsSettings*, RecordAdapter* a) { a->caps.vertexShaderVersion = HOST_VertexShaderVersion(1, 0); },
         "CreateDevice adapter=0 type=1 flags=0x20 1024x768 fmt=21 windowed=0 ms=0/0 depth=75 refresh=60 "
         "interval=0x80000000"},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = UsableSettings();
        RecordAdapter adapter = RECORD_DefaultAdapter();
        // The edit comes before the manager is built, since the manager reads the adapter's
        // capabilities as it starts.
        c.edit(&settings, &adapter);
        RecordedManager manager({adapter});
        EXPECT_TRUE(manager->ApplySettings(nullptr, settings)) << c.what;
        EXPECT_EQ(manager.System().Count("CreateDevice"), 1) << c.what;
        // Looks for the line that begins with the call's name. The count of 1 above makes sure
        // that there is one to compare.
        for (const std::string& line : manager.System().log) {
            if (line.rfind("CreateDevice", 0) == 0) {
                EXPECT_EQ(line, c.created) << c.what;
            }
        }
        // The game's four-character code goes to the driver.
        EXPECT_EQ(manager.System().Count("SetRenderState 181"), 1) << c.what;
    }
}

TEST_F(DeviceManagerDeviceTest, FormatChecksTryTheFormatOnTheDevice) {
    // A check has two stages: the driver is asked about the format, and if it agrees a trial
    // texture is made and released again.
    EXPECT_TRUE(m_manager->CheckFormatSupport(HOST_FMT_A8R8G8B8, HOST_RTYPE_TEXTURE, 0));
    EXPECT_EQ(System().Count("CreateTexture"), 1);
    EXPECT_EQ(System().Count("ReleaseTexture"), 1);
    EXPECT_FALSE(m_manager->CheckFormatSupport(HOST_FMT_DXT1, HOST_RTYPE_TEXTURE, 0));
    EXPECT_EQ(System().Count("CreateTexture"), 1);  // refused before any trial

    // A format the driver names but cannot make.
    System().failResourceAt = 1;
    // The same question is asked twice: the first trial fails, the second succeeds. A refusal is
    // therefore not remembered, and both trials appear in the count.
    EXPECT_FALSE(m_manager->CheckFormatSupport(HOST_FMT_D24S8, HOST_RTYPE_SURFACE, HOST_USAGE_DEPTHSTENCIL));
    EXPECT_TRUE(m_manager->CheckFormatSupport(HOST_FMT_D24S8, HOST_RTYPE_SURFACE, HOST_USAGE_DEPTHSTENCIL));
    EXPECT_EQ(System().Count("CreateDepthStencilSurface"), 2);
}

}  // namespace
