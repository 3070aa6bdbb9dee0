/// Test helpers that change the process environment or the file system and undo it after.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::testing {

/// Sets (or with nullopt unsets) an environment variable, restoring its old state after.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

/// Puts `dir` first on PATH for its lifetime.
class ScopedPathPrefix {
  public:
    explicit ScopedPathPrefix(const std::string& dir);

  private:
    ScopedEnv path_;
};

/// A fresh directory (mkdtemp under TMPDIR or /tmp), removed with its contents on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tolvane::testing
