/*
 * Checks values looked up by sysctl-style names but taken from proc files, from uname or from
 * functions defined by the caller. Most tests write files into a fake proc tree and build a
 * KernelValues on it for each read, so a read sees what was written just before. They cover text,
 * the size and raw bytes of a value, and the many ways in which a value can be absent.
 */
#include "platform/kernel_values.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/utsname.h>

#include <array>
#include <cstring>

#include "fake_proc_tree.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

class KernelValuesOnAFakeTree : public ::testing::Test {
  protected:
    // The directory has to be there before the tests can write files into it.
    void SetUp() override { std::filesystem::create_directories(proc_.path() / "sys/kernel"); }
    void write(const std::string& relative, const std::string& content) {
        testing::write_file(proc_.path() / relative, content);
    }
    std::optional<std::string> text(std::string_view name) {
        return read_kernel_text(KernelValues(proc_.path()), name);
    }

    testing::TempDir proc_;
};

TEST_F(KernelValuesOnAFakeTree, TextValuesLoseTheLineBreakOnly) {
    write("sys/kernel/hostname", "build-host\n");
    write("sys/kernel/osrelease", " 6.1.0-18-amd64 \n");
    EXPECT_EQ(text(KERN_HOSTNAME), "build-host");
    EXPECT_EQ(text(KERN_OSRELEASE), " 6.1.0-18-amd64 ");                // not trimmed
    // 10 characters and the NUL make 11; the line break is not counted.
    EXPECT_EQ(KernelValues(proc_.path()).size_of(KERN_HOSTNAME), 11u);  // with its NUL
}

TEST_F(KernelValuesOnAFakeTree, MissingFilesAndUnknownNamesAreAbsent) {
    // The directory exists but no hostname file was written.
    EXPECT_EQ(text(KERN_HOSTNAME), std::nullopt);
    EXPECT_EQ(text(KERN_OSPRODUCTVERSION), std::nullopt);  // no Linux counterpart
    EXPECT_EQ(text("kern.no_such_value"), std::nullopt);
    EXPECT_EQ(KernelValues(proc_.path()).size_of("kern.no_such_value"), std::nullopt);
}

TEST_F(KernelValuesOnAFakeTree, TheTextRuleOfDefinedValues) {
    KernelValues values(proc_.path());
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
        std::optional<std::string> expected;
    };
    // The explicit lengths keep the NULs inside the strings; without them the text would end at
    // the first one. Where bytes is nullopt the value cannot be read at all, unlike an empty
    // string, which is read with size 0.
    const Case cases[] = {
        {"ends at the first NUL", std::string("14.5\0junk\0", 10), "14.5"},
        {"no NUL: the whole buffer", std::string("15.1"), "15.1"},
        {"a lone NUL is an empty text", std::string(1, '\0'), ""},
        {"size 0 is absent", std::string(), std::nullopt},
        {"invalid UTF-8 is absent", std::string("14\xff\0", 4), std::nullopt},
        {"invalid bytes after the NUL do not matter", std::string("14\0\xff", 4), "14"},
        {"an unreadable value is absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // All rows use one name, so a new definition must replace the one before. The function
        // holds its own copy of the bytes.
        values.define("test.value", [bytes = c.bytes] { return bytes; });
        EXPECT_EQ(read_kernel_text(values, "test.value"), c.expected) << c.what;
    }
}

TEST_F(KernelValuesOnAFakeTree, AReadIntoATooSmallBufferFails) {
    write("sys/kernel/hostname", "a-rather-long-host-name\n");
    std::array<char, 8> small{};
    // The name needs 24 bytes with its NUL. The read gives nothing rather than the first 8.
    EXPECT_EQ(KernelValues(proc_.path()).read(KERN_HOSTNAME, small), std::nullopt);
}

TEST_F(KernelValuesOnAFakeTree, BootTimeComesFromTheBtimeLineAsATimeval) {
    write("stat", "cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n");
    std::array<char, sizeof(timeval)> buffer{};
    ASSERT_EQ(KernelValues(proc_.path()).read(KERN_BOOTTIME, buffer), sizeof(timeval));
    timeval boot{};
    // Copied out because a char array need not be aligned for a timeval.
    std::memcpy(&boot, buffer.data(), sizeof boot);
    EXPECT_EQ(boot.tv_sec, 1700000000);
    EXPECT_EQ(boot.tv_usec, 0);
}

TEST_F(KernelValuesOnAFakeTree, BootTimeIsAbsentWithoutAWellFormedBtimeLine) {
    // The line is missing, has no number, or has a letter after it; "12x" must not be read as 12.
    for (const char* stat : {"cpu 1\n", "btime \n", "btime 12x\n"}) {
        write("stat", stat);
        EXPECT_EQ(KernelValues(proc_.path()).size_of(KERN_BOOTTIME), std::nullopt) << stat;
    }
}

TEST(KernelValues, TheMachineNameIsThisMachines) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // A default-constructed KernelValues describes the running machine, so uname gives the
    // expected text.
    EXPECT_EQ(read_kernel_text(KernelValues(), HW_MACHINE), std::string(names.machine));
}

}  // namespace
}  // namespace tolvane::platform
