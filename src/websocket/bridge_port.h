#pragma once
#include <cstdint>

namespace vorlane {

// The agent bridge listens on 127.0.0.1 at this port only; it is not configurable.
inline constexpr std::uint16_t BRIDGE_PORT = 9847;

}  // namespace vorlane
