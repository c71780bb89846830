// Changes of the process environment that last for one scope.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmor_testing {

// Sets (or, for no value, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Runs the scope in another working directory.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &directory);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace velmor_testing
