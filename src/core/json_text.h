#pragma once
// How an error text names a JSON value found where another was expected: the
// kind, and for a scalar its value (`integer `5``, `floating point `1.5``,
// `string "x"`, `boolean `true``, `null`, `sequence`, `map`). The bridge's fault
// descriptions and the command arguments' reasons both use this wording.
#include <nlohmann/json.hpp>

#include <string>

namespace vorlane {

std::string describe_json_value(const nlohmann::json& value);

}  // namespace vorlane
