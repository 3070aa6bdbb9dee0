/*
 * Checks that check_runnable accepts a new program only if this machine could start it: an ELF
 * executable of the same machine, class and byte order, or a script, in both cases with an
 * interpreter that exists here. The ELF cases are made from the bytes of this test program, with
 * the helpers changing one header field, the interpreter's name or the program-header table.
 * expect_judged then runs a table of such cases and compares the verdicts. The last test passes
 * the reference program explicitly. The helpers use the Elf64 structures, so the test program must
 * be a 64-bit one.
 */
#include "host/updater/runnable_program.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>

#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

/// This test program: an ELF executable of this machine, with its own interpreter.
std::string own_program() {
    return testing::read_file("/proc/self/exe");
}

/// `header` with the 16-bit field at `offset` set to `value` in the header's byte order.
std::string with_half(std::string header, std::size_t offset, std::uint16_t value) {
    // The byte order comes from the header itself, so the field stays readable for its program.
    // For example, 0x00B7 is stored as B7 00 in a little-endian header and as 00 B7 in a
    // big-endian one.
    const bool big_endian = header[EI_DATA] == ELFDATA2MSB;
    header[offset + (big_endian ? 1 : 0)] = static_cast<char>(value & 0xff);
    header[offset + (big_endian ? 0 : 1)] = static_cast<char>(value >> 8);
    return header;
}

/// Where this machine's program names its interpreter, and how many bytes it has for it.
std::pair<std::size_t, std::size_t> interpreter_field(const std::string& program) {
    Elf64_Ehdr header;
    // Copied out instead of cast, because the string's bytes need not be aligned for the
    // structure.
    std::memcpy(&header, program.data(), sizeof(header));
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        std::memcpy(&entry, program.data() + header.e_phoff + i * sizeof(entry), sizeof(entry));
        if (entry.p_type == PT_INTERP)
            return {entry.p_offset, entry.p_filesz};
    }
    throw std::runtime_error("the test program names no interpreter");
}

/// `program` naming `interpreter` instead of its own (which must be as long or longer).
std::string with_interpreter(std::string program, std::string_view interpreter) {
    const auto [offset, size] = interpreter_field(program);
    // Filling up with NUL bytes keeps the field's size, so no offset in the program moves. In a
    // field of 28 bytes, "/bin" is followed by 24 NUL bytes. A longer name would make the
    // subtraction wrap around.
    program.replace(offset, size,
                    std::string(interpreter) + std::string(size - interpreter.size(), '\0'));
    return program;
}

/// `program` with its program-header table moved to its end and grown to `count` entries: its
/// own entries, then empty (PT_NULL) ones, then `last` when given.
std::string with_program_headers(std::string program, std::size_t count,
                                 std::optional<Elf64_Phdr> last = std::nullopt) {
    Elf64_Ehdr header;
    std::memcpy(&header, program.data(), sizeof(header));
    // Without this check a count that is too small would let `last` overwrite one of the program's
    // own entries, or let the copy below outgrow the table.
    if (count < header.e_phnum + (last ? 1u : 0u))
        throw std::runtime_error("the test program has more program headers than asked for");
    std::string table(count * sizeof(Elf64_Phdr), '\0');
    // Must come before e_phoff is changed below, since it still has to point at the old table.
    table.replace(0, header.e_phnum * sizeof(Elf64_Phdr), program, header.e_phoff,
                  header.e_phnum * sizeof(Elf64_Phdr));
    if (last)
        std::memcpy(table.data() + table.size() - sizeof(*last), &*last, sizeof(*last));
    // The table is appended, so it starts at the old file size. The old table stays where it was
    // as unused bytes, and the segments keep their offsets.
    header.e_phoff = program.size();
    header.e_phnum = static_cast<std::uint16_t>(count);
    std::memcpy(program.data(), &header, sizeof(header));
    return program + table;
}

struct Case {
    const char* name;
    std::string program;
    std::optional<std::string_view> error;  // a part of it; nothing: accepted
};

