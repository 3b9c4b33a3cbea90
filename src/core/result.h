#pragma once
// How the native side reports failure. A function that can fail and whose caller
// decides what to do about it returns a Result: its value, or the one text that
// says why not (the text the page, the agent or the log line shows, never a
// code). Code that cannot go on throws an Error instead. Where the two meet (a
// command body, an emit, a build step), capture() turns an escaped exception back
// into a failed Result, so each of those places needs no catch blocks of its own.
//
//     Result<TempDir> made = create_temp_dir();
//     if (!made.ok()) return CommandResult::failure("Failed to create temp directory: " + made.error());
//     use(made.value());
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorlane {

// The base of every exception the program throws itself. Its what() is written
// for a reader: where one escapes to the page or the agent, that text is what
// they see.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The failed side of a Result, for `return Failure{text};` in a function of any Result type.
struct Failure {
    std::string text;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    static Result success(T value = T()) { return Result(std::move(value)); }
    static Result failure(std::string text) { return Result(Failure{std::move(text)}); }

    bool ok() const { return state_.index() == 0; }

    // The value; on a failure this throws an Error with the failure's text, so a
    // caller that cannot go on without the value simply lets it escape.
    T& value() & { return checked(*this); }
    const T& value() const& { return checked(*this); }
    T&& value() && { return std::move(checked(*this)); }

    // The failure's text. Asking a successful result for one is a mistake in the caller.
    const std::string& error() const {
        if (ok()) throw std::logic_error("a successful result has no error text");
        return std::get<1>(state_).text;
    }

private:
    template <typename Self>
    static auto& checked(Self& self) {
        if (!self.ok()) throw Error(std::get<1>(self.state_).text);
        return std::get<0>(self.state_);
    }

    std::variant<T, Failure> state_;
};

// Success without a value, or the failure's text.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    static Result success() { return Result(); }
    static Result failure(std::string text) { return Result(Failure{std::move(text)}); }

    bool ok() const { return ok_; }
    // Throws an Error with the failure's text on a failure; nothing on success.
    void value() const {
        if (!ok_) throw Error(failure_.text);
    }
    const std::string& error() const {
        if (ok_) throw std::logic_error("a successful result has no error text");
        return failure_.text;
    }

private:
    Failure failure_;
    bool ok_ = true;
};

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

// The text of an exception that escaped a body: what() for a standard exception
// (an Error included), "unknown error" for anything else.
inline constexpr const char* kUnknownError = "unknown error";

// Runs `body` and returns what it returns as a Result (a body that returns a
// Result hands it back as it is; one that returns nothing gives Result<void>).
// An exception that escapes the body becomes a failure with the text above. The
// one place where the native side catches exceptions to report them.
template <typename Body>
auto capture(Body&& body) {
    using Returned = std::remove_cvref_t<std::invoke_result_t<Body&>>;
    using Out = std::conditional_t<is_result<Returned>::value, Returned, Result<Returned>>;
    try {
        if constexpr (std::is_void_v<Returned>) {
            body();
            return Out();
        } else {
            return Out(body());
        }
    } catch (const std::exception& error) {
        return Out(Failure{error.what()});
    } catch (...) {
        return Out(Failure{kUnknownError});
    }
}

}  // namespace vorlane
