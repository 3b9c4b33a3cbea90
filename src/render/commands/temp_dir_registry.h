#pragma once
// The scratch directories that "create_temp_dir" made in this process and
// "cleanup_temp_dir" has not removed yet. "write_frame" writes only directly
// inside one of them and "cleanup_temp_dir" removes only these, so the page can
// neither write nor delete anywhere else.
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vorlane::render::commands {

class TempDirRegistry {
public:
    void add(const std::string& path);
    bool contains(const std::string& path) const;
    void remove(const std::string& path);
    // Every registered directory, in no particular order.
    std::vector<std::string> all() const;

    // The process's one registry.
    static TempDirRegistry& instance();

private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace vorlane::render::commands
