/*
 * Walks an unpacked tar stream in 512-byte blocks without keeping file data, and records what each
 * entry's headers say. take() moves a phase machine along: a full block goes to on_header(), which
 * refuses it, starts gathering an extended header, or queues a FramedEntry and sets how many data
 * bytes to pass over. on_extended_header() turns a gathered body into extension_, which the next
 * ordinary header uses up. The first refusal stays in refusal_ and makes later take() calls return
 * 0. Bytes must come in stream order, with end() after the last of them.
 */
#include "host/updater/tar_framing.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tolvane::host::updater {
namespace {

constexpr std::size_t BLOCK = 512;

// The literal is split because "\000" would be read as a single NUL. The length is given because
// the text holds a NUL, where a plain C string would end: five letters, the NUL and two zeros make
// 8.
constexpr std::string_view POSIX_MAGIC(
    "ustar\0"
    "00",
    8);
constexpr std::string_view GNU_MAGIC("ustar  \0", 8);

/// Where a GNU header keeps a sparse map and the file's real size.
constexpr std::size_t GNU_SPARSE_FIELDS = 386;
// Covers bytes 386 to 494. In a POSIX header these lie inside the prefix field (345 to 499), so
// they mean a sparse map only under GNU magic.
constexpr std::size_t GNU_SPARSE_FIELDS_LENGTH = 109;

/// The number fields GNU tar reads for every entry, checksum apart.
struct NumberField {
    std::size_t offset;
    std::size_t length;
    std::string_view what;
};
constexpr NumberField NUMBER_FIELDS[] = {
    {100, 8, "mode"}, {108, 8, "owner"}, {116, 8, "group"}, {124, 12, "size"}, {136, 12, "time"},
};
/// Device numbers, which GNU tar leaves as NULs where they mean nothing.
constexpr NumberField DEVICE_FIELDS[] = {{329, 8, "device major"}, {337, 8, "device minor"}};
constexpr NumberField CHECKSUM{148, 8, "checksum"};
// Taken by position, so the size field must stay fourth in NUMBER_FIELDS.
constexpr NumberField SIZE = NUMBER_FIELDS[3];

// A field filled to its last byte has no NUL; find() then gives npos and the whole field is
// returned.
std::string_view until_nul(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

/// A number field as tar writes it: blanks, octal digits, then only blanks or NULs. A blank field
/// or any other form (base-256 among them) is nothing.
std::optional<std::uint64_t> octal_number(std::string_view field) {
    // An all-blank field gives npos here, which min() turns into the field's length, leaving
    // nothing and so no digits.
    field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
    const auto digits = field.substr(0, field.find_first_not_of("01234567"));
    if (digits.empty())
        return std::nullopt;
    if (field.substr(digits.size()).find_first_not_of(std::string_view(" \0", 2)) !=
        std::string_view::npos)
        return std::nullopt;
    // Cannot overflow for the fields read here: the longest has 12 characters, and 12 octal digits
    // need 36 bits.
    std::uint64_t value = 0;
    for (const char digit : digits)
        value = value * 8 + static_cast<std::uint64_t>(digit - '0');
    return value;
}

/// The header's bytes added up with its checksum field counted as blanks, as unsigned or as
/// signed bytes: tar takes either.
std::uint64_t header_sum(std::string_view header, bool as_signed) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const bool in_checksum = i >= CHECKSUM.offset && i < CHECKSUM.offset + CHECKSUM.length;
        const char byte = in_checksum ? ' ' : header[i];
        sum += as_signed ? static_cast<signed char>(byte) : static_cast<unsigned char>(byte);
    }
    // A negative signed sum becomes a huge unsigned value, which no 8-character octal field can
    // equal.
    return static_cast<std::uint64_t>(sum);
}

/// The name the header itself gives: a POSIX header may keep its first part in a prefix field.
std::string header_name(std::string_view header, bool gnu) {
    const auto name = until_nul(header.substr(0, 100));
    // GNU headers use this area for other data, so reading it as a prefix would invent a folder
    // name.
    const auto prefix = gnu ? std::string_view() : until_nul(header.substr(345, 155));
    if (prefix.empty())
        return std::string(name);
    return fmt::format("{}/{}", prefix, name);
}

// The outer remainder keeps a full block from being added to a length that already fits: 1000
// gives 512 - 488 = 24, while 1024 gives 512 % 512 = 0.
std::uint64_t padding_after(std::uint64_t length) {
    return (BLOCK - length % BLOCK) % BLOCK;
}

}  // namespace

