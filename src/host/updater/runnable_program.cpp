#include "host/updater/runnable_program.hpp"

#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/read_some.hpp"

namespace tolvane::host::updater {
namespace {

/// How much of a script's first line the kernel reads for its interpreter.
constexpr std::size_t SCRIPT_LINE_BYTES = 256;

/// The largest program-header table the kernel reads.
constexpr std::uint64_t MAX_PROGRAM_HEADER_BYTES = 64 << 10;

/// Unsigned numbers at given places of an ELF file, in the file's byte order.
struct ElfBytes {
    std::string_view bytes;
    bool big_endian = false;

    /// Whether `length` bytes from `offset` lie inside the file.
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }

    /// The number of type `Number` at `offset`; the caller has checked that it lies inside.
    template <typename Number>
    Number at(std::uint64_t offset) const {
        Number value = 0;
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[offset + i]);
            const std::size_t shift = 8 * (big_endian ? sizeof(Number) - 1 - i : i);
            value |= static_cast<Number>(static_cast<Number>(byte) << shift);
        }
        return value;
    }
};

/// What exec needs to agree on between a program and this machine.
struct ElfIdentity {
    unsigned char elf_class = 0;
    unsigned char byte_order = 0;
    std::uint16_t machine = 0;
    std::uint16_t type = 0;

    bool runs_like(const ElfIdentity& other) const {
        return elf_class == other.elf_class && byte_order == other.byte_order &&
               machine == other.machine;
    }
};

ElfBytes elf_bytes(std::string_view program) {
    return {.bytes = program, .big_endian = program[EI_DATA] == ELFDATA2MSB};
}

/// The identity in an ELF header, or nothing when `header` is not one. e_type and e_machine sit
/// at the same place in 32- and 64-bit headers.
std::optional<ElfIdentity> elf_identity(std::string_view header) {
    if (header.size() < sizeof(Elf32_Ehdr) || !header.starts_with(ELFMAG))
        return std::nullopt;
    const auto elf = elf_bytes(header);
    return ElfIdentity{
        .elf_class = static_cast<unsigned char>(header[EI_CLASS]),
        .byte_order = static_cast<unsigned char>(header[EI_DATA]),
        .machine = elf.at<std::uint16_t>(offsetof(Elf32_Ehdr, e_machine)),
        .type = elf.at<std::uint16_t>(offsetof(Elf32_Ehdr, e_type)),
    };
}

