/*
 * A single table pins the exact wording describe_json_value gives a JSON value: scalars show their
 * value after the kind, containers only the kind.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace vorlane;

TEST(JsonText, DescribesAValueByKindAndScalarValue) {
    // Numbers keep what tells them apart: 1.0 keeps its fraction, -0.0 its sign, and
    // 18446744073709551615 must not wrap to a negative.
    const std::vector<std::pair<json, std::string>> cases = {
        {nullptr, "null"},
        {true, "boolean `true`"},
        {false, "boolean `false`"},
        {5, "integer `5`"},
        {-1, "integer `-1`"},
        {18446744073709551615u, "integer `18446744073709551615`"},
        {1.5, "floating point `1.5`"},
        {1.0, "floating point `1.0`"},
        {-0.0, "floating point `-0.0`"},
        {1e300, "floating point `1e300`"},
        {1e-7, "floating point `1e-7`"},
        {"x", "string \"x\""},
        {"a\"b\\c\n\t\x01", R"(string "a\"b\\c\n\t\u{1}")"},
        {json::array({1}), "sequence"},
        {json::object(), "map"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(describe_json_value(value), text) << value.dump();
}
