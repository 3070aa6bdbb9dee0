#include "host/page_message.hpp"

namespace tolvane::host {

std::expected<PageCall, std::string> parse_page_call(std::string_view message) {
    auto value = nlohmann::json::parse(message, nullptr, false);
    if (!value.is_object())
        return std::unexpected("the page's message is not a JSON object");
    const auto id = value.find("id");
    const auto command = value.find("cmd");
    if (id == value.end() || !id->is_number_unsigned())
        return std::unexpected("the page's message has no call id");
    if (command == value.end() || !command->is_string())
        return std::unexpected("the page's message names no command");
    PageCall call{id->get<std::uint64_t>(), command->get<std::string>(), nlohmann::json::object()};
    if (const auto args = value.find("args"); args != value.end())
        call.args = std::move(*args);
    return call;
}

}  // namespace tolvane::host
