/*
 * Checks the JSON object writer and its field helpers by the exact text they leave in a string.
 * object_text supplies a fresh string and the closing call, so a test gives only the members to
 * write. The expected texts are whole objects, which means a stray comma, space or brace fails a
 * case just as a wrong value does.
 */
#include "json/object_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace tolvane::json {
namespace {

std::string object_text(const std::function<void(ObjectWriter&)>& write_members) {
    std::string out;
    ObjectWriter object(out);
    write_members(object);
    // end() completes the object, so it has to come after the last member; with no members the
    // text is still "{}".
    object.end();
    return out;
}

TEST(ObjectWriter, EmptyObject) {
    EXPECT_EQ(object_text([](ObjectWriter&) {}), "{}");
}

TEST(ObjectWriter, MembersInCallOrderWithNestedObjects) {
    const auto text = object_text([](ObjectWriter& object) {
        write_string_field(object, "z", "last\n");
        // The nested writer continues where member() left the key, so inner has to be ended before
        // the outer object gets "b". The key's quote must be escaped like one in a value, and "z"
        // before "a" shows that members are not sorted.
        ObjectWriter inner(object.member("a\"key"));
        write_u64_field(inner, "n", 1);
        inner.end();
        write_bool_field(object, "b", false);
    });
    EXPECT_EQ(text, R"({"z":"last\n","a\"key":{"n":1},"b":false})");
}

// std::function lets helpers with different value types share one table, each wrapped in a lambda.
struct FieldCase {
    const char* name;
    std::function<void(ObjectWriter&)> write;
    const char* text;
};

TEST(FieldWriters, WriteKeyAndValue) {
    // An absent optional still writes its key, with null, so readers find the member either way.
    // Infinity also becomes null because JSON has no form for it, and 5.0 keeps its ".0" so that
    // it still reads as a floating-point number.
    const FieldCase cases[] = {
        {"string", [](ObjectWriter& o) { write_string_field(o, "k", "é\\"); }, "{\"k\":\"é\\\\\"}"},
        {"optional string present",
         [](ObjectWriter& o) { write_optional_string_field(o, "k", "v"); }, R"({"k":"v"})"},
        {"optional string absent",
         [](ObjectWriter& o) { write_optional_string_field(o, "k", std::nullopt); },
         R"({"k":null})"},
        {"u64", [](ObjectWriter& o) { write_u64_field(o, "k", 42); }, R"({"k":42})"},
        {"f64 whole", [](ObjectWriter& o) { write_f64_field(o, "k", 5.0); }, R"({"k":5.0})"},
        {"f64 not finite",
         [](ObjectWriter& o) { write_f64_field(o, "k", std::numeric_limits<double>::infinity()); },
         R"({"k":null})"},
        {"bool", [](ObjectWriter& o) { write_bool_field(o, "k", true); }, R"({"k":true})"},
        {"optional bool false", [](ObjectWriter& o) { write_optional_bool_field(o, "k", false); },
         R"({"k":false})"},
        {"optional bool absent",
         [](ObjectWriter& o) { write_optional_bool_field(o, "k", std::nullopt); }, R"({"k":null})"},
        {"string list",
         [](ObjectWriter& o) {
             // Each element is escaped on its own: the second holds three characters, two of them
             // quotes, and comes out with a backslash before each quote.
             write_string_list_field(o, "k", {"a", "\"b\""});
         },
         R"({"k":["a","\"b\""]})"},
        {"empty string list", [](ObjectWriter& o) { write_string_list_field(o, "k", {}); },
         R"({"k":[]})"},
    };
    for (const auto& field : cases) {
        EXPECT_EQ(object_text(field.write), field.text) << field.name;
    }
}

}  // namespace
}  // namespace tolvane::json
