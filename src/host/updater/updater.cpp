/*
 * Finds a newer build at the configured endpoints and puts it in place of the program file. The
 * builder collects settings and validates them together in build(), so an Updater starts with
 * parsed https endpoints and a parsed key. Both public coroutines hand their blocking half to the
 * runtime and wait for it. The Update that check() returns is what download_and_install() takes:
 * the archive goes to one temporary file, is checked against its signature, and is unpacked into a
 * second file that replaces the executable. That order has to stay, since unpacking relies on a
 * verified archive and replacing relies on a program found runnable.
 */
#include "host/updater/updater.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "host/updater/leftover_files.hpp"
#include "host/updater/manifest.hpp"
#include "host/updater/release_comment.hpp"
#include "host/updater/replace_executable.hpp"
#include "host/updater/runnable_program.hpp"
#include "host/updater/tar_gz.hpp"
#include "host/updater/temporary_file.hpp"
#include "log/log.hpp"
#include "platform/read_some.hpp"
#include "runtime/runtime.hpp"

namespace tolvane::host::updater {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_host::updater";
constexpr long NO_CONTENT = 204;
// What the temporary files beside the program hold: the archive, and the program unpacked.
constexpr std::string_view DOWNLOAD = "download";
constexpr std::string_view UNPACKED = "update";

// Status 204 passes this test too, so check_blocking compares with NO_CONTENT first; otherwise an
// empty answer would be parsed as a manifest.
bool is_success(long status) {
    return status >= 200 && status < 300;
}

// Applied in endpoints() and again in build(), because the endpoints copied from the settings do
// not pass through endpoints().
std::expected<void, std::string> require_https(const Url& url) {
    if (url.scheme != "https")
        return std::unexpected(fmt::format("the endpoint {} is not https", url.text));
    return {};
}

/// Reads `file` from its start, a piece per call.
ArchiveSource read_from_start(const TemporaryFile& file) {
    // Writing left the descriptor's position at the end of the file, so the closure keeps an
    // offset of its own: after pieces of 4096 and 100 bytes the next read starts at 4196. `file`
    // is held by reference and must outlive the returned source.
    return [&file, offset = off_t{0}](
               std::span<char> buffer) mutable -> std::expected<std::size_t, std::string> {
        const auto length =
            platform::read_some(file.descriptor(), buffer.data(), buffer.size(), &offset);
        if (!length)
            return std::unexpected(
                fmt::format("cannot read {}: {}", file.path().string(), std::strerror(errno)));
        offset += static_cast<off_t>(*length);
        return *length;
    };
}

}  // namespace

// Nothing is checked here. The target starts empty, which build() refuses, so target() has to be
// called before it.
UpdaterBuilder::UpdaterBuilder(const config::UpdaterSettings& settings,
                               config::SemanticVersion current_version)
    : endpoints_(settings.endpoints),
      pubkey_(settings.pubkey),
      current_version_(std::move(current_version)) {}

UpdaterBuilder& UpdaterBuilder::pubkey(std::string base64_key_file) {
    pubkey_ = std::move(base64_key_file);
    return *this;
}

// The texts are gathered in a local list that is moved in only after the last URL has passed, so a
// bad third URL leaves the earlier endpoints as they were. An empty list is accepted here and
// refused by build().
std::expected<void, std::string> UpdaterBuilder::endpoints(std::vector<Url> urls) {
    std::vector<std::string> texts;
    for (const auto& url : urls) {
        if (auto https = require_https(url); !https)
            return https;
        texts.push_back(url.text);
    }
    endpoints_ = std::move(texts);
    return {};
}

UpdaterBuilder& UpdaterBuilder::target(std::string name) {
    target_ = std::move(name);
    return *this;
}

UpdaterBuilder& UpdaterBuilder::executable(std::filesystem::path path) {
    executable_ = std::move(path);
    return *this;
}

UpdaterBuilder& UpdaterBuilder::deadlines(TransferDeadlines deadlines) {
    deadlines_ = deadlines;
    return *this;
}

