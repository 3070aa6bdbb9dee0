/*
 * Checks how system_profiler JSON becomes the list of GPUs: parse_gpu_entry on single items, then
 * collect_video on a whole run. For the latter, a fixture directory is put on PATH and
 * TOLVANE_SYSTEM_PROFILER_OUTPUT names the recording for that one call. Output that is not JSON
 * logs a warning; a missing or failing program, or JSON without the adapter array, gives an empty
 * list in silence.
 */
#include "collectors/video/video.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

std::filesystem::path fixtures() {
    return testing::fixture_path("video");
}

// The expected values of one adapter. Its name G and the empty optional are the same for each row,
// so they stand in the assertion instead.
struct GpuCase {
    const char* label;
    const char* item;
    std::string vendor_id;
    std::string device_id;
    std::string pci_slot;
    // The VRAM line comes before the Metal line, and either is left out when it has no text value.
    std::vector<std::string> driver_info;
};

// The sppci_ key is looked up first, and the spdisplays_ key counts only when the first is absent,
// not when it is unusable. So a vendor id of 4098 as a number hides the text 0x1002 and leaves the
// id empty, and a numeric sppci_vram drops the VRAM line although 1536 MB is there. A slot name
// that is missing or not text becomes integrated.
TEST(ParseGpuEntry, PrefersTheFirstPresentKey) {
    const std::vector<GpuCase> cases = {
        {"integrated adapter with display keys only",
         R"({"_name":"G","spdisplays_vendor-id":"0x106b","spdisplays_mtlgpufamilysupport":"spdisplays_metal3"})",
         "106b",
         "",
         "integrated",
         {"Metal: spdisplays_metal3"}},
        {"pci keys win over display keys",
         R"({"_name":"G","sppci_vendor-id":"0x1002","spdisplays_vendor-id":"0x8086",
             "sppci_device-id":"0x7310","spdisplays_device-id":"0x3e9b","sppci_slot_name":"Slot-1",
             "sppci_vram":"16 GB","spdisplays_vram_shared":"1536 MB",
             "sppci_metal":"spdisplays_metal3","spdisplays_mtlgpufamilysupport":"spdisplays_metal2"})",
         "1002",
         "7310",
         "Slot-1",
         {"VRAM: 16 GB", "Metal: spdisplays_metal3"}},
        {"a present non-string first key hides the second",
         R"({"_name":"G","sppci_vendor-id":4098,"spdisplays_vendor-id":"0x1002"})",
         "",
         "",
         "integrated",
         {}},
        {"a numeric vram gives no VRAM line",
         R"({"_name":"G","sppci_vram":16,"spdisplays_vram_shared":"1536 MB","sppci_metal":"m"})",
         "",
         "",
         "integrated",
         {"Metal: m"}},
        {"shared memory is used when the pci key is absent",
         R"({"_name":"G","spdisplays_vram_shared":"1536 MB"})",
         "",
         "",
         "integrated",
         {"VRAM: 1536 MB"}},
        {"neither memory nor metal", R"({"_name":"G"})", "", "", "integrated", {}},
        {"every leading 0x goes, nothing else changes",
         R"({"_name":"G","sppci_vendor-id":"0x0x10DE","sppci_device-id":"x0x1"})",
         "10DE",
         "x0x1",
         "integrated",
         {}},
        {"a numeric slot counts as absent",
         R"({"_name":"G","sppci_slot_name":1})",
         "",
         "",
         "integrated",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Leading 0x pairs are removed until none is left, so 0x0x10DE gives 10DE with its letter
        // case kept, while x0x1 does not start with 0x and stays whole.
        const auto gpu = parse_gpu_entry(nlohmann::json::parse(c.item));
        // Stops before the empty optional would be dereferenced below; the remaining rows are then
        // not run.
        ASSERT_TRUE(gpu.has_value());
        EXPECT_THAT(*gpu, FieldsAre("G", c.pci_slot, c.vendor_id, c.device_id, std::nullopt,
                                    c.driver_info));
    }
}

