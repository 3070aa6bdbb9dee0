/*
 * Picks the CUPS version out of the first word of a user-agent text.
 */
#include "collectors/printing/user_agent.hpp"

#include <string_view>
#include <vector>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::string_view VERSION_PREFIX = "CUPS/";
constexpr std::string_view VERSION_WITHOUT_USER_AGENT = "2.4";

}  // namespace

std::optional<std::string> spooler_version_from_user_agent(const char* user_agent) {
    // Null differs from empty text: null gives "2.4", while "" has no words and gives nothing.
    if (user_agent == nullptr)
        return std::string{VERSION_WITHOUT_USER_AGENT};
    const std::string agent = text::utf8_lossy(user_agent);
    const std::vector<std::string_view> words = text::split_white_space(agent);
    if (words.empty() || !words.front().starts_with(VERSION_PREFIX))
        return std::nullopt;
    // The words point into the local agent, so the version is copied; "CUPS/" alone gives an empty
    // one.
    return std::string{words.front().substr(VERSION_PREFIX.size())};
}

}  // namespace tolvane::collectors
