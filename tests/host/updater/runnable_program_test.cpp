#include "host/updater/runnable_program.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

/// The start of this test program: an ELF header of this machine.
std::string own_header() {
    return testing::read_file("/proc/self/exe").substr(0, sizeof(Elf64_Ehdr));
}

/// `header` with the 16-bit field at `offset` set to `value` in the header's byte order.
std::string with_half(std::string header, std::size_t offset, std::uint16_t value) {
    const bool big_endian = header[EI_DATA] == ELFDATA2MSB;
    header[offset + (big_endian ? 1 : 0)] = static_cast<char>(value & 0xff);
    header[offset + (big_endian ? 0 : 1)] = static_cast<char>(value >> 8);
    return header;
}

TEST(RunnableProgram, AcceptsOnlyScriptsAndProgramsOfThisMachine) {
    const auto header = own_header();
    const bool own_is_arm =
        with_half(header, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64) == header;
    const std::uint16_t foreign = own_is_arm ? EM_X86_64 : EM_AARCH64;
    auto other_class = header;
    other_class[EI_CLASS] = header[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
    auto other_order = header;
    other_order[EI_DATA] = header[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
    const struct {
        const char* name;
        std::string program;
        std::optional<std::string_view> error;  // a part of it; nothing: accepted
    } cases[] = {
        {"a shell script", "#!/bin/sh\nexit 0\n", {}},
        {"a bare #!", "#!", {}},
        {"this program's header", header, {}},
        {"a position-independent executable",
         with_half(header, offsetof(Elf64_Ehdr, e_type), ET_DYN),
         {}},
        {"a fixed-address executable",
         with_half(header, offsetof(Elf64_Ehdr, e_type), ET_EXEC),
         {}},
        {"empty", "", "the new program is empty"},
        {"text", "release notes\n", "neither an ELF program nor a script"},
        {"a lone #", "#", "neither an ELF program nor a script"},
        {"a NUL byte", std::string(1, '\0'), "neither an ELF program nor a script"},
        {"a cut ELF header", header.substr(0, 20), "neither an ELF program nor a script"},
        {"another machine", with_half(header, offsetof(Elf64_Ehdr, e_machine), foreign),
         "this machine runs"},
        {"another class", other_class, "this machine runs"},
        {"another byte order", other_order, "this machine runs"},
        {"an object file", with_half(header, offsetof(Elf64_Ehdr, e_type), ET_REL),
         "not an executable"},
        {"a core dump", with_half(header, offsetof(Elf64_Ehdr, e_type), ET_CORE),
         "not an executable"},
    };
    for (const auto& c : cases) {
        const auto checked = check_runnable(c.program);
        if (!c.error) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_NE(checked.error().find(*c.error), std::string::npos)
                << c.name << ": " << checked.error();
        }
    }
}

TEST(RunnableProgram, NeedsAnElfReferenceToJudgeAnElfProgram) {
    const testing::TempDir dir;
    testing::write_file(dir.path() / "script", "#!/bin/sh\n");
    const auto checked = check_runnable(own_header(), dir.path() / "script");
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("is not an ELF program"), std::string::npos) << checked.error();
    EXPECT_FALSE(check_runnable(own_header(), dir.path() / "missing"));
    // A script needs no reference.
    EXPECT_TRUE(check_runnable("#!/bin/sh\n", dir.path() / "missing"));
}

}  // namespace
}  // namespace tolvane::host::updater
