#include "host/updater/update_fixtures.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "collectors/command.hpp"

namespace tolvane::testing {
namespace {

std::string fixture(const std::string& name) {
    const char* root = std::getenv("TOLVANE_FIXTURES");
    if (root == nullptr)
        throw std::runtime_error("TOLVANE_FIXTURES is not set");
    return (std::filesystem::path(root) / "updater" / name).string();
}

}  // namespace

void run_tool(const std::string& program, const std::vector<std::string>& args) {
    if (!collectors::run_command(program, args))
        throw std::runtime_error(program + " failed");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string to_base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

MinisignKey::MinisignKey() {
    run_tool("minisign", {"-G", "-W", "-p", (dir_.path() / "key.pub").string(), "-s",
                          (dir_.path() / "key.sec").string()});
}

std::string MinisignKey::pubkey_base64() const {
    return to_base64(read_file(dir_.path() / "key.pub"));
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy) const {
    const auto signature = dir_.path() / "file.minisig";
    std::vector<std::string> args{"-S",
                                  "-s",
                                  (dir_.path() / "key.sec").string(),
                                  "-m",
                                  file.string(),
                                  "-x",
                                  signature.string()};
    if (legacy)
        args.push_back("-l");
    run_tool("minisign", args);
    return to_base64(read_file(signature));
}

void make_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& folder,
                 const std::vector<std::string>& entries) {
    std::vector<std::string> args{"-czPf", archive.string(), "-C", folder.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    run_tool("tar", args);
}

UpdateServer::UpdateServer(const std::filesystem::path& folder)
    : trust_("SSL_CERT_FILE", pki_.ca_file().string()),
      peer_(fixture("update_server.py"),
            {pki_.cert_file().string(), pki_.key_file().string(), folder.string()}) {}

std::string UpdateServer::url(std::string_view path) const {
    return "https://localhost:" + std::to_string(peer_.port()) + "/" + std::string(path);
}

}  // namespace tolvane::testing
