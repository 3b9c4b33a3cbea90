#pragma once
// The process's limit on open file descriptors. The usual soft limit (1024) is
// low for a program that keeps bridge connections, frame files and FFmpeg's pipes
// open at once, while the hard limit allows far more; start-up raises the one to
// the other so that a crowd of local connections cannot starve exports of
// descriptors.
#include "core/result.h"

#include <cstdint>

namespace vorlane {

struct DescriptorLimit {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
};

DescriptorLimit descriptor_limit();

// Raises the soft limit to the hard one; on failure the system's error text.
Result<void> raise_descriptor_limit();

}  // namespace vorlane
