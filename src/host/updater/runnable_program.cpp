#include "host/updater/runnable_program.hpp"

#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tolvane::host::updater {
namespace {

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

/// The identity in an ELF header, or nothing when `header` is not one. e_type and e_machine sit
/// at the same place in 32- and 64-bit headers.
std::optional<ElfIdentity> elf_identity(std::string_view header) {
    if (header.size() < sizeof(Elf32_Ehdr) || !header.starts_with(ELFMAG))
        return std::nullopt;
    ElfIdentity identity{.elf_class = static_cast<unsigned char>(header[EI_CLASS]),
                         .byte_order = static_cast<unsigned char>(header[EI_DATA])};
    const auto half = [&](std::size_t offset) {
        const auto low = static_cast<unsigned char>(header[offset]);
        const auto high = static_cast<unsigned char>(header[offset + 1]);
        return static_cast<std::uint16_t>(identity.byte_order == ELFDATA2MSB ? low << 8 | high
                                                                             : high << 8 | low);
    };
    identity.type = half(offsetof(Elf32_Ehdr, e_type));
    identity.machine = half(offsetof(Elf32_Ehdr, e_machine));
    return identity;
}

std::expected<ElfIdentity, std::string> reference_identity(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(
            fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    char header[sizeof(Elf64_Ehdr)];
    ssize_t length = 0;
    do {
        length = read(fd, header, sizeof(header));
    } while (length < 0 && errno == EINTR);
    close(fd);
    const auto identity =
        elf_identity(std::string_view(header, length > 0 ? static_cast<std::size_t>(length) : 0));
    if (!identity)
        return std::unexpected(fmt::format("{} is not an ELF program", path.string()));
    return *identity;
}

}  // namespace

std::expected<void, std::string> check_runnable(std::string_view program,
                                                const std::filesystem::path& reference) {
    if (program.empty())
        return std::unexpected("the new program is empty");
    if (program.starts_with("#!"))
        return {};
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
    return {};
}

}  // namespace tolvane::host::updater
