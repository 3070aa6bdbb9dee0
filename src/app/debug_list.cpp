#include "app/debug_list.hpp"

#include "json/writer.hpp"

namespace tolvane::app {

std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const auto& text : texts) {
        if (out.size() > 1)
            out += ", ";
        json::append_string(out, text);
    }
    out += ']';
    return out;
}

}  // namespace tolvane::app
