/*
 * Holds path strings in a mutex-guarded set and compares them as exact text, so another spelling
 * of a registered directory is not found, while all returns a copy that callers can loop over as
 * they remove entries.
 */
#include "render/commands/temp_dir_registry.h"

namespace vorlane::render::commands {

void TempDirRegistry::add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
}

bool TempDirRegistry::contains(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return paths_.count(path) != 0;
}

void TempDirRegistry::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
}

std::vector<std::string> TempDirRegistry::all() const {
    std::lock_guard lock(mutex_);
    return {paths_.begin(), paths_.end()};
}

TempDirRegistry& TempDirRegistry::instance() {
    static TempDirRegistry registry;
    return registry;
}

}  // namespace vorlane::render::commands
