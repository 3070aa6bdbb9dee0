/*
 * Parses resolver configuration text line by line into one ResolvConf. Each line loses its comment
 * and is split into words, and the first word picks the handler that updates the shared result.
 * The first malformed line stops the parse, and its message gets the line number on the way out.
 * Unknown keywords and options are skipped, but a known one with a bad value is an error. The file
 * reader checks size and encoding before handing the text over.
 */
#include "platform/resolv_conf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "platform/file_text.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tolvane::platform {
namespace {

// The numeric options and their ranges: glibc's caps, so an odd value cannot stretch a lookup
// without bound, and at least one second and one attempt, as a resolver needs them.
struct NumericOption {
    std::string_view name;
    // The member pointer lets one loop in apply_options fill whichever field the matched row
    // names, so a further numeric option needs just a field and a row.
    unsigned ResolvConf::*field;
    unsigned min;
    unsigned max;
};
constexpr std::array NUMERIC_OPTIONS{
    NumericOption{"ndots", &ResolvConf::ndots, 0, 15},
    NumericOption{"timeout", &ResolvConf::timeout_secs, 1, 30},
    NumericOption{"attempts", &ResolvConf::attempts, 1, 5},
};

// The ranges are spelled out so that the result does not depend on the locale; bytes outside ASCII
// fail.
bool is_label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool is_domain_name(std::string_view name) {
    // The root name is accepted before the trailing dot is removed, as it would otherwise become
    // empty and be refused.
    if (name == ".")
        return true;
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // The length is measured without the trailing dot, so 253 characters plus a dot still pass.
    if (name.empty() || name.size() > 253)
        return false;
    std::size_t start = 0;
    while (true) {
        // The minimum turns npos into the end of the name, so the last label gets the same checks
        // as the others. In "a..b" the second label runs from 2 to 2, is empty and fails the name.
        const auto dot = std::min(name.find('.', start), name.size());
        const auto label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || !std::ranges::all_of(label, is_label_char)) {
            return false;
        }
        if (dot == name.size())
            return true;
        start = dot + 1;
    }
}

std::expected<boost::asio::ip::address, std::string> parse_name_server(std::string_view text) {
    // A link-local server may carry its interface as "%zone"; only the address is kept.
    const auto percent = text.find('%');
    const auto address_text = std::string(text.substr(0, percent));
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(address_text, error);
    // A zone is accepted only after an IPv6 address and only if something follows the percent
    // sign.
    const bool zone_ok =
        percent == std::string_view::npos || (address.is_v6() && percent + 1 < text.size());
    if (error || !zone_ok)
        return std::unexpected(fmt::format("invalid name server `{}`", text));
    return address;
}

std::expected<void, std::string> apply_options(std::span<const std::string_view> options,
                                               ResolvConf& conf) {
    for (const auto option : options) {
        const auto colon = option.find(':');
        // Without a colon `substr` yields the whole word, so a bare "ndots" is recognised here and
        // then refused for its empty value.
        const auto known =
            std::ranges::find(NUMERIC_OPTIONS, option.substr(0, colon), &NumericOption::name);
        if (known == NUMERIC_OPTIONS.end())
            continue;  // flags such as rotate or edns0 do not concern our resolver
        const auto value =
            colon == std::string_view::npos ? std::string_view{} : option.substr(colon + 1);
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // Trailing characters are an error, as in "attempts:3x". A number too large for `unsigned`
        // passes, because from_chars still consumes all its digits.
        if (value.empty() || error == std::errc::invalid_argument ||
            end != value.data() + value.size()) {
            return std::unexpected(fmt::format("invalid option `{}`", option));
        }
        // On overflow from_chars leaves `number` at 0, which the clamp would turn into the
        // minimum; setting the maximum makes "ndots:99999999999" end as 15.
        if (error == std::errc::result_out_of_range)
            number = known->max;
        // Values out of range are adjusted, not refused: "timeout:0" becomes 1 and "timeout:60"
        // becomes 30.
        conf.*(known->field) = std::clamp(number, known->min, known->max);
    }
    return {};
}

std::expected<void, std::string> apply_search(std::span<const std::string_view> names,
                                              ResolvConf& conf) {
    // The names are gathered apart and moved in at the end, so a later line replaces the earlier
    // list, and an invalid name leaves `conf` as it was.
    std::vector<std::string> search;
    for (const auto name : names) {
        // A line with "--" as its sole argument therefore sets an empty list, clearing an earlier
        // one.
        if (name == "--")
            continue;
        if (!is_domain_name(name))
            return std::unexpected(fmt::format("invalid search name `{}`", name));
        search.emplace_back(name);
    }
    conf.search = std::move(search);
    return {};
}

std::expected<void, std::string> apply_line(std::string_view line, ResolvConf& conf) {
    // A comment sign cuts the line wherever it stands, even inside a word.
    const auto comment = line.find_first_of("#;");
    const auto words = text::split_blanks(line.substr(0, comment));
    if (words.empty())
        return {};
    const auto keyword = words.front();
    // `words` has at least one element here, so the subspan is valid; it is empty for a lone
    // keyword.
    const auto arguments = std::span(words).subspan(1);
    if (keyword == "nameserver") {
        if (arguments.size() != 1)
            return std::unexpected("nameserver takes one address");
        auto address = parse_name_server(arguments.front());
        if (!address)
            return std::unexpected(address.error());
        conf.name_servers.push_back(*address);
        return {};
    }
    if (keyword == "search" || keyword == "domain") {
        if (arguments.empty() || (keyword == "domain" && arguments.size() != 1)) {
            return std::unexpected(fmt::format("{} without a valid name list", keyword));
        }
        return apply_search(arguments, conf);
    }
    if (keyword == "options")
        return apply_options(arguments, conf);
    return {};  // sortlist, lookup and the like: not used by our resolver
}

}  // namespace

std::expected<ResolvConf, std::string> parse_resolv_conf(std::string_view text) {
    ResolvConf conf;
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed ends at the end of the text, and `end + 1` then lies
        // past it and stops the loop.
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Counted before the line is applied, so numbers start at 1 and include blank and comment
        // lines.
        ++line_number;
        if (auto applied = apply_line(line, conf); !applied) {
            return std::unexpected(fmt::format("line {}: {}", line_number, applied.error()));
        }
        start = end + 1;
    }
    if (conf.name_servers.empty())
        return std::unexpected("no name server configured");
    return conf;
}

std::expected<ResolvConf, std::string> read_resolv_conf(const std::filesystem::path& path) {
    const auto text = read_file_text(path, RESOLV_CONF_LIMIT);
    if (!text)
        return std::unexpected(fmt::format("cannot read {}", path.string()));
    // Error messages from the parser quote words of the file, so this check also keeps those
    // messages valid UTF-8.
    if (!text::is_valid_utf8(*text)) {
        return std::unexpected(fmt::format("{} is not UTF-8", path.string()));
    }
    return parse_resolv_conf(*text);
}

}  // namespace tolvane::platform
