/*
 * Changes an environment variable or the working directory for the life of an object and restores
 * in the destructor what the constructor found. Objects on the same variable must end in reverse
 * order, as nested scopes do.
 */
#include "velmor_testing/scoped_env.h"

#include <cstdlib>

namespace velmor_testing {

ScopedEnv::ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    // Copied before the change, as setenv may invalidate the pointer from getenv.
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const std::string &directory) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

}  // namespace velmor_testing