// Stops at the first setting that is unusable. The builder's own members are only copied, so it
// can be changed and built from again.
std::expected<Updater, std::string> UpdaterBuilder::build() const {
    if (endpoints_.empty())
        return std::unexpected("no update endpoint is set");
    std::vector<Url> urls;
    for (const auto& text : endpoints_) {
        auto url = Url::parse(text);
        if (!url)
            return std::unexpected(fmt::format("invalid endpoint {}: {}", text, url.error()));
        if (auto https = require_https(*url); !https)
            return std::unexpected(https.error());
        urls.push_back(std::move(*url));
    }
    auto key = PublicKey::parse(pubkey_);
    if (!key)
        return std::unexpected(key.error());
    if (target_.empty())
        return std::unexpected("no update target is set");
    // The running program is looked up only when no path was set, so a failing lookup cannot stop
    // a build with an explicit path.
    auto executable = executable_ ? std::expected<std::filesystem::path, std::string>(*executable_)
                                  : running_executable();
    if (!executable)
        return std::unexpected(executable.error());
    return Updater(std::move(urls), *key, target_, current_version_, std::move(*executable),
                   deadlines_);
}

Updater::Updater(std::vector<Url> endpoints, PublicKey key, std::string target,
                 config::SemanticVersion current_version, std::filesystem::path executable,
                 TransferDeadlines deadlines)
    : endpoints_(std::move(endpoints)),
      key_(key),
      target_(std::move(target)),
      current_version_(std::move(current_version)),
      executable_(std::move(executable)),
      deadlines_(deadlines) {}

asio::awaitable<std::expected<std::optional<Update>, std::string>> Updater::check() const {
    auto* runtime = runtime::Runtime::current();
    if (runtime == nullptr)
        co_return std::unexpected("the updater runs only on the host's run time");
    // The job holds a bare `this`, so the Updater has to stay alive until the awaitable has
    // finished.
    auto job = [this] { return check_blocking(); };
    co_return co_await runtime->spawn_blocking(std::move(job));
}

// A failed request or a status other than success moves on to the next endpoint. The first
// successful answer settles the matter: if its manifest cannot be parsed or lacks the target, the
// check ends with an error even when more endpoints are left.
std::expected<std::optional<Update>, std::string> Updater::check_blocking() const {
    remove_leftovers(executable_, {DOWNLOAD, UNPACKED});
    // Each failing endpoint overwrites this, so the caller learns only of the last failure.
    // build() refuses an empty endpoint list, so the loop cannot run out without having set it.
    std::string last_error;
    for (const auto& endpoint : endpoints_) {
        log::debug(LOG_TARGET, "checking {}", endpoint.text);
        const auto response = https_get_text(
            endpoint.text, {.max_body = MAX_MANIFEST_BYTES, .deadline = deadlines_.manifest});
        if (!response) {
            last_error = response.error();
            continue;
        }
        if (response->status == NO_CONTENT)
            return std::nullopt;
        if (!is_success(response->status)) {
            last_error = fmt::format("the update endpoint {} answered with status {}",
                                     endpoint.text, response->status);
            continue;
        }
        auto manifest = Manifest::parse(response->body);
        if (!manifest)
            return std::unexpected(manifest.error());
        // Looked up before the versions are compared, so a manifest without this target is an
        // error even when its version is not newer.
        const auto build = manifest->platforms.find(target_);
        if (build == manifest->platforms.end())
            return std::unexpected(
                fmt::format("the manifest offers no build for the target {}", target_));
        // An equal version counts as nothing new: with 1.4.0 running, offers of 1.4.0 and 1.3.9
        // end here, and 1.4.1 goes on.
        if (manifest->version <= current_version_) {
            log::debug(LOG_TARGET, "offered {} is not newer than {}", manifest->version.to_string(),
                       current_version_.to_string());
            return std::nullopt;
        }
        // `build` points into the manifest's platforms, which are not moved from, so it is still
        // valid after the moves of the other fields.
        return Update{
            .version = std::move(manifest->version),
            .current_version = current_version_,
            .notes = std::move(manifest->notes),
            .pub_date = std::move(manifest->pub_date),
            .target = target_,
            .download_url = build->second.url,
            .signature = build->second.signature,
        };
    }
    return std::unexpected(last_error);
}

