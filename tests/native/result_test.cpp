#include "core/dispatch.h"
#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

using namespace vorlane;

static_assert(std::is_base_of_v<Error, ArgumentError>);
static_assert(std::is_base_of_v<std::runtime_error, Error>);

TEST(Result, AValueAndAFailureOfTheSameTypeStayApart) {
    // With text on both sides a variant would need care; a Result cannot mix them up.
    const Result<std::string> value = std::string("forbidden path: x");
    const Result<std::string> failure = Failure{"forbidden path: x"};
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), "forbidden path: x");
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error(), "forbidden path: x");
    EXPECT_FALSE(Result<std::string>::failure("").ok());  // an empty text still fails

    // A failure's value escapes as an Error carrying the text; a success has no error text.
    try {
        (void)failure.value();
        ADD_FAILURE() << "no exception";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "forbidden path: x");
    }
    EXPECT_THROW((void)value.error(), std::logic_error);

    const Result<void> done;
    EXPECT_TRUE(done.ok());
    EXPECT_NO_THROW(done.value());
    const Result<void> refused = Result<void>::failure("Permission denied (os error 13)");
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
    EXPECT_THROW(refused.value(), Error);

    // Move-only values come out whole.
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
}

TEST(Capture, EscapedExceptionsBecomeTheirText) {
    struct Case {
        const char* what;
        std::function<int()> body;
        std::string error;  // empty: the body's value
    };
    const std::vector<Case> cases = {
        {"a value", [] { return 3; }, ""},
        {"a standard exception", []() -> int { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"an argument error",
         []() -> int {
             args::fail("write_frame", "path", "command write_frame missing required key path");
         },
         "invalid args `path` for command `write_frame`: command write_frame missing required key path"},
        {"anything else", []() -> int { throw 42; }, "unknown error"},
    };
    for (const auto& c : cases) {
        const Result<int> captured = capture(c.body);
        if (c.error.empty()) {
            ASSERT_TRUE(captured.ok()) << c.what;
            EXPECT_EQ(captured.value(), 3);
        } else {
            ASSERT_FALSE(captured.ok()) << c.what;
            EXPECT_EQ(captured.error(), c.error) << c.what;
        }
    }

    // A body that answers a Result is handed back as it is, failure text included.
    const Result<int> passed = capture([] { return Result<int>::failure("Unsupported codec: av1"); });
    EXPECT_EQ(passed.error(), "Unsupported codec: av1");
    // A body without a value gives Result<void>.
    int runs = 0;
    const Result<void> ran = capture([&] { ++runs; });
    EXPECT_TRUE(ran.ok());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(capture([] { throw Error("no window"); }).error(), "no window");
}
