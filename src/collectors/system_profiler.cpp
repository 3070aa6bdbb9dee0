/*
 * Runs `system_profiler` for one data type and gives its entries as JSON items, with helpers to
 * read single values from them. system_profiler_items passes the command's text to
 * parse_listing_items, which moves out the array stored under the data type's own key. A command
 * without output ends in an empty list and no log line here; text that cannot be read is logged in
 * the caller's words, and the parser's own error text is dropped.
 */
#include "collectors/system_profiler.hpp"

#include "collectors/command.hpp"
#include "json/bounded_read.hpp"
#include "log/log.hpp"

namespace tolvane::collectors {

std::expected<std::vector<nlohmann::json>, std::string> parse_listing_items(
    std::string_view output, const std::string& data_type) {
    auto document = json::read_bounded(output);
    if (!document)
        return std::unexpected(std::move(document.error()));
    // Readable JSON of another shape counts as a listing without items, not as an error, so
    // system_profiler_items gives no warning for it.
    if (!document->is_object())
        return std::vector<nlohmann::json>{};
    const auto items = document->find(data_type);
    if (items == document->end() || !items->is_array())
        return std::vector<nlohmann::json>{};
    // Moved, not copied: a copy would recurse through every level of every item.
    return std::move(items->get_ref<nlohmann::json::array_t&>());
}

std::vector<nlohmann::json> system_profiler_items(const std::string& data_type,
                                                  std::string_view log_target,
                                                  std::string_view parse_warning) {
    const auto output = run_command("system_profiler", {data_type, "-json"});
    if (!output)
        return {};
    auto items = parse_listing_items(*output, data_type);
    if (!items) {
        log::warn(log_target, "{}", parse_warning);
        return {};
    }
    return std::move(*items);
}

std::optional<std::string> string_member(const nlohmann::json& item, const std::string& key) {
    if (!item.is_object())
        return std::nullopt;
    const auto value = item.find(key);
    if (value == item.end() || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::string strip_hex_prefixes(std::string_view id) {
    // Only a lower-case "0x" matches, so "0X10de" comes back unchanged.
    while (id.starts_with("0x"))
        id.remove_prefix(2);
    return std::string{id};
}

}  // namespace tolvane::collectors