std::size_t TarFraming::take(std::string_view bytes) {
    if (refusal_)
        return 0;
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const auto rest = bytes.substr(taken);
        switch (phase_) {
            case Phase::ended:
            case Phase::unchecked:
                position_ += rest.size();
                return bytes.size();
            case Phase::header: {
                // A header may be split between calls, so block_ carries its first part over to
                // the next one.
                const std::size_t earlier = block_.size();
                const auto part = rest.substr(0, BLOCK - earlier);
                block_.append(part);
                taken += part.size();
                position_ += part.size();
                if (block_.size() < BLOCK)
                    break;
                // position_ already counts this block, and on_header() relies on that for
                // data_start and for the byte named in its messages. If 200 header bytes came in
                // an earlier call, taken is 312 here and a refusal returns 0.
                on_header();
                block_.clear();
                // A refused header is not handed on, as far as it lies in these bytes.
                if (refusal_)
                    return taken - std::min(taken, BLOCK);
                break;
            }
            // body_size_ is above zero in this phase, since on_header() handles an empty body at
            // once.
            case Phase::extended_header: {
                const auto part = rest.substr(0, body_size_ - body_.size());
                body_.append(part);
                taken += part.size();
                position_ += part.size();
                if (body_.size() < body_size_)
                    break;
                on_extended_header();
                if (refusal_)
                    return taken;
                break;
            }
            // Only counts bytes down, so a file of any size costs no memory here.
            case Phase::data: {
                const auto part = std::min<std::uint64_t>(to_skip_, rest.size());
                to_skip_ -= part;
                taken += part;
                position_ += part;
                if (to_skip_ == 0)
                    phase_ = Phase::header;
                break;
            }
        }
    }
    return taken;
}

void TarFraming::end() {
    if (refusal_ || phase_ == Phase::ended || phase_ == Phase::unchecked)
        return;
    // A stream may end without a zero block, provided it stops exactly between entries. A partial
    // block, unfinished data or an extended header with no entry after it means it was cut short.
    if (position_ == 0)
        refuse(ArchiveFault::not_tar, "the archive holds no tar data");
    else if (phase_ != Phase::header || !block_.empty() || extension_)
        refuse(ArchiveFault::cut_short, "the archive is cut short");
}

std::optional<FramedEntry> TarFraming::next_entry() {
    if (entries_.empty())
        return std::nullopt;
    auto entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
}

void TarFraming::refuse(ArchiveFault fault, std::string message) {
    refusal_ = ArchiveError{fault, std::move(message)};
}

// The caller adds the padding to the length. Zero goes straight back to headers, so the data phase
// is entered only with bytes left to pass.
void TarFraming::skip(std::uint64_t length) {
    to_skip_ = length;
    phase_ = to_skip_ > 0 ? Phase::data : Phase::header;
}

