/*
 * Runs the minisign, tar and sh command-line tools to give update tests real keys, signatures and
 * archives, and starts a Python server that offers a folder over HTTPS. The tool helpers share one
 * runner that turns a failed command into an exception, so a test never goes on with a half-made
 * file. A key object keeps its key pair and its latest signature in one temporary folder and hands
 * them out as base64 text.
 */
#include "host/updater/update_fixtures.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "collectors/command.hpp"
#include "support/fixtures.hpp"

namespace tolvane::testing {
void run_tool(const std::string& program, const std::vector<std::string>& args) {
    if (!collectors::run_command(program, args))
        throw std::runtime_error(program + " failed");
}

std::string to_base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes after the text. For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8
    // and the resize drops the NUL.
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

std::string MinisignKey::sign(const std::filesystem::path& file, std::string_view trusted_comment,
                              bool legacy) const {
    // Each call writes to this same path, so the signature is read back before returning.
    const auto signature = dir_.path() / "file.minisig";
    std::vector<std::string> args{"-S",
                                  "-s",
                                  (dir_.path() / "key.sec").string(),
                                  "-m",
                                  file.string(),
                                  "-x",
                                  signature.string()};
    if (!trusted_comment.empty()) {
        args.push_back("-t");
        args.emplace_back(trusted_comment);
    }
    if (legacy)
        args.push_back("-l");
    run_tool("minisign", args);
    return to_base64(read_file(signature));
}

std::string release_comment(std::string_view version, std::string_view target) {
    return "version:" + std::string(version) + " target:" + std::string(target);
}

void make_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& folder,
                 const std::vector<std::string>& entries,
                 const std::vector<std::string>& options) {
    // The f stands last in the cluster because the archive name must follow it. The options go
    // before the entries so that they are in force when tar reaches the names.
    std::vector<std::string> args{"-czPf", archive.string(), "-C", folder.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), entries.begin(), entries.end());
    run_tool("tar", args);
}

void make_two_member_tar_gz(const std::filesystem::path& archive,
                            const std::filesystem::path& folder,
                            const std::vector<std::string>& entries) {
    // The chained && makes a failing step the script's exit status. With a tar of 10240 bytes,
    // half is 5120: head takes bytes 1 to 5120, and tail, which counts from one, starts at 5121.
    constexpr std::string_view SCRIPT = R"sh(archive=$1 folder=$2; shift 2
tar -cPf "$archive.tar" -C "$folder" "$@" &&
half=$(( $(stat -c %s "$archive.tar") / 2 )) &&
head -c "$half" "$archive.tar" | gzip -n >"$archive" &&
tail -c +"$((half + 1))" "$archive.tar" | gzip -n >>"$archive" &&
rm "$archive.tar")sh";
    // The word after the script becomes $0, so the archive is $1 and the folder $2; after the
    // shift, "$@" holds just the entries.
    std::vector<std::string> args{"-c", std::string(SCRIPT), "sh", archive.string(),
                                  folder.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    run_tool("sh", args);
}

// Members are built in the order the class declares them: the certificates must exist before the
// variable and the server can name their files.
UpdateServer::UpdateServer(const std::filesystem::path& folder)
    : trust_("SSL_CERT_FILE", pki_.ca_file().string()),
      peer_(fixture_path("updater/update_server.py"),
            {pki_.cert_file().string(), pki_.key_file().string(), folder.string()}) {}

std::string UpdateServer::url(std::string_view path) const {
    return "https://localhost:" + std::to_string(peer_.port()) + "/" + std::string(path);
}

}  // namespace tolvane::testing
