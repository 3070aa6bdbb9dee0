/*
 * Chooses the content type for a response from two sources: signatures in the leading bytes decide
 * first, then the path's extension. When neither matches, the answer is HTML.
 */
#include <array>
#include <utility>

#include "assets/resolve_asset.hpp"

namespace tolvane::assets {
namespace {

struct Signature {
    // A magic with a zero byte in it needs an explicit length, because a view made from a plain
    // literal ends at the first zero.
    std::string_view magic;
    std::string_view type;
};

// Formats a browser must not take for text; an SVG is text and never sniffed.
constexpr std::array BINARY_SIGNATURES{
    Signature{"\x89PNG\r\n\x1A\n", "image/png"},
    Signature{"\xFF\xD8\xFF", "image/jpeg"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    Signature{"%PDF-", "application/pdf"},
    Signature{"PK\x03\x04", "application/zip"},
    Signature{"\x1F\x8B", "application/gzip"},
    Signature{"wOFF", "font/woff"},
    Signature{"wOF2", "font/woff2"},
    Signature{std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
    Signature{"OTTO", "font/otf"},
    Signature{"ID3", "audio/mpeg"},
    Signature{"OggS", "audio/ogg"},
    Signature{"fLaC", "audio/flac"},
    Signature{std::string_view("\x00"
                               "asm",
                               4),
              "application/wasm"},
};

std::string_view sniff_binary(std::string_view bytes) {
    for (const auto& signature : BINARY_SIGNATURES) {
        if (bytes.starts_with(signature.magic))
            return signature.type;
    }
    // RIFF is a container shared with other formats, so the name at offset 8, after the four size
    // bytes, decides. The length test comes first because substr throws when its start lies past
    // the end.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    return {};
}

// Matched exactly and in lower case: "page.HTML" finds no row here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> EXTENSION_TYPES{{
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"bin", "application/octet-stream"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path, std::string_view bytes) {
    if (!path.ends_with(".svg")) {
        if (const auto sniffed = sniff_binary(bytes); !sniffed.empty())
            return sniffed;
    }
    // The last dot of the whole path counts, so "v1.2/about" yields the extension "2/about", which
    // matches nothing and ends as HTML.
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        const auto extension = path.substr(dot + 1);
        for (const auto& [known, type] : EXTENSION_TYPES) {
            if (extension == known)
                return type;
        }
    }
    return "text/html";
}

}  // namespace tolvane::assets
