// Hosts-file text (after a first line naming the host looked up): the addresses read for the
// name from the file are those c-ares itself reads for it from the same text as its hosts file,
// in the same order (its lookup told to read only the file and keep the file's order), whatever
// the line limit: c-ares is given the text without the lines past the limit. Only where c-ares
// reads addresses as inet_pton does: it also takes a network ("192.0.2", "10/8") for an address,
// and fills the bytes it leaves out with those of the line before. Text holding a NUL is left
// out: c-ares then joins the line to the next, where glibc (and we) end the line's text there.
#include "platform/hosts_file.hpp"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

namespace {

using Addresses = std::vector<std::string>;

/// c-ares answers these before or instead of its hosts file: what it reads as an address is its
/// own answer, a localhost name left out of the file is the loopback, an onion name is refused.
bool read_from_the_file(const std::string& name) {
    std::array<unsigned char, 16> bytes{};
    const auto ends_with = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               ::strncasecmp(name.c_str() + name.size() - suffix.size(), suffix.data(),
                             suffix.size()) == 0;
    };
    return !name.empty() && ares_inet_pton(AF_INET, name.c_str(), bytes.data()) != 1 &&
           ares_inet_pton(AF_INET6, name.c_str(), bytes.data()) != 1 &&
           ::strcasecmp(name.c_str(), "localhost") != 0 && !ends_with(".localhost") &&
           !ends_with(".onion");
}

/// Whether c-ares reads every word of the text that could be an address as inet_pton does.
bool addresses_read_alike(std::string_view text) {
    constexpr std::string_view separators = " \t\n\v\f\r#";
    std::size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string_view::npos) {
        const auto end = std::min(text.find_first_of(separators, at), text.size());
        const std::string word(text.substr(at, end - at));
        at = end;
        for (const int family : {AF_INET, AF_INET6}) {
            std::array<unsigned char, 16> bytes{};
            if ((::inet_pton(family, word.c_str(), bytes.data()) == 1) !=
                (ares_inet_pton(family, word.c_str(), bytes.data()) == 1))
                return false;
        }
    }
    return true;
}

void on_answer(void* argument, int status, int, ares_addrinfo* info) {
    auto& found = *static_cast<Addresses*>(argument);
    if (status == ARES_SUCCESS) {
        for (const auto* node = info->nodes; node; node = node->ai_next) {
            std::array<char, INET6_ADDRSTRLEN> text{};
            const void* bytes =
                node->ai_family == AF_INET
                    ? static_cast<const void*>(
                          &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr)
                    : &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr;
            ::inet_ntop(node->ai_family, bytes, text.data(), text.size());
            found.emplace_back(text.data());
        }
    }
    ares_freeaddrinfo(info);
}

std::string temporary_file() {
    std::string made = "/tmp/hosts_file_fuzz_XXXXXX";
    ::close(::mkstemp(made.data()));
    return made;
}

/// The text's lines of at most `line_limit` bytes, each with its '\n' as it stood.
std::string lines_within(std::string_view text, std::size_t line_limit) {
    std::string kept;
    while (!text.empty()) {
        const auto [line, rest] = fuzz::cut(text, '\n');
        if (line.size() <= line_limit) {
            kept += line;
            if (line.size() < text.size())
                kept += '\n';
        }
        text = rest;
    }
    return kept;
}

Addresses c_ares_reading(const std::string& text, const std::string& name) {
    static const std::string path = [] {
        const auto made = temporary_file();
        ::setenv("CARES_HOSTS", made.c_str(), 1);
        ares_library_init(ARES_LIB_INIT_ALL);
        return made;
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    char lookups[] = "f";
    ares_options options{};
    options.lookups = lookups;
    ares_channel channel = nullptr;
    fuzz::require(ares_init_options(&channel, &options, ARES_OPT_LOOKUPS) == ARES_SUCCESS,
                  "c-ares starts");
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = ARES_AI_ENVHOSTS | ARES_AI_NOSORT;
    Addresses found;
    // Reading only the file, c-ares answers before it returns.
    ares_getaddrinfo(channel, name.c_str(), nullptr, &hints, on_answer, &found);
    ares_destroy(channel);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [first_line, text] = fuzz::cut(fuzz::as_text(data, size), '\n');
    const std::string name(first_line);
    // c-ares reads the file as C strings, so a NUL byte cuts its lines where ours do not.
    if (!read_from_the_file(name) || name.find('\0') != std::string::npos ||
        text.find('\0') != std::string_view::npos || !addresses_read_alike(text))
        return 0;

    static const std::string path = temporary_file();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The limit's own and a short one that cuts lines and splits the reads anywhere.
    for (const std::size_t line_limit : {platform::HOSTS_LINE_LIMIT, size % 61}) {
        const auto found = platform::hosts_file_addresses(path, name, line_limit);
        fuzz::require(found.has_value(), "a regular file is read");
        Addresses ours;
        for (const auto& address : *found)
            ours.push_back(address.to_string());
        fuzz::require(ours == c_ares_reading(lines_within(text, line_limit), name),
                      "the addresses are those c-ares reads from the lines within the limit");
    }
    return 0;
}
