/// Why the update archive gave no program: a kind to act on and words to show.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace tolvane::host::updater {

/// The kinds of refusal of an update archive.
enum class ArchiveFault {
    source,            ///< the archive's bytes could not be read
    sink,              ///< the program's bytes could not be stored
    not_gzip,          ///< not one gzip stream
    not_tar,           ///< what gzip holds is not a tar archive
    cut_short,         ///< either stream ends inside something
    damaged,           ///< a checksum or the data does not hold together
    too_large,         ///< unpacks to more than the bound
    oversized_header,  ///< an extended header or long name beyond what a reader need hold
    non_standard,      ///< a form that tar readers read in more than one way
    sparse,            ///< a sparse file, in any of its forms
    unsafe_name,       ///< an absolute name or a ".." component
    link,              ///< a hard or symbolic link
    special,           ///< neither a regular file nor a folder
    second_file,       ///< more than one regular file
    no_program,        ///< no regular file at all
};

struct ArchiveError {
    ArchiveFault fault;
    std::string message;
};

/// The refusal of an archive whose unpacked stream passes `limit` bytes.
inline ArchiveError unpacks_beyond(std::uint64_t limit) {
    return {ArchiveFault::too_large,
            fmt::format("the archive unpacks to more than {} bytes", limit)};
}

}  // namespace tolvane::host::updater
