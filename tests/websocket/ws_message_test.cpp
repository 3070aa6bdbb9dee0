/*
 * Checks both directions of a websocket message: parsing an incoming text into a record, and
 * writing a diagnostics report as text. The parsing tests feed literals to parse_ws_message and
 * look either at the fields of the result or at its being empty, so accepted and refused forms
 * together pin down the grammar. The writing test takes the sample report, serialises it, then
 * parses the text again to compare key order, content and exact bytes. The tests share no state
 * and can run in any order.
 */
#include "websocket/ws_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "json/bounded_read.hpp"
#include "json/writer.hpp"
#include "websocket/sample_report.hpp"

namespace tolvane::websocket {
namespace {

TEST(ParseWsMessage, ReadsRecordsAsObjectsOrArrays) {
    struct Case {
        const char* text;
        std::string type;
        // An empty optional is expected both when the key is absent and when its value is null.
        std::optional<bool> agent_connected;
        std::optional<std::string> action;
    };
    // Unknown keys such as "note" are ignored even when repeated, and so are repeats inside
    // "data". In the array form position decides the field: in ["status",null,"wave",false,true]
    // index 0 is the type, index 2 the action and index 4 agent_connected.
    const Case cases[] = {
        {R"({"type":"status","agent_connected":true})", "status", true, std::nullopt},
        {R"( {"type":"status","agent_connected":false} )", "status", false, std::nullopt},
        {"\t\r\n{\"type\":\"status\"}\n", "status", std::nullopt, std::nullopt},
        {R"({"type":"status","agent_connected":null})", "status", std::nullopt, std::nullopt},
        {R"({"type":"status","agent_connected":true,"note":[1,{"x":2}],"note":3})", "status", true,
         std::nullopt},
        {R"({"action":"join","type":"other","data":{"a":[1,2]},"client_connected":true})", "other",
         std::nullopt, "join"},
        {R"({"type":"status","data":{"type":"x","type":"y"}})", "status", std::nullopt,
         std::nullopt},
        {R"(["status"])", "status", std::nullopt, std::nullopt},
        {R"(["status",null,"wave",false,true])", "status", true, "wave"},
    };
    for (const auto& c : cases) {
        const auto message = parse_ws_message(c.text);
        // Has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(message) << c.text;
        EXPECT_EQ(message->type, c.type) << c.text;
        EXPECT_EQ(message->agent_connected, c.agent_connected) << c.text;
        EXPECT_EQ(message->action, c.action) << c.text;
    }
}

TEST(ParseWsMessage, KeepsDataAndClientFlag) {
    const auto message = parse_ws_message(
        R"({"type":"t","data":{"k":[1,"two"]},"client_connected":false,"action":null})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->data, nlohmann::json::parse(R"({"k":[1,"two"]})"));
    // Comparing the optional with false also fails when it is empty, so an explicit false stays
    // distinct from an absent flag.
    EXPECT_EQ(message->client_connected, false);
    EXPECT_EQ(message->action, std::nullopt);
}

TEST(ParseWsMessage, DropsTextsThatAreNotOneValidRecord) {
    // A known key given twice is refused even when both values agree, and a wrong type is never
    // converted: 1 and "true" are not booleans. The array form needs a string first, and a sixth
    // element is refused.
    for (const char* text : {
             R"({"agent_connected":true})",
             R"({"type":null})",
             R"({"type":5})",
             R"({"type":"status","agent_connected":"true"})",
             R"({"type":"status","agent_connected":1})",
             R"({"type":"status","action":false})",
             R"({"type":"status","client_connected":"no"})",
             R"({"type":"status","type":"status"})",
             R"({"type":"status","agent_connected":true,"agent_connected":true})",
             R"({"data":[1],"type":"status","type":"other"})",
             R"({"type":"status"} {"type":"status"})",
             R"({"type":"status"}x)",
             R"({"type":"status")",
             R"("status")",
             "42",
             "null",
             "[]",
             R"([null])",
             R"(["status",null,null,null,true,1])",
             R"(["status",null,null,null,"yes"])",
             "not json",
             "\xEF\xBB\xBF{\"type\":\"status\"}",
             "",
         }) {
        EXPECT_FALSE(parse_ws_message(text)) << text;
    }
}

TEST(ParseWsMessage, RefusesANulAnywhereAndNestingBeyondTheBound) {
    using namespace std::string_literals;
    // The s suffix keeps the full length; a plain char pointer would end at the first nul and hide
    // the bytes after it.
    for (const auto& text : {
             "{\"type\":\"status\",\"agent_connected\":true}\0garbage"s,
             "{\"type\":\"status\",\"agent_connected\":true}\0"s,
             "{\"type\":\"status\",\"action\":\"a\0b\"}"s,
             "\0{\"type\":\"status\"}"s,
         }) {
        EXPECT_FALSE(parse_ws_message(text)) << ::testing::PrintToString(text);
    }

    const auto nested = [](std::size_t levels) {
        return R"({"type":"status","data":)" + std::string(levels, '[') + std::string(levels, ']') +
               "}";
    };
    // The record itself is one level.
    EXPECT_TRUE(parse_ws_message(nested(json::MAX_NESTING - 1)));
    // One array more than the accepted case: the record plus MAX_NESTING arrays makes MAX_NESTING
    // + 1 levels.
    EXPECT_FALSE(parse_ws_message(nested(json::MAX_NESTING)));
    EXPECT_FALSE(parse_ws_message(nested(100'000)));
}

/// The keys of every object in `value`, in the order the writer put them, innermost first.
void collect_key_orders(const nlohmann::ordered_json& value,
                        std::vector<std::vector<std::string>>& orders) {
    // Members are visited before their object's own keys are stored, so the outermost object
    // always ends up last in orders.
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (const auto& [key, member] : value.items()) {
            collect_key_orders(member, orders);
            keys.push_back(key);
        }
        orders.push_back(keys);
    } else if (value.is_array()) {
        for (const auto& element : value)
            collect_key_orders(element, orders);
    }
}

TEST(DiagnosticsMessage, HasTypeThenDataWithSortedKeysAtEveryLevel) {
    const auto text = write_diagnostics_message(testing::sample_report());
    ASSERT_TRUE(text.starts_with(R"({"type":"diagnostics","data":{"collection_timestamp":)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"("vpn":{"anyconnect_installed":false,"anyconnect_paths_found":[],)"
                               R"("anyconnect_running":false,"anyconnect_version":null,)"
                               R"("tun_interfaces":[],"vpn_routes":[]}}})"))
        << text;

    // ordered_json keeps keys in text order; plain nlohmann::json would sort them itself and make
    // the check below pass for any order.
    const auto parsed = nlohmann::ordered_json::parse(text);
    std::vector<std::vector<std::string>> orders;
    collect_key_orders(parsed, orders);
    ASSERT_EQ(orders.back(), (std::vector<std::string>{"type", "data"}));
    // The outer record puts "type" before "data", which is not sorted order, so it is removed
    // before the sortedness check.
    orders.pop_back();
    for (const auto& keys : orders) {
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << ::testing::PrintToString(keys);
    }
    // Plain json ignores key order, so this compares content alone.
    EXPECT_EQ(nlohmann::json::parse(text)["data"],
              collectors::report_to_json_value(testing::sample_report()));
    EXPECT_EQ(json::write(parsed), text);  // compact: nothing between the tokens
}

}  // namespace
}  // namespace tolvane::websocket
