/// What update tests build on: keys and signatures from the real minisign tool, archives from
/// the real tar, and a loopback HTTPS server trusted through SSL_CERT_FILE.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"
#include "websocket/test_peer.hpp"

namespace tolvane::testing {

/// Runs a tool found on PATH; throws when it fails.
void run_tool(const std::string& program, const std::vector<std::string>& args);

std::string to_base64(std::string_view bytes);

/// A key pair without password made by `minisign -G -W` in its own folder.
class MinisignKey {
  public:
    MinisignKey();
    /// Base64 of the two-line public-key file, as UPDATER_PUBKEY holds it.
    std::string pubkey_base64() const;
    /// Base64 of the signature file of `file`: prehashed (minisign's default) or legacy (-l),
    /// with `trusted_comment`, or minisign's own when that is empty.
    std::string sign(const std::filesystem::path& file, std::string_view trusted_comment = {},
                     bool legacy = false) const;

  private:
    TempDir dir_;
};

/// The trusted comment that names the release a signed archive holds.
std::string release_comment(std::string_view version, std::string_view target);

/// `tar -czf archive -C folder options... entries...`: entries are kept as tar stores them (-P
/// keeps absolute names and "..").
void make_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& folder,
                 const std::vector<std::string>& entries,
                 const std::vector<std::string>& options = {});

/// As make_tar_gz, but the tar stream is cut in the middle (inside the file's bytes, when the
/// file is most of the archive) and each half compressed on its own, giving a gzip file of two
/// members, as `cat a.gz b.gz` does.
void make_two_member_tar_gz(const std::filesystem::path& archive,
                            const std::filesystem::path& folder,
                            const std::vector<std::string>& entries);

/// A script that writes its process id into the file named by UPDATE_MARKER: the "new program".
inline constexpr std::string_view NEW_PROGRAM = "#!/bin/sh\necho \"$$\" > \"$UPDATE_MARKER\"\n";

/// tests/fixtures/updater/update_server.py serving `folder` on loopback, with SSL_CERT_FILE
/// naming its CA for the server's lifetime.
class UpdateServer {
  public:
    explicit UpdateServer(const std::filesystem::path& folder);
    /// "https://localhost:PORT/<path>".
    std::string url(std::string_view path) const;

  private:
    TestPki pki_;
    ScopedEnv trust_;
    PythonPeer peer_;
};

}  // namespace tolvane::testing
