// resolv.conf text: a configuration that reads holds exactly the name servers of its
// "nameserver" lines, in order, and the search list of its last "search" or "domain" line, as
// a line-by-line reading of the input finds them (addresses read with inet_pton). Options are
// left out: their value rules would be restated, not checked.
#include "platform/resolv_conf.hpp"

#include <arpa/inet.h>

#include <array>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/independent_text.hpp"

using namespace tolvane;

namespace {

/// Blank-separated words of a line before its comment.
std::vector<std::string_view> words_of(std::string_view line) {
    line = line.substr(0, line.find_first_of("#;"));
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

/// The address bytes of a name-server word, its "%zone" left out.
std::string address_bytes(std::string_view word) {
    const std::string text(word.substr(0, word.find('%')));
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
        return std::string(bytes.begin(), bytes.begin() + 4);
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
        return std::string(bytes.begin(), bytes.end());
    return "unreadable " + text;
}

std::string address_bytes(const boost::asio::ip::address& address) {
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    const auto bytes = address.to_v6().to_bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto conf = platform::parse_resolv_conf(text);
    if (!conf)
        return 0;

    std::vector<std::string> servers;
    std::vector<std::string> search;
    for (const fuzz::Line& line : fuzz::lines_of(text)) {
        // A carriage return at the end of the last line, without a line feed, goes too; one
        // before a line feed is gone already, and only one goes.
        std::string_view line_text = line.text;
        if (!line.ended && line_text.ends_with('\r'))
            line_text.remove_suffix(1);
        const auto words = words_of(line_text);
        if (words.size() == 2 && words[0] == "nameserver")
            servers.push_back(address_bytes(words[1]));
        if (!words.empty() && (words[0] == "search" || words[0] == "domain")) {
            search.clear();
            for (std::size_t at = 1; at < words.size(); ++at) {
                if (words[at] != "--")
                    search.emplace_back(words[at]);
            }
        }
    }
    std::vector<std::string> read_servers;
    for (const auto& address : conf->name_servers)
        read_servers.push_back(address_bytes(address));
    fuzz::require(read_servers == servers, "the name servers of the nameserver lines, in order");
    fuzz::require(conf->search == search, "the search list of the last search or domain line");
    return 0;
}