void TarFraming::on_header() {
    const std::string_view header = block_;
    // One zero block is enough to end the archive; whatever follows it is passed through unread.
    if (header.find_first_not_of('\0') == std::string_view::npos) {
        if (extension_)
            refuse(ArchiveFault::cut_short, "the archive ends after an extended header");
        phase_ = Phase::ended;
        return;
    }
    const auto stored_sum = octal_number(header.substr(CHECKSUM.offset, CHECKSUM.length));
    // Checked before any other field, so that the later messages about single fields describe a
    // header that is intact.
    if (!stored_sum ||
        (*stored_sum != header_sum(header, false) && *stored_sum != header_sum(header, true))) {
        // A bad sum in the very first block suggests another kind of file. Later it is damage: a
        // bad second block at position_ 1024 is reported at byte 512.
        if (position_ == BLOCK)
            refuse(ArchiveFault::not_tar, "the archive is not a tar archive");
        else
            refuse(ArchiveFault::damaged,
                   fmt::format("the archive has a damaged header at byte {}", position_ - BLOCK));
        return;
    }
    const auto magic = header.substr(257, 8);
    const bool gnu = magic == GNU_MAGIC;
    if (!gnu && magic != POSIX_MAGIC) {
        refuse(ArchiveFault::non_standard,
               fmt::format("the archive entry {} has a header of neither POSIX nor GNU tar",
                           until_nul(header.substr(0, 100))));
        return;
    }
    const auto own_name = header_name(header, gnu);
    // Extended headers go through these checks too, as their type is looked at only afterwards.
    for (const auto& field : NUMBER_FIELDS) {
        if (!octal_number(header.substr(field.offset, field.length))) {
            refuse(ArchiveFault::non_standard,
                   fmt::format("the archive entry {} has a blank or non-octal {} field", own_name,
                               field.what));
            return;
        }
    }
    for (const auto& field : DEVICE_FIELDS) {
        const auto value = header.substr(field.offset, field.length);
        if (value.find_first_not_of('\0') != std::string_view::npos && !octal_number(value)) {
            refuse(
                ArchiveFault::non_standard,
                fmt::format("the archive entry {} has a non-octal {} field", own_name, field.what));
            return;
        }
    }
    // The loop over NUMBER_FIELDS has already refused a size that does not parse, so the optional
    // holds a value.
    const auto own_size = *octal_number(header.substr(SIZE.offset, SIZE.length));
    const char type = header[156];
    if (type == 'x' || type == 'L') {
        // extension_ stays set until an ordinary header uses it, so a long name followed by a pax
        // header is refused as well.
        if (extension_) {
            refuse(ArchiveFault::non_standard,
                   fmt::format("the archive entry {} has more than one extended header", own_name));
        } else if (own_size > MAX_EXTENDED_HEADER_BYTES) {
            refuse(ArchiveFault::oversized_header,
                   fmt::format("the archive entry {} has an extended header of {} bytes, more "
                               "than {}",
                               own_name, own_size, MAX_EXTENDED_HEADER_BYTES));
        } else {
            body_type_ = type;
            body_size_ = own_size;
            body_header_ = own_name;
            body_.clear();
            phase_ = Phase::extended_header;
            // Done now because no body bytes will arrive to trigger it from take().
            if (body_size_ == 0)
                on_extended_header();
        }
        return;
    }
    // Values from the extended header win over the header's own. data_start is position_ because
    // the header has been counted in full: 512 for a first entry without an extended header.
    FramedEntry entry{
        .kind = FramedEntry::Kind::other,
        .name = extension_ && extension_->name ? *extension_->name : own_name,
        .size = extension_ && extension_->size ? *extension_->size : own_size,
        .data_start = position_,
    };
    // The extension describes one entry only; left set, it would rename the next one and make its
    // extended header look like a second.
    extension_.reset();
    const auto sparse_fields = header.substr(GNU_SPARSE_FIELDS, GNU_SPARSE_FIELDS_LENGTH);
    if (type == 'S' || (gnu && sparse_fields.find_first_not_of('\0') != std::string_view::npos)) {
        refuse(ArchiveFault::sparse,
               fmt::format("the archive entry {} is a sparse file", entry.name));
        return;
    }
    switch (type) {
        case 'g':
            refuse(ArchiveFault::non_standard,
                   fmt::format("the archive entry {} is a pax global header, which GNU tar "
                               "applies to the entries after it and libarchive to none",
                               entry.name));
            return;
        // '0' and NUL both mark a regular file, and '7' a contiguous file, which is handled as a
        // regular one.
        case '0':
        case '\0':
        case '7':
            if (entry.name.ends_with('/')) {
                refuse(ArchiveFault::non_standard,
                       fmt::format("the archive entry {} is a file named as a folder", entry.name));
                return;
            }
            entry.kind = FramedEntry::Kind::file;
            skip(entry.size + padding_after(entry.size));
            break;
        // Nothing to skip, so the phase stays at header and the next block is read as one.
        case '5':
            if (entry.size != 0) {
                refuse(ArchiveFault::non_standard,
                       fmt::format("the archive entry {} is a folder declaring {} bytes of data",
                                   entry.name, entry.size));
                return;
            }
            entry.kind = FramedEntry::Kind::folder;
            break;
        case 'D':
            // A GNU incremental folder: its data lists the folder's names, and both readers pass
            // over it.
            entry.kind = FramedEntry::Kind::folder;
            skip(entry.size + padding_after(entry.size));
            break;
        // The entry is still queued, with kind other, so the reader can match it to libarchive's
        // entry and judge it.
        default:
            phase_ = Phase::unchecked;
            break;
    }
    // Reached only when no check refused the entry, so next_entry() never returns a refused one.
    entries_.push_back(std::move(entry));
}

void TarFraming::on_extended_header() {
    Extension extension;
    if (body_type_ == 'L') {
        // Only the name is set, so the entry keeps the size from its own header.
        extension.name = std::string(until_nul(body_));
    } else {
        auto records = read_pax_records(body_, body_header_);
        if (!records) {
            refusal_ = records.error();
            return;
        }
        extension.name = std::move(records->path);
        extension.size = records->size;
    }
    extension_ = std::move(extension);
    body_.clear();
    // The body has been taken already, so only its padding is left: a body of 30 bytes leaves 482.
    // This also moves the phase on from extended_header.
    skip(padding_after(body_size_));
}

}  // namespace tolvane::host::updater
