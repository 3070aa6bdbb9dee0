/*
 * Builds a JSON object directly in the caller's string, without a tree in between. Construction
 * opens the object, a member call writes the key and hands back the same string for the value, and
 * end closes it. The caller must therefore append exactly one value after each member call and
 * call end itself, as no destructor does it. The field functions join key and value for common
 * types.
 */
#include "json/object_writer.hpp"

#include "json/writer.hpp"

namespace tolvane::json {

ObjectWriter::ObjectWriter(std::string& out) : out_(out) {
    out_ += '{';
}

std::string& ObjectWriter::member(std::string_view key) {
    if (has_members_) {
        out_ += ',';
    }
    // Keys are not remembered, so a key passed twice is written twice.
    has_members_ = true;
    append_string(out_, key);
    out_ += ':';
    return out_;
}

void ObjectWriter::end() {
    out_ += '}';
}

void write_string_field(ObjectWriter& object, std::string_view key, std::string_view value) {
    append_string(object.member(key), value);
}

void write_optional_string_field(ObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value) {
    // The key goes out before the value is looked at, so an absent value still leaves a member,
    // such as "a":null.
    auto& out = object.member(key);
    if (value) {
        append_string(out, *value);
    } else {
        append_null(out);
    }
}

void write_u64_field(ObjectWriter& object, std::string_view key, std::uint64_t value) {
    append_u64(object.member(key), value);
}

void write_f64_field(ObjectWriter& object, std::string_view key, double value) {
    append_f64(object.member(key), value);
}

void write_bool_field(ObjectWriter& object, std::string_view key, bool value) {
    append_bool(object.member(key), value);
}

void write_optional_bool_field(ObjectWriter& object, std::string_view key,
                               std::optional<bool> value) {
    auto& out = object.member(key);
    if (value) {
        append_bool(out, *value);
    } else {
        append_null(out);
    }
}

void write_string_list_field(ObjectWriter& object, std::string_view key,
                             const std::vector<std::string>& values) {
    append_array(object.member(key), values,
                 [](std::string& out, const std::string& value) { append_string(out, value); });
}

}  // namespace tolvane::json
