// The update archive reader. Input: a first byte 0 hands the rest over as the gzip stream itself;
// any other first byte has the rest gzip-compressed first, so the fuzzer works on the tar layer.
#include <zlib.h>

#include <string>

#include "fuzz/fuzz_support.hpp"
#include "host/updater/tar_gz.hpp"

using namespace tolvane;

namespace {

std::string gzip(std::string_view bytes) {
    z_stream stream{};
    fuzz::require(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8,
                               Z_DEFAULT_STRATEGY) == Z_OK,
                  "zlib starts");
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    fuzz::require(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib compresses");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest = fuzz::as_text(data + 1, size - 1);
    if (data[0] == 0) {
        const auto program = host::updater::extract_program(rest);
        fuzz::require(!program || program->size() <= host::updater::MAX_UNPACKED_BYTES,
                      "a program is within the unpacked bound");
        return 0;
    }
    const auto program = host::updater::extract_program(gzip(rest));
    fuzz::require(!program || rest.contains(*program), "the program is bytes of the archive");
    return 0;
}
