#pragma once
// Shared helpers of the export engine's tests: temp folders, environment
// variables, stand-in FFmpeg scripts, a recording event emitter, dispatching one
// command, a decimal-comma locale.
#include "app/commands.h"
#include "core/app_handle.h"
#include "core/dispatch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <locale>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace export_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temp directory, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "vorlane-export-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An executable shell script standing in for FFmpeg.
inline std::string write_script(const TempFolder& folder, const std::string& name, const std::string& body) {
    std::string path = folder / name;
    write_text(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until `condition` holds or about `seconds` have passed.
template <typename F>
bool eventually(F condition, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

struct Event {
    std::string name;
    nlohmann::ordered_json payload;
};

class RecordingApp : public vorlane::AppHandle {
public:
    vorlane::Result<void> emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({event, payload});
        if (failing_) return vorlane::Failure{"the page is gone"};
        return {};
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Event> named(const std::string& name) const {
        std::vector<Event> out;
        for (auto& e : events()) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    void fail_emissions() { failing_ = true; }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::atomic<bool> failing_{false};
};

struct Answer {
    bool ok = false;
    nlohmann::ordered_json value;
    std::string error;
};

// The keys of a record in the order they reach the page.
inline std::vector<std::string> keys_of(const nlohmann::ordered_json& record) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    return keys;
}

// Dispatches one command; the future holds its single answer.
inline std::future<Answer> start_call(const vorlane::CommandTable& table, const std::string& name, nlohmann::json arguments,
                                      vorlane::ManagedState& state) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    vorlane::ReplyChannel reply([promise](const nlohmann::ordered_json& v) { promise->set_value({true, v, {}}); },
                                [promise](const std::string& e) { promise->set_value({false, nullptr, e}); });
    if (!table.dispatch(name, std::move(arguments), reply, state)) {
        promise->set_value({false, nullptr, vorlane::command_not_found(name)});
    }
    return future;
}

inline Answer call(const vorlane::CommandTable& table, const std::string& name, nlohmann::json arguments,
                   vorlane::ManagedState& state) {
    return start_call(table, name, std::move(arguments), state).get();
}

// Puts the process under a German locale (decimal comma) for the test's scope,
// built once with localedef into a private folder. Skips when no locale can be built.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        static const std::string folder = build();
        if (folder.empty()) return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        if (!std::setlocale(LC_ALL, kName)) return;
        try {
            std::locale::global(std::locale(kName));
        } catch (...) {
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.5);
        active_ = std::string(text) == "1,50";
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    bool active() const { return active_; }

private:
    // The numeric rules are what matter here; the single-byte character set builds
    // three times faster than UTF-8, and CTest starts one process per test.
    static constexpr const char* kName = "de_DE.ISO-8859-1";
    static std::string& folder_path() {
        static std::string path;
        return path;
    }
    static std::string build() {
        std::string folder = (fs::temp_directory_path() / ("vorlane-locale-" + std::to_string(::getpid()))).string();
        fs::create_directories(folder);
        folder_path() = folder;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder_path(), ec);
        });
        std::string command = "localedef -i de_DE -f ISO-8859-1 '" + folder + "/" + kName + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !fs::exists(folder + "/" + kName + "/LC_NUMERIC")) return "";
        return folder;
    }
    bool active_ = false;
};

}  // namespace export_test
