#include "platform/hosts_file.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <boost/algorithm/string/predicate.hpp>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

namespace tolvane::platform {
namespace {

namespace ip = boost::asio::ip;

constexpr std::string_view SPACE = " \t\n\v\f\r";

/// Splits off the next blank-separated word of `rest`; empty when none is left.
std::string_view next_word(std::string_view& rest) {
    const auto start = rest.find_first_not_of(SPACE);
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    const auto end = std::min(rest.find_first_of(SPACE, start), rest.size());
    const auto word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

/// Whether the line (its comment already cut) names `name` after its address.
bool line_names(std::string_view rest, std::string_view name) {
    for (auto word = next_word(rest); !word.empty(); word = next_word(rest)) {
        if (boost::algorithm::iequals(word, name, std::locale::classic()))
            return true;
    }
    return false;
}

}  // namespace

std::optional<ip::address> plain_address(std::string_view text) {
    const std::string terminated(text);
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1)
        return ip::address_v4({bytes[0], bytes[1], bytes[2], bytes[3]});
    if (::inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1)
        return ip::address_v6(bytes);
    return std::nullopt;
}

std::filesystem::path hosts_file_path() {
    const char* chosen = std::getenv("CARES_HOSTS");
    return chosen ? chosen : HOSTS_PATH;
}

std::vector<ip::address> hosts_addresses(std::string_view text, std::string_view name) {
    std::vector<ip::address> found;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line = line.substr(0, line.find('#'));
        const auto address_word = next_word(line);
        if (address_word.empty() || !line_names(line, name))
            continue;
        if (const auto address = plain_address(address_word))
            found.push_back(*address);
    }
    return found;
}

}  // namespace tolvane::platform
