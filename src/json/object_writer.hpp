/// Writing a JSON object member by member in a chosen order, and the writers of common members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::json {

/// Writes one compact JSON object into `out`: "{" on construction, "}" on `end()`.
class ObjectWriter {
  public:
    explicit ObjectWriter(std::string& out);

    /// Writes the separator, the key and the colon; the caller appends the value to the result.
    std::string& member(std::string_view key);

    void end();

  private:
    std::string& out_;
    bool has_members_ = false;
};

void write_string_field(ObjectWriter& object, std::string_view key, std::string_view value);
/// An absent value is written as null.
void write_optional_string_field(ObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value);
void write_u64_field(ObjectWriter& object, std::string_view key, std::uint64_t value);
/// A value that is not finite is written as null.
void write_f64_field(ObjectWriter& object, std::string_view key, double value);
void write_bool_field(ObjectWriter& object, std::string_view key, bool value);
/// An absent value is written as null.
void write_optional_bool_field(ObjectWriter& object, std::string_view key,
                               std::optional<bool> value);
void write_string_list_field(ObjectWriter& object, std::string_view key,
                             const std::vector<std::string>& values);

}  // namespace tolvane::json