std::expected<ElfIdentity, std::string> reference_identity(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(
            fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    char header[sizeof(Elf64_Ehdr)];
    const auto length = platform::read_some(fd, header, sizeof(header));
    close(fd);
    const auto identity = elf_identity(std::string_view(header, length.value_or(0)));
    if (!identity)
        return std::unexpected(fmt::format("{} is not an ELF program", path.string()));
    return *identity;
}

/// Whether exec could start `path` as an interpreter: an executable regular file.
bool is_executable_file(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

/// Whether exec could start `interpreter` wherever the program is started from.
std::expected<void, std::string> check_interpreter_path(const std::string& interpreter) {
    // A relative name is looked up from the working directory, which is anybody's.
    if (!interpreter.starts_with('/'))
        return std::unexpected(fmt::format(
            "the new program's interpreter {:?} is not named by an absolute path", interpreter));
    if (!is_executable_file(interpreter))
        return std::unexpected(fmt::format(
            "the new program's interpreter {:?} is not an executable file here", interpreter));
    return {};
}

/// The interpreter an ELF program names in the segment at `offset`, `size` bytes, NUL included.
std::expected<void, std::string> check_interpreter(const ElfBytes& elf, std::uint64_t offset,
                                                   std::uint64_t size) {
    if (!elf.holds(offset, size))
        return std::unexpected("the new program's interpreter name lies outside the file");
    const auto named = elf.bytes.substr(offset, size);
    // The kernel refuses a name that is not NUL-terminated or longer than a path may be.
    if (size > PATH_MAX || !named.ends_with('\0'))
        return std::unexpected("the new program names no usable interpreter");
    return check_interpreter_path(std::string(named.substr(0, named.find('\0'))));
}

/// The program-header table and the segments it lists, for the header layout `Header` and
/// entries `Entry` of the program's class.
template <typename Header, typename Entry>
std::expected<void, std::string> check_layout(const ElfBytes& elf) {
    if (!elf.holds(0, sizeof(Header)))
        return std::unexpected("the new program is cut off inside its ELF header");
    const auto table = elf.at<decltype(Header::e_phoff)>(offsetof(Header, e_phoff));
    const auto entry_size = elf.at<std::uint16_t>(offsetof(Header, e_phentsize));
    const auto entries = elf.at<std::uint16_t>(offsetof(Header, e_phnum));
    if (entries == 0 || entry_size != sizeof(Entry))
        return std::unexpected("the new program has no program-header table");
    const std::uint64_t table_size = std::uint64_t{entries} * sizeof(Entry);
    if (table_size > MAX_PROGRAM_HEADER_BYTES)
        return std::unexpected(fmt::format(
            "the new program's program-header table of {} bytes is larger than the {} bytes the "
            "kernel reads",
            table_size, MAX_PROGRAM_HEADER_BYTES));
    if (!elf.holds(table, table_size))
        return std::unexpected("the new program's program-header table lies outside the file");
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = table + i * sizeof(Entry);
        const auto type = elf.at<std::uint32_t>(at + offsetof(Entry, p_type));
        const std::uint64_t offset =
            elf.at<decltype(Entry::p_offset)>(at + offsetof(Entry, p_offset));
        const std::uint64_t size =
            elf.at<decltype(Entry::p_filesz)>(at + offsetof(Entry, p_filesz));
        if (type == PT_LOAD && !elf.holds(offset, size))
            return std::unexpected(fmt::format(
                "the new program's loadable segment of {} bytes at offset {} lies outside the "
                "file of {} bytes",
                size, offset, elf.bytes.size()));
        if (type == PT_INTERP) {
            if (auto interpreter = check_interpreter(elf, offset, size); !interpreter)
                return interpreter;
        }
    }
    return {};
}

std::expected<void, std::string> check_elf(std::string_view program,
                                           const std::filesystem::path& reference) {
    const auto identity = elf_identity(program);
    if (!identity)
        return std::unexpected("the new program is neither an ELF program nor a script");
    const auto here = reference_identity(reference);
    if (!here)
        return std::unexpected(here.error());
    if (!identity->runs_like(*here))
        return std::unexpected(fmt::format(
            "the new program is built for ELF class {}, byte order {}, machine {}; this machine "
            "runs class {}, byte order {}, machine {}",
            identity->elf_class, identity->byte_order, identity->machine, here->elf_class,
            here->byte_order, here->machine));
    if (identity->type != ET_EXEC && identity->type != ET_DYN)
        return std::unexpected(fmt::format(
            "the new program is an ELF file of type {}, not an executable", identity->type));
    const auto elf = elf_bytes(program);
    return identity->elf_class == ELFCLASS64 ? check_layout<Elf64_Ehdr, Elf64_Phdr>(elf)
                                             : check_layout<Elf32_Ehdr, Elf32_Phdr>(elf);
}

/// "#!", optional blanks, then the interpreter's path up to a blank or the line's end.
std::expected<void, std::string> check_script(std::string_view program) {
    auto line = program.substr(0, SCRIPT_LINE_BYTES);
    line = line.substr(2, line.find('\n') - 2);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    const std::string interpreter(line.substr(0, line.find_first_of(std::string_view(" \t\0", 3))));
    if (interpreter.empty())
        return std::unexpected("the new program is a script that names no interpreter");
    return check_interpreter_path(interpreter);
}

}  // namespace

std::expected<void, std::string> check_runnable(std::string_view program,
                                                const std::filesystem::path& reference) {
    if (program.empty())
        return std::unexpected("the new program is empty");
    if (program.starts_with("#!"))
        return check_script(program);
    return check_elf(program, reference);
}

}  // namespace tolvane::host::updater