// A wrong acceptance ends this function, because ASSERT_FALSE returns from it: the rows after it
// are then not checked. The other failures let the loop go on.
void expect_judged(const std::vector<Case>& cases) {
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

TEST(RunnableProgram, AcceptsOnlyProgramsOfThisMachine) {
    const auto program = own_program();
    // Writing the ARM machine number changes nothing exactly when the program already has it. The
    // foreign machine is then x86-64, and ARM in all other cases.
    const bool own_is_arm =
        with_half(program, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64) == program;
    const std::uint16_t foreign = own_is_arm ? EM_X86_64 : EM_AARCH64;
    auto other_class = program;
    // Flips a single byte and leaves the rest of the header in its old layout, so the check must
    // compare this byte before it relies on the other fields.
    other_class[EI_CLASS] = program[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
    auto other_order = program;
    other_order[EI_DATA] = program[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
    auto unterminated = program;
    const auto [interpreter_at, interpreter_size] = interpreter_field(program);
    // The field's last byte is the NUL that ends the name; without it the name would run on past
    // the field.
    unterminated[interpreter_at + interpreter_size - 1] = 'x';
    // The table limits in numbers: 1170 * 56 = 65520 bytes fit into 65536, and 1171 * 56 = 65576
    // do not. With 20 headers the table adds 1120 bytes to the file, so a segment of 4096 bytes
    // that starts at the old end reaches 2976 bytes too far. It is in the last entry, which a
    // check that stops at the first empty entry would miss.
    expect_judged({
        {"this program", program, {}},
        {"a position-independent executable",
         with_half(program, offsetof(Elf64_Ehdr, e_type), ET_DYN),
         {}},
        {"a fixed-address executable",
         with_half(program, offsetof(Elf64_Ehdr, e_type), ET_EXEC),
         {}},
        {"empty", "", "the new program is empty"},
        {"text", "release notes\n", "neither an ELF program nor a script"},
        {"a lone #", "#", "neither an ELF program nor a script"},
        {"a NUL byte", std::string(1, '\0'), "neither an ELF program nor a script"},
        {"a cut ELF header", program.substr(0, 20), "neither an ELF program nor a script"},
        {"only the ELF header", program.substr(0, sizeof(Elf64_Ehdr)),
         "program-header table lies outside the file"},
        {"cut off at 4 KiB", program.substr(0, 4096), "loadable segment of "},
        {"no program headers", with_half(program, offsetof(Elf64_Ehdr, e_phnum), 0),
         "has no program-header table"},
        {"program headers of another size",
         with_half(program, offsetof(Elf64_Ehdr, e_phentsize), sizeof(Elf64_Phdr) + 8),
         "has no program-header table"},
        {"an interpreter missing here", with_interpreter(program, "/nonexistent/ld.so"),
         "interpreter \"/nonexistent/ld.so\" is not an executable file here"},
        {"an interpreter that is not executable", with_interpreter(program, "/etc/passwd"),
         "interpreter \"/etc/passwd\" is not an executable file here"},
        {"a folder as interpreter", with_interpreter(program, "/bin"),
         "interpreter \"/bin\" is not an executable file here"},
        {"an interpreter name without its end", unterminated, "names no usable interpreter"},
        {"an interpreter named by a relative path",
         with_interpreter(program, "lib64/ld-linux-x86-64.so.2"),
         "interpreter \"lib64/ld-linux-x86-64.so.2\" is not named by an absolute path"},
        // The kernel reads 64 KiB of program headers: 1,170 of 56 bytes, not 1,171.
        {"the largest program-header table the kernel reads",
         with_program_headers(program, 1170),
         {}},
        {"a program-header table larger than the kernel reads", with_program_headers(program, 1171),
         "program-header table of 65576 bytes is larger than the 65536 bytes"},
        {"a last program header whose segment lies outside the file",
         with_program_headers(program, 20,
                              Elf64_Phdr{.p_type = PT_LOAD,
                                         .p_flags = PF_R,
                                         .p_offset = program.size(),
                                         .p_vaddr = 0,
                                         .p_paddr = 0,
                                         .p_filesz = 4096,
                                         .p_memsz = 4096,
                                         .p_align = 4096}),
         "loadable segment of 4096 bytes at offset"},
        {"another machine", with_half(program, offsetof(Elf64_Ehdr, e_machine), foreign),
         "this machine runs"},
        {"another class", other_class, "this machine runs"},
        {"another byte order", other_order, "this machine runs"},
        {"an object file", with_half(program, offsetof(Elf64_Ehdr, e_type), ET_REL),
         "not an executable"},
        {"a core dump", with_half(program, offsetof(Elf64_Ehdr, e_type), ET_CORE),
         "not an executable"},
    });
}

TEST(RunnableProgram, AcceptsOnlyScriptsWhoseInterpreterRunsHere) {
    const testing::TempDir dir;
    const auto plain_file = dir.path() / "plain";
    testing::write_file(plain_file, "not a program\n");
    // No execute bit for anyone, so it is not enough for an interpreter to exist.
    std::filesystem::permissions(plain_file, std::filesystem::perms(0644));
    // Blanks and tabs between #! and the name are skipped, and the name ends at a blank or at the
    // line end, which may be missing. In the last row the name starts at byte 302, beyond the
    // first 256, so the script counts as naming none.
    expect_judged({
        {"a shell script", "#!/bin/sh\nexit 0\n", {}},
        {"blanks and an argument", "#! \t/bin/sh -e\nexit 0\n", {}},
        {"no line end", "#!/bin/sh", {}},
        {"a bare #!", "#!", "a script that names no interpreter"},
        {"an empty first line", "#!\n/bin/sh\n", "a script that names no interpreter"},
        {"only blanks", "#!  \n", "a script that names no interpreter"},
        {"a relative name", "#!sh\n", "interpreter \"sh\" is not named by an absolute path"},
        {"a missing interpreter", "#!/nonexistent/sh\n",
         "interpreter \"/nonexistent/sh\" is not an executable file here"},
        {"a file that is not executable", "#!" + plain_file.string() + "\n",
         "is not an executable file here"},
        {"a folder", "#!/bin\n", "is not an executable file here"},
        {"a name past the first 256 bytes", "#!" + std::string(300, ' ') + "/bin/sh\n",
         "names no interpreter"},
    });
}

TEST(RunnableProgram, NeedsAnElfReferenceToJudgeAnElfProgram) {
    const testing::TempDir dir;
    testing::write_file(dir.path() / "script", "#!/bin/sh\n");
    const auto program = own_program();
    // The second argument is the program whose machine, class and byte order the new one is
    // compared with. A script or a missing file has no ELF header to compare, so the new program
    // is refused even though it would run here.
    const auto checked = check_runnable(program, dir.path() / "script");
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("is not an ELF program"), std::string::npos) << checked.error();
    EXPECT_FALSE(check_runnable(program, dir.path() / "missing"));
    // A script needs no reference.
    EXPECT_TRUE(check_runnable("#!/bin/sh\n", dir.path() / "missing"));
}

}  // namespace
}  // namespace tolvane::host::updater
