/*
 * Writes a desktop entry and a default-applications list into a temporary directory, so that web,
 * mail and phone links lead to a recorder program. They take effect only where the variables from
 * environment() are set; opened() then reads the record file named there.
 */
#include "default_url_handler.hpp"

#include <fstream>

#include "support/files.hpp"
#include "support/fixtures.hpp"

namespace tolvane::testing {

DefaultUrlHandler::DefaultUrlHandler() {
    const auto applications = dir_.path() / "data" / "applications";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(dir_.path() / "config");
    const std::string recorder = fixture_path("host/opener/record-url").string();
    // The unnamed stream closes at the end of the statement, so the entry is complete on disk by
    // then. "%u" stands for the one URL being opened.
    std::ofstream(applications / "tolvane-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\n"
        << "Exec=" << recorder << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
           "x-scheme-handler/tel;\n";
    // The list refers to the entry by its file name, so the two names must stay the same.
    std::ofstream mimeapps(dir_.path() / "config" / "mimeapps.list");
    mimeapps << "[Default Applications]\n";
    for (const char* scheme : {"http", "https", "mailto", "tel"})
        mimeapps << "x-scheme-handler/" << scheme << "=tolvane-test-opener.desktop\n";
}

std::map<std::string, std::string> DefaultUrlHandler::environment() const {
    return {
        {"XDG_DATA_HOME", (dir_.path() / "data").string()},
        {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
        {"TOLVANE_OPENED_URLS", (dir_.path() / "opened").string()},
    };
}

std::vector<std::string> DefaultUrlHandler::opened() const {
    return read_lines(dir_.path() / "opened");
}

}  // namespace tolvane::testing