// Only an object with a string under _name makes an adapter. An array around a valid object is
// refused, and with a null _name the sppci_model text does not step in.
TEST(ParseGpuEntry, RejectsItemsWithoutTextName) {
    for (const char* item : {R"("Apple M2")", R"([{"_name":"G"}])", R"({})", R"({"_name":7})",
                             R"({"_name":null,"sppci_model":"G"})"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(parse_gpu_entry(nlohmann::json::parse(item)), std::nullopt);
    }
}

// Google Test builds a new fixture object for each test, so the PATH prefix and the captured log
// start afresh and no message carries over.
class CollectVideo : public ::testing::Test {
  protected:
    VideoInfo collect_with(const std::filesystem::path& recording) {
        // Destroyed only after collect_video has returned, so the recording is selected for the
        // whole run and for nothing after it.
        testing::ScopedEnv output{"TOLVANE_SYSTEM_PROFILER_OUTPUT", recording.string()};
        return collect_video();
    }

    testing::ScopedPathPrefix path_{(fixtures() / "bin").string()};
    testing::LogCapture logs_;
};

TEST_F(CollectVideo, AppleSiliconAdapter) {
    const auto info = collect_with(fixtures() / "apple_silicon.json");

    EXPECT_THAT(info.gpus, ElementsAre(FieldsAre("Apple M2 Pro", "integrated", "", "", std::nullopt,
                                                 ElementsAre("Metal: spdisplays_metal3"))));
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST_F(CollectVideo, IntegratedAndDiscreteAdaptersInListingOrder) {
    const auto info = collect_with(fixtures() / "discrete_gpu.json");

    // ElementsAre compares in order, so the integrated adapter has to stay ahead of the discrete
    // one.
    EXPECT_THAT(
        info.gpus,
        ElementsAre(FieldsAre("Intel UHD Graphics 630", "integrated", "8086", "3e9b", std::nullopt,
                              ElementsAre("VRAM: 1536 MB", "Metal: spdisplays_metal3")),
                    FieldsAre("AMD Radeon Pro W5700X", "Slot-1", "1002", "7310", std::nullopt,
                              ElementsAre("VRAM: 16 GB", "Metal: spdisplays_metal3"))));
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST_F(CollectVideo, OutputThatIsNotJsonWarnsOnce) {
    const auto info = collect_with(fixtures() / "empty_output.txt");

    EXPECT_THAT(info.gpus, IsEmpty());
    // An ASSERT, since records().front() below needs a record to exist.
    ASSERT_THAT(logs_.messages(), ElementsAre("video/macos: failed to parse system_profiler JSON"));
    EXPECT_THAT(logs_.records().front(),
                ::testing::HasSubstr("WARN  tolvane_diagnostic_lib::collectors::video::macos]"));
}

TEST_F(CollectVideo, NoAdapterArrayIsQuietlyEmpty) {
    const auto info = collect_with(fixtures() / "no_array.json");

    EXPECT_THAT(info.gpus, IsEmpty());
    // The text parsed as JSON, so the absent array is taken as no adapters and not as a parse
    // failure.
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST_F(CollectVideo, FailingProgramIsQuietlyEmpty) {
    testing::TempDir empty;
    // The file is never created, so the program has no recording to give and fails. Unlike a
    // failing launchctl in the services section, this must not warn.
    const auto info = collect_with(empty.path() / "missing.json");

    EXPECT_THAT(info.gpus, IsEmpty());
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST(CollectVideoWithoutProgram, IsQuietlyEmpty) {
    testing::TempDir empty;
    // Replacing PATH, where the fixture above only adds to it, also hides a system_profiler
    // installed on the machine.
    testing::ScopedEnv path{"PATH", empty.path().string()};
    testing::LogCapture logs;

    EXPECT_THAT(collect_video().gpus, IsEmpty());
    EXPECT_THAT(logs.messages(), IsEmpty());
}

}  // namespace
}  // namespace tolvane::collectors
