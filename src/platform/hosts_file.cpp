#include "platform/hosts_file.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/file_text.hpp"

namespace tolvane::platform {
namespace {

namespace ip = boost::asio::ip;

/// glibc's isspace in the C and UTF-8 locales, which separates a line's words.
constexpr bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Compared as glibc's strcasecmp does in those locales: bytes past ASCII as they are.
bool same_name(std::string_view word, std::string_view name) {
    return word.size() == name.size() &&
           std::equal(word.begin(), word.end(), name.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

/// Splits off the next blank-separated word of `rest`; empty when none is left.
std::string_view next_word(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && is_blank(rest[start]))
        ++start;
    std::size_t end = start;
    while (end < rest.size() && !is_blank(rest[end]))
        ++end;
    const auto word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

/// The address of a hosts-file line (without its '\n') that names `name`.
std::optional<ip::address> address_naming(std::string_view line, std::string_view name) {
    // glibc reads the line as a C string and cuts it at its first "#".
    for (const char end : {'\0', '#'})
        line = line.substr(0, line.find(end));
    const auto address_word = next_word(line);
    for (auto word = next_word(line); !word.empty(); word = next_word(line)) {
        if (same_name(word, name))
            return plain_address(address_word);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ip::address> plain_address(std::string_view text) {
    const std::string terminated(text);
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1)
        return ip::address_v6(bytes);
    if (::inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1)
        return ip::address_v4({bytes[0], bytes[1], bytes[2], bytes[3]});
    return std::nullopt;
}

std::filesystem::path hosts_file_path() {
    const char* chosen = std::getenv("CARES_HOSTS");
    return chosen ? chosen : HOSTS_PATH;
}

std::optional<std::vector<ip::address>> hosts_file_addresses(const std::filesystem::path& path,
                                                             std::string_view name,
                                                             std::size_t line_limit) {
    std::vector<ip::address> found;
    const bool read = read_file_lines(path, line_limit, [&](std::string_view line) {
        if (const auto address = address_naming(line, name))
            found.push_back(*address);
    });
    if (!read)
        return std::nullopt;
    return found;
}

}  // namespace tolvane::platform
