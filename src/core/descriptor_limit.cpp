/*
 * Reads the process's RLIMIT_NOFILE and raises its soft value, with the system's error text as the
 * failure.
 */
#include "core/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace vorlane {

DescriptorLimit descriptor_limit() {
    rlimit limit{};
    // A failed query gives the struct's defaults, 0 and 0.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
    return {static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::uint64_t>(limit.rlim_max)};
}

Result<void> raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return Failure{std::strerror(errno)};
    if (limit.rlim_cur == limit.rlim_max) return {};
    // POSIX lets an unprivileged process go this far.
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return Failure{std::strerror(errno)};
    return {};
}

}  // namespace vorlane
