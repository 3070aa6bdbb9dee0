/// The updater: asks the update endpoint for a newer build of this program, downloads it,
/// checks its minisign signature and puts it in place of the running program.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/semantic_version.hpp"
#include "host/updater/endpoint_url.hpp"
#include "host/updater/https_get.hpp"
#include "host/updater/minisign.hpp"

namespace tolvane::host::updater {

namespace asio = boost::asio;

/// The longest manifest and the largest archive accepted.
inline constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t MAX_ARCHIVE_BYTES = std::size_t{1} << 30;

/// How long each whole transfer may take, however steadily the server trickles.
struct TransferDeadlines {
    std::chrono::milliseconds manifest = std::chrono::minutes(2);
    std::chrono::milliseconds archive = std::chrono::minutes(30);
};

/// A newer build offered for this program's target.
struct Update {
    config::SemanticVersion version;
    config::SemanticVersion current_version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string target;
    std::string download_url;
    std::string signature;  ///< Base64 of the minisign signature file
};

using FinishCallback = std::function<void()>;

class Updater {
  public:
    /// First removes the files that interrupted downloads left beside the executable and no
    /// process holds. Then asks the endpoints in order until one answers with success or 204:
    /// nothing when it answers 204 or offers no newer version for the target; an error for no
    /// answer or another status than success from every endpoint, an unreadable manifest or one
    /// without the target. Must run on a Runtime worker.
    asio::awaitable<std::expected<std::optional<Update>, std::string>> check() const;

    /// Downloads the update's archive (`on_chunk` per received chunk, `on_finish` once it is
    /// all in) into a temporary file beside the executable, verifies its signature with the
    /// public key, checks that the signature's trusted comment names the update's version and
    /// target, unpacks the program inside to a second temporary file, and replaces the
    /// executable with it once it is one this machine can run. Both files are locked while they
    /// exist; memory use does not grow with the archive. On failure the executable is untouched
    /// and no temporary file is left. Must run on a Runtime worker.
    asio::awaitable<std::expected<void, std::string>> download_and_install(
        const Update& update, ChunkCallback on_chunk, FinishCallback on_finish) const;

  private:
    friend class UpdaterBuilder;
    Updater(std::vector<Url> endpoints, PublicKey key, std::string target,
            config::SemanticVersion current_version, std::filesystem::path executable,
            TransferDeadlines deadlines);

    std::expected<std::optional<Update>, std::string> check_blocking() const;
    std::expected<void, std::string> install_blocking(const Update& update,
                                                      const ChunkCallback& on_chunk,
                                                      const FinishCallback& on_finish) const;

    std::vector<Url> endpoints_;
    PublicKey key_;
    std::string target_;
    config::SemanticVersion current_version_;
    std::filesystem::path executable_;
    TransferDeadlines deadlines_;
};

class UpdaterBuilder {
  public:
    /// Starts from the application's updater settings and its running version.
    UpdaterBuilder(const config::UpdaterSettings& settings,
                   config::SemanticVersion current_version);

    UpdaterBuilder& pubkey(std::string base64_key_file);
    /// Replaces the endpoint list; refuses it, unchanged, when an endpoint is not https.
    std::expected<void, std::string> endpoints(std::vector<Url> urls);
    UpdaterBuilder& target(std::string name);
    /// The program file to replace; the running program when never set.
    UpdaterBuilder& executable(std::filesystem::path path);
    UpdaterBuilder& deadlines(TransferDeadlines deadlines);

    std::expected<Updater, std::string> build() const;

  private:
    std::vector<std::string> endpoints_;
    std::string pubkey_;
    std::string target_;
    config::SemanticVersion current_version_;
    std::optional<std::filesystem::path> executable_;
    TransferDeadlines deadlines_;
};

}  // namespace tolvane::host::updater