asio::awaitable<std::expected<void, std::string>> Updater::download_and_install(
    const Update& update, ChunkCallback on_chunk, FinishCallback on_finish) const {
    auto* runtime = runtime::Runtime::current();
    if (runtime == nullptr)
        co_return std::unexpected("the updater runs only on the host's run time");
    // `update` belongs to the caller and must live until the awaitable finishes; the callbacks are
    // parameters kept in the coroutine's frame, which waits for the job. They are called from
    // within the blocking job, not from the awaiting coroutine.
    auto job = [this, &update, &on_chunk, &on_finish] {
        return install_blocking(update, on_chunk, on_finish);
    };
    co_return co_await runtime->spawn_blocking(std::move(job));
}

std::expected<void, std::string> Updater::install_blocking(const Update& update,
                                                           const ChunkCallback& on_chunk,
                                                           const FinishCallback& on_finish) const {
    // Read first, so that a malformed signature ends the run before a file is made or a byte is
    // fetched.
    auto signature = FileSignature::read(key_, update.signature);
    if (!signature)
        return std::unexpected(signature.error());
    // A signed build offered as another version or target is refused before it is fetched.
    if (auto named =
            check_release_comment(signature->trusted_comment(), update.version, update.target);
        !named) {
        return named;
    }
    // The archive goes to disk as it arrives, so an endpoint cannot fill memory before the
    // signature is checked; the file goes away with `download` on every path out of here.
    auto download = TemporaryFile::create_beside(executable_, DOWNLOAD);
    if (!download)
        return std::unexpected(download.error());

    log::debug(LOG_TARGET, "downloading {}", update.download_url);
    const BodySink store = [&](std::string_view piece) -> std::expected<void, std::string> {
        // A prehashed signature takes in each piece as it arrives. The other kind needs the whole
        // archive at once and waits for verify_whole below.
        if (signature->prehashed()) {
            if (auto hashed = signature->add(piece); !hashed)
                return hashed;
        }
        return download->write(piece);
    };
    const auto status =
        https_get(update.download_url,
                  {.max_body = MAX_ARCHIVE_BYTES, .deadline = deadlines_.archive}, store, on_chunk);
    if (!status)
        return std::unexpected(status.error());
    // The status is judged after the transfer; whatever an unsuccessful answer left in the file
    // goes away with `download`.
    if (!is_success(*status))
        return std::unexpected(fmt::format("the download from {} answered with status {}",
                                           update.download_url, *status));
    // Marks the end of the transfer only: verifying, unpacking and replacing may still fail after
    // it. Calling an empty std::function would throw, hence the test.
    if (on_finish)
        on_finish();

    if (signature->prehashed()) {
        if (auto verified = signature->verify_added(); !verified)
            return verified;
    } else {
        const auto archive = MappedFile::map(*download);
        if (!archive)
            return std::unexpected(archive.error());
        if (auto verified = signature->verify_whole(archive->bytes()); !verified)
            return verified;
    }

    // Unpacked straight to disk, so neither a large program nor a bomb fills memory.
    auto program = TemporaryFile::create_beside(executable_, UNPACKED);
    if (!program)
        return std::unexpected(program.error());
    // Extraction can fail after pieces were written. The half-filled file is then removed by the
    // destructor of `program` and never reaches the executable.
    const ProgramSink unpack = [&](std::string_view piece) { return program->write(piece); };
    if (auto extracted = extract_program(read_from_start(*download), unpack); !extracted)
        return std::unexpected(extracted.error().message);
    {
        // The enclosing block unmaps the file before it is handed on for the replacement.
        const auto unpacked = MappedFile::map(*program);
        if (!unpacked)
            return std::unexpected(unpacked.error());
        if (auto runnable = check_runnable(unpacked->bytes()); !runnable)
            return runnable;
    }
    // `program` is given away here and must not be used afterwards, while `download` is removed
    // when this function returns.
    if (auto replaced = replace_executable(executable_, std::move(*program)); !replaced)
        return replaced;
    log::info(LOG_TARGET, "installed version {} at {}", update.version.to_string(),
              executable_.string());
    return {};
}

}  // namespace tolvane::host::updater
