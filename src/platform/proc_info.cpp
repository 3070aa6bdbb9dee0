/*
 * Turns the "key : value" lines of cpuinfo and meminfo into typed records. One line walker splits
 * and trims the pairs and hands them to a callback that each parser supplies. The read functions
 * load the file and pass its text on, giving an empty result when there is none.
 */
#include "platform/proc_info.hpp"

#include <limits>

#include "platform/file_text.hpp"
#include "text/parse_number.hpp"
#include "text/white_space.hpp"

namespace tolvane::platform {
namespace {

// Calls `visit(key, value)` for every "key : value" line, both sides trimmed.
template <typename Visit>
void for_each_field(std::string_view content, Visit visit) {
    for (const auto line : text::split_lines(content)) {
        // The first colon splits the line, so later ones stay in the value. Lines without a colon,
        // such as the blank ones between processors, are skipped.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        visit(text::trim_white_space(line.substr(0, colon)),
              text::trim_white_space(line.substr(colon + 1)));
    }
}

}  // namespace

std::vector<CpuinfoEntry> parse_cpuinfo(std::string_view text) {
    std::vector<CpuinfoEntry> entries;
    for_each_field(text, [&](std::string_view key, std::string_view value) {
        if (key == "processor") {
            // Later fields go to the last entry, so each "processor" line closes the one before
            // it.
            entries.emplace_back();
            return;
        }
        if (entries.empty())
            return;
        auto& entry = entries.back();
        if (key == "model name") {
            entry.model_name = value;
        } else if (key == "cpu MHz") {
            entry.mhz = text::parse_number<double>(value);
        } else if (key == "physical id") {
            entry.physical_id = std::string{value};
        } else if (key == "core id") {
            entry.core_id = std::string{value};
        }
    });
    return entries;
}

std::vector<CpuinfoEntry> read_cpuinfo(const std::filesystem::path& proc_root) {
    const auto text = read_file_text(proc_root / "cpuinfo");
    return text ? parse_cpuinfo(*text) : std::vector<CpuinfoEntry>{};
}

Meminfo parse_meminfo(std::string_view text) {
    Meminfo values;
    for_each_field(text, [&](std::string_view key, std::string_view value) {
        // The unit must come off before the number is parsed: "2048 kB" becomes 2048 and is stored
        // as 2097152.
        const bool in_kib = value.ends_with(" kB");
        if (in_kib)
            value.remove_suffix(3);
        const auto number = text::parse_number<std::uint64_t>(text::trim_white_space(value));
        if (!number)
            return;
        // A "kB" figure above 18014398509481983 would overflow 64 bits when multiplied by 1024, so
        // its key is left out and not stored wrapped.
        if (!in_kib) {
            values.insert_or_assign(std::string{key}, *number);
        } else if (*number <= std::numeric_limits<std::uint64_t>::max() / 1024) {
            values.insert_or_assign(std::string{key}, *number * 1024);
        }
    });
    return values;
}

Meminfo read_meminfo(const std::filesystem::path& proc_root) {
    const auto text = read_file_text(proc_root / "meminfo");
    return text ? parse_meminfo(*text) : Meminfo{};
}

}  // namespace tolvane::platform
