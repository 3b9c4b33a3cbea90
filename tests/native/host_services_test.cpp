// The host-service router (grants first, then the service) and the file service
// with its scope, on real files in a temporary folder.
#include "core/fs_service.h"
#include "core/host_services.h"
#include "core/opener_service.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using nlohmann::json;
using namespace vorlane;
namespace fs = std::filesystem;

namespace {

// On failure `value` is null and `error` holds the text; on success `error` stays empty, so
// comparing it with an empty string is also a check for success.
struct Answer {
    bool ok = false;
    json value;
    std::string error;
};

// Turns the callback reply into a plain return value. Both callbacks share one promise, which
// takes a single answer: a second one would throw. There is no timeout, and `reply` lives until
// the function returns, so a command that is never answered blocks the test here.
Answer call(const ServiceRegistry& registry, Invocation invocation) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    ReplyChannel reply([promise](const json& v) { promise->set_value({true, v, {}}); },
                       [promise](const std::string& e) { promise->set_value({false, nullptr, e}); });
    registry.handle(invocation, reply);
    return future.get();
}

// The window is left at the default of `Invocation`. The file and opener tests rely on that
// default being granted their commands; the grants test sets the window itself.
Invocation json_call(const std::string& command, json args) {
    Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    return invocation;
}

// A raw-body write as the page's text-file store sends it.
Invocation raw_write(const std::string& encoded_path, const std::string& bytes) {
    // The contents travel as the body and the path in a header that gets percent-decoded. Callers
    // may pass a path without `%` as it is, since decoding leaves such text unchanged.
    Invocation invocation;
    invocation.command = "plugin:fs|write_text_file";
    invocation.body = bytes;
    invocation.headers["path"] = encoded_path;
    return invocation;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty contents
// also proves that the file exists.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below a folder, with the contents of its files, as "name=contents".
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // The file-type test follows links, so a link to a file is listed with its target's
        // contents; the iterator itself does not descend into linked folders.
        entries.push_back(entry.is_regular_file() ? name + "=" + slurp(entry.path()) : name);
    }
    // Directory iteration has no defined order, so the list is sorted before tests compare it with
    // a fixed one.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Gives each test a private root with a `home` and a `tmp` folder handed to the file service as
// base folders, and an `outside` folder beside them that is not. Requests go through the registry,
// so a test exercises the grants, the scope and the service together.
class HostServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time apart. The
        // removal that follows clears what an aborted run with the same id may have left.
        root_ = fs::temp_directory_path() / ("vorlane-host-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        home_ = root_ / "home";
        outside_ = root_ / "outside";
        fs::create_directories(home_);
        fs::create_directories(outside_);
        config::BaseFolders folders;
        // `outside_` is a sibling of home under the same root, which lets the tests reach it with
        // `..` or a link while it stays out of the scope.
        folders.home = home_;
        folders.temp = root_ / "tmp";
        fs::create_directories(folders.temp);
        registry_.add(make_fs_service(folders));
        // The launcher only records the address and reports success, so no program starts. It
        // captures `this`, so the registry must not be used after the fixture is gone; both live
        // in the same object.
        registry_.add(make_opener_service([this](const std::string& url) {
            launched_.push_back(url);
            return Result<void>();
        }));
        // Implements `close` alone. The grants test needs that: `minimize` is granted too, and
        // without a command here it shows the "not found" answer.
        HostService window;
        window.name = "window";
        window.commands["close"] = [](const Invocation&, ReplyChannel reply) {
            reply.answer(CommandResult::success("closed"));
        };
        registry_.add(window);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_, home_, outside_;
    ServiceRegistry registry_;
    std::vector<std::string> launched_;
};

}  // namespace

// The wording of the error tells which stage answered. `plugin:nothing|here` has no service at
// all, yet it gets the ACL message and not "not found", so the grant is looked up first. `close`
// passes for `main` and is refused for `other`, so grants depend on the window as well as the
// command.
TEST_F(HostServices, GrantsDecideBeforeAnyServiceRuns) {
    struct Case {
        std::string command;
        std::string window;
        std::string error;  // empty: answered by the service
    };
    const std::vector<Case> cases = {
        {"plugin:window|close", "main", ""},
        {"plugin:window|set_title", "main", "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|close", "other", "Command plugin:window|close not allowed by ACL"},
        {"plugin:clipboard-manager|clear", "main", "Command plugin:clipboard-manager|clear not allowed by ACL"},
        {"plugin:nothing|here", "main", "Command plugin:nothing|here not allowed by ACL"},
        // Granted, but no registered service implements it.
        {"plugin:window|minimize", "main", "Command plugin:window|minimize not found"},
        {"plugin:tray|new", "main", "Command plugin:tray|new not found"},
    };
    for (const auto& c : cases) {
        Invocation invocation = json_call(c.command, json::object());
        invocation.window = c.window;
        const Answer answer = call(registry_, invocation);
        if (c.error.empty()) {
            EXPECT_TRUE(answer.ok) << c.command << ": " << answer.error;
        } else {
            EXPECT_FALSE(answer.ok) << c.command;
            EXPECT_EQ(answer.error, c.error);
        }
    }
}

TEST_F(HostServices, ReadsAndWritesTextFilesInsideTheScope) {
    // The blank in the name has to survive the trip through the header and its decoding.
    const fs::path file = home_ / "Demo Project.vln";
    // The page sends the path URI-component encoded in the `path` header.
    const Answer written = call(registry_, raw_write("%2F" + (file.relative_path().string()), "{\"version\":0}"));
    // relative_path() drops the leading slash and the encoded `%2F` puts it back, so the service
    // sees the absolute path only if it decodes the header.
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.value, nullptr);
    EXPECT_EQ(slurp(file), "{\"version\":0}");

    const Answer read = call(registry_, json_call("plugin:fs|read_text_file", {{"path", file.string()}}));
    ASSERT_TRUE(read.ok) << read.error;
    // A read answers with an array of byte values, not a string: 123 is `{`, 34 is the quote, 48
    // is the digit 0 and 125 is `}`, 13 numbers for the 13 bytes written.
    EXPECT_EQ(read.value, json::parse("[123,34,118,101,114,115,105,111,110,34,58,48,125]"));

    // Bytes that are not UTF-8 come back unchanged.
    std::ofstream(home_ / "raw.bin", std::ios::binary) << std::string("\xff\x00\xfe", 3);
    // The explicit length of 3 used for this file keeps its zero byte; built from a plain C
    // string, the contents would end after the first byte.
    const Answer raw = call(registry_, json_call("plugin:fs|read_text_file", {{"path", (home_ / "raw.bin").string()}}));
    EXPECT_EQ(raw.value, json::parse("[255,0,254]"));

    const Answer missing = call(registry_, json_call("plugin:fs|read_text_file", {{"path", (home_ / "nope.vln").string()}}));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
}

TEST_F(HostServices, RefusesPathsOutsideTheScope) {
    fs::create_symlink(outside_, home_ / "escape");
    std::ofstream(outside_ / "secret.txt") << "secret";
    // These leave the scope in different ways: directly, by `..`, through a link, and by a name
    // that merely starts like the home folder. `home-sibling` would pass a plain text-prefix
    // comparison. It also doesn't exist, and must still be called forbidden rather than missing.
    const std::vector<std::string> refused = {
        (outside_ / "secret.txt").string(),
        (home_ / ".." / "outside" / "secret.txt").string(),
        (home_ / "escape" / "secret.txt").string(),
        root_.string() + "/home-sibling/x.vln",
        "/etc/hostname",
    };
    for (const auto& path : refused) {
        const Answer read = call(registry_, json_call("plugin:fs|read_text_file", {{"path", path}}));
        EXPECT_FALSE(read.ok) << path;
        // The message repeats the path as it was sent, with its `..` or link name, not the place
        // it resolves to.
        EXPECT_EQ(read.error, "forbidden path: " + path);
        const Answer write = call(registry_, raw_write(path, "overwritten"));
        EXPECT_EQ(write.error, "forbidden path: " + path);
    }
    EXPECT_EQ(slurp(outside_ / "secret.txt"), "secret");
}

TEST_F(HostServices, ArgumentErrorsNameTheCommandAndKey) {
    const Answer no_path = call(registry_, json_call("plugin:fs|read_text_file", json::object()));
    // The message uses the command's short name, without the `plugin:fs|` prefix.
    EXPECT_EQ(no_path.error,
              "invalid args `path` for command `read_text_file`: command read_text_file missing required key path");
    Invocation no_header = raw_write("x", "text");
    // The header is the only place a raw write carries its path, so clearing the headers leaves
    // the command without one.
    no_header.headers.clear();
    EXPECT_EQ(call(registry_, no_header).error,
              "invalid args `path` for command `write_text_file`: command write_text_file missing required key path");
    // The last escape, `%A`, has one hex digit instead of two, so the header can't be decoded and
    // the write fails.
    EXPECT_FALSE(call(registry_, raw_write("%E0%A4%A", "text")).ok);
}

TEST_F(HostServices, AWriteReplacesTheFileWholeAndKeepsItsMode) {
    const fs::path file = home_ / "project.vln";
    // The old text is longer than the new on purpose: an overwrite in place that didn't truncate
    // would leave its tail behind.
    std::ofstream(file) << "old contents that are longer than the new ones";
    ::chmod(file.c_str(), 0640);
    const fs::path link = home_ / "link.vln";
    fs::create_symlink(file, link);

    const Result<void> written = write_file_atomically(file, "new");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(slurp(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file-type bits from `st_mode` and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets the usual mode of a new file under the process's umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(write_file_atomically(home_ / "new.vln", "{}").ok());
    ASSERT_EQ(::stat((home_ / "new.vln").c_str(), &info), 0);
    // The umask can only be read by setting it, hence the set to 0 and the immediate restore
    // before the write. With a umask of 022, for example, the expected mode is 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);

    // Through a link inside the scope the target is written and the link stays.
    const Answer through_link = call(registry_, raw_write(link.string(), "via link"));
    ASSERT_TRUE(through_link.ok) << through_link.error;
    // Renaming a temporary over the link's own name would have turned it into a regular file, so
    // the link has to be resolved before the replacement.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(file), "via link");

    // A failed write leaves the old file and no temporary behind.
    const fs::path folder = home_ / "locked";
    fs::create_directories(folder);
    std::ofstream(folder / "keep.vln") << "keep";
    ::chmod(folder.c_str(), 0500);
    // Mode 0500 forbids new entries in the folder, which stops a write that needs a temporary
    // there even though `keep.vln` itself is writable. Root is not bound by modes, so the refusal
    // is checked only for other users.
    const bool root_bypasses_modes = ::geteuid() == 0;
    // The result is kept and checked later, so that the folder's mode is restored first; a failed
    // assertion before that would leave a folder whose contents TearDown can't delete.
    const Result<void> refused = write_file_atomically(folder / "keep.vln", "lost?");
    ::chmod(folder.c_str(), 0700);
    if (!root_bypasses_modes) {
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
        EXPECT_EQ(slurp(folder / "keep.vln"), "keep");
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    // Holds for root too: a write that succeeds replaces `keep.vln` and adds no entry.
    EXPECT_EQ(entries, 1u);

    // So does a write whose last step fails: a folder stands at the name.
    fs::create_directories(folder / "taken.vln");
    const Answer taken = call(registry_, raw_write((folder / "taken.vln").string(), "lost"));
    // A file can't be renamed over a directory, so here the failure comes after the temporary was
    // created, and the list of names below shows that it was removed again.
    EXPECT_EQ(taken.error, "Is a directory (os error 21)");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.vln", "taken.vln"}));
}

// The steps build on each other: the folder made first holds the file that is then listed, copied,
// renamed and finally removed with its parent.
TEST_F(HostServices, FolderCommands) {
    const fs::path folder = home_ / "a" / "b";
    // The parent `a` doesn't exist yet, so a plain mkdir fails; the recursive one below creates
    // both levels.
    EXPECT_FALSE(call(registry_, json_call("plugin:fs|mkdir", {{"path", folder.string()}})).ok);
    EXPECT_TRUE(call(registry_, json_call("plugin:fs|mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}})).ok);
    std::ofstream(folder / "one.txt") << "1";
    EXPECT_EQ(call(registry_, json_call("plugin:fs|exists", {{"path", (folder / "one.txt").string()}})).value, true);
    const Answer listing = call(registry_, json_call("plugin:fs|read_dir", {{"path", folder.string()}}));
    ASSERT_TRUE(listing.ok) << listing.error;
    ASSERT_EQ(listing.value.size(), 1u);
    EXPECT_EQ(listing.value[0]["name"], "one.txt");
    EXPECT_EQ(listing.value[0]["isFile"], true);
    EXPECT_TRUE(call(registry_, json_call("plugin:fs|copy_file", {{"fromPath", (folder / "one.txt").string()},
                                                                  {"toPath", (folder / "two.txt").string()}})).ok);
    EXPECT_TRUE(call(registry_, json_call("plugin:fs|rename", {{"oldPath", (folder / "two.txt").string()},
                                                               {"newPath", (folder / "three.txt").string()}})).ok);
    EXPECT_EQ(slurp(folder / "three.txt"), "1");
    // Both ends of a rename are judged. The source is inside the scope, so the error names the
    // destination.
    EXPECT_EQ(call(registry_, json_call("plugin:fs|rename", {{"oldPath", (folder / "three.txt").string()},
                                                             {"newPath", (outside_ / "three.txt").string()}})).error,
              "forbidden path: " + (outside_ / "three.txt").string());
    EXPECT_TRUE(call(registry_, json_call("plugin:fs|remove", {{"path", (home_ / "a").string()}, {"options", {{"recursive", true}}}})).ok);
    EXPECT_FALSE(fs::exists(home_ / "a"));
}

// Paths below a base folder may be removed, but the base itself may not, although it belongs to
// the scope. One such call would otherwise delete everything the user keeps there.
TEST_F(HostServices, ARecursiveRemoveNeverTakesABaseFolder) {
    std::ofstream(home_ / "Project.vln") << "{}";
    std::ofstream(root_ / "tmp" / "frame_0001.png") << "png";
    for (const fs::path& base : {home_, root_ / "tmp"}) {
        const Answer removed =
            call(registry_, json_call("plugin:fs|remove", {{"path", base.string()}, {"options", {{"recursive", true}}}}));
        EXPECT_EQ(removed.error, "forbidden path: " + base.string());
    }
    // The files inside are checked as well, because a removal that emptied the folder first and
    // then refused the folder itself would give the same error.
    EXPECT_EQ(slurp(home_ / "Project.vln"), "{}");
    EXPECT_TRUE(fs::exists(root_ / "tmp" / "frame_0001.png"));
}

// Commands that change the file system take a link as the entry it is: removed or
// renamed as a link, judged where it lies; a write goes through it only to a file
// that is itself inside the scope. Whatever the command, no target of a link changes.
TEST_F(HostServices, LinksAreRemovedAndRenamedAsLinksAndNeverFollowedOutOfTheScope) {
    struct Case {
        std::string name;
        std::string command;
        json args;
        std::string error;                // how the answer's error begins; empty: success
        std::vector<std::string> absent;  // below home_, gone as entries (a link itself included)
        std::vector<std::string> links;   // below home_, links afterwards
    };
    const std::string home = home_.string() + "/";
    auto remove = [](const std::string& path, bool recursive) {
        return json{{"path", path}, {"options", {{"recursive", recursive}}}};
    };
    auto rename = [](const std::string& from, const std::string& to) { return json{{"oldPath", from}, {"newPath", to}}; };
    // `OutFile` shows the rule from both sides: a rename onto it replaces the link and succeeds,
    // while a write or a copy would go through it and is refused. The trailing separator in
    // `Shortcut/` matters because the system then resolves the link to the folder behind it; still
    // only the link may go.
    const std::vector<Case> cases = {
        {"recursive remove of a link to a folder inside", "remove", remove(home + "Shortcut", true), "", {"Shortcut"}, {}},
        {"the same named with a trailing separator", "remove", remove(home + "Shortcut/", true), "", {"Shortcut"}, {}},
        {"recursive remove of a link to a folder outside", "remove", remove(home + "OutDir", true), "", {"OutDir"}, {}},
        {"remove of a link to a file inside", "remove", remove(home + "FileLink", false), "", {"FileLink"}, {}},
        {"remove of a link to a file outside", "remove", remove(home + "OutFile", false), "", {"OutFile"}, {}},
        {"remove of a dangling link", "remove", remove(home + "Dangling", false), "", {"Dangling"}, {}},
        {"remove of a file through a link to a folder outside", "remove", remove(home + "OutDir/keep.txt", false),
         "forbidden path: ", {}, {"OutDir"}},
        {"recursive remove of a folder holding links", "remove", remove(home + "Links", true), "", {"Links"}, {}},
        {"rename of a link to a folder inside", "rename", rename(home + "Shortcut", home + "Moved"), "",
         {"Shortcut"}, {"Moved"}},
        {"rename of a link to a file outside", "rename", rename(home + "OutFile", home + "Moved"), "",
         {"OutFile"}, {"Moved"}},
        {"rename onto a link to a file outside replaces the link", "rename",
         rename(home + "Work/Notes.txt", home + "OutFile"), "", {"Work/Notes.txt"}, {}},
        {"rename into a folder outside through a link", "rename", rename(home + "Work/Notes.txt", home + "OutDir/x"),
         "forbidden path: ", {}, {"OutDir"}},
        {"mkdir through a link to a folder outside", "mkdir",
         json{{"path", home + "OutDir/new"}, {"options", {{"recursive", true}}}}, "forbidden path: ", {}, {"OutDir"}},
        {"mkdir where a link to a folder outside stands", "mkdir", json{{"path", home + "OutDir"}}, "File exists", {}, {"OutDir"}},
        {"write through a link to a file outside", "write_text_file", json{{"path", home + "OutFile"}, {"data", "x"}},
         "forbidden path: ", {}, {"OutFile"}},
        // A write replaces the file whole by renaming over the name: a dangling link
        // becomes the file, and nothing is created where it pointed.
        {"write through a dangling link that points outside", "write_text_file",
         json{{"path", home + "Dangling"}, {"data", "x"}}, "", {}, {}},
        {"copy onto a link to a file outside", "copy_file",
         json{{"fromPath", home + "Work/Notes.txt"}, {"toPath", home + "OutFile"}}, "forbidden path: ", {}, {"OutFile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are rebuilt for each case, since the cases remove and rename the very
        // entries the next ones need.
        fs::remove_all(home_);
        fs::remove_all(outside_);
        fs::create_directories(home_ / "Work");
        fs::create_directories(home_ / "Links");
        fs::create_directories(outside_ / "dir");
        std::ofstream(home_ / "Work" / "Project.vln") << "{}";
        std::ofstream(home_ / "Work" / "Notes.txt") << "notes";
        std::ofstream(outside_ / "secret.txt") << "secret";
        std::ofstream(outside_ / "dir" / "keep.txt") << "keep";
        fs::create_directory_symlink(home_ / "Work", home_ / "Shortcut");
        fs::create_symlink(home_ / "Work" / "Project.vln", home_ / "FileLink");
        fs::create_directory_symlink(outside_ / "dir", home_ / "OutDir");
        fs::create_symlink(outside_ / "secret.txt", home_ / "OutFile");
        fs::create_symlink(outside_ / "missing.txt", home_ / "Dangling");
        fs::create_directory_symlink(home_ / "Work", home_ / "Links" / "Inside");
        fs::create_directory_symlink(outside_ / "dir", home_ / "Links" / "Outside");

        const Answer answer = call(registry_, json_call("plugin:fs|" + c.command, c.args));
        EXPECT_EQ(answer.ok, c.error.empty()) << answer.error;
        // Only the beginning is compared, as the rest of the message may hold the path. With an
        // empty expected error this compares two empty strings, and the check of `ok` above
        // decides.
        EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error);
        for (const std::string& entry : c.absent) {
            // symlink_status looks at the entry itself. A plain exists() follows links and would
            // report `Dangling` as absent even while the link is still there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / entry))) << entry;
        }
        for (const std::string& entry : c.links) EXPECT_TRUE(fs::is_symlink(home_ / entry)) << entry;
        // These hold after every case, whether it succeeded or was refused. `Notes.txt` is left
        // out because some cases rename it.
        EXPECT_EQ(slurp(home_ / "Work" / "Project.vln"), "{}");
        EXPECT_EQ(slurp(outside_ / "secret.txt"), "secret");
        EXPECT_EQ(slurp(outside_ / "dir" / "keep.txt"), "keep");
        // The three names a followed link would have created outside: by the write through
        // `Dangling`, the rename to `OutDir/x` and the mkdir of `OutDir/new`.
        EXPECT_FALSE(fs::exists(outside_ / "missing.txt"));
        EXPECT_FALSE(fs::exists(outside_ / "dir" / "x"));
        EXPECT_FALSE(fs::exists(outside_ / "dir" / "new"));
    }
}

// A command checks a path and then acts on it; meanwhile the page's own rename can
// swap the folder on the way for a link to a folder outside (here another thread
// moves `a` aside, puts the link `L` in its place and back, over and over). The
// act must happen in the folder that was checked or not at all: whatever the
// interleaving, nothing outside the scope appears, changes or goes.
TEST_F(HostServices, ALinkSwappedInAfterTheCheckNeverMovesTheActOutside) {
    // Every case has a path that runs through `a`, the component being swapped, so a path resolved
    // again after the check could land in `outside_/dir`.
    const std::string a = home_.string() + "/a/";
    const json recursive = {{"recursive", true}};
    const std::vector<std::pair<std::string, json>> cases = {
        {"write_text_file", {{"path", a + "x"}, {"data", "x"}}},
        {"copy_file", {{"fromPath", home_.string() + "/notes.txt"}, {"toPath", a + "x"}}},
        {"mkdir", {{"path", a + "new"}}},
        {"mkdir", {{"path", a + "new/deeper"}, {"options", recursive}}},
        {"remove", {{"path", a + "keep.txt"}}},
        {"remove", {{"path", a + "keep.txt"}, {"options", recursive}}},
        {"rename", {{"oldPath", a + "keep.txt"}, {"newPath", a + "moved.txt"}}},
        {"read_text_file", {{"path", a + "keep.txt"}}},
    };
    constexpr int kRounds = 150;
    for (const auto& [command, args] : cases) {
        SCOPED_TRACE(command + " " + args.dump());
        fs::remove_all(home_);
        fs::remove_all(outside_);
        fs::create_directories(home_ / "a");
        fs::create_directories(outside_ / "dir");
        std::ofstream(home_ / "notes.txt") << "notes";
        std::ofstream(outside_ / "dir" / "keep.txt") << "keep";
        fs::create_directory_symlink(outside_ / "dir", home_ / "L");
        // The real folder `a` under whichever name it has at the moment.
        const int inside = ::open((home_ / "a").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The descriptor refers to the folder itself and not to its name, so the *at calls below
        // keep reaching the real folder while the other thread renames it.
        ASSERT_GE(inside, 0);

        std::atomic<bool> done = false;
        // Between the second and third rename `a` is the link to the outside folder; just before
        // and just after that, no `a` exists at all. The flag is read only between full turns, so
        // the thread stops with the real folder back under its name.
        std::thread swapper([&] {
            const std::string home = home_.string() + "/";
            while (!done) {
                ::rename((home + "a").c_str(), (home + "a.aside").c_str());
                ::rename((home + "L").c_str(), (home + "a").c_str());
                ::rename((home + "a").c_str(), (home + "L").c_str());
                ::rename((home + "a.aside").c_str(), (home + "a").c_str());
            }
        });
        int answered = 0;
        std::vector<json> read;
        for (int round = 0; round < kRounds; ++round) {
            // What the command finds inside: keep.txt, and nothing it made before.
            ::unlinkat(inside, "x", 0);
            ::unlinkat(inside, "moved.txt", 0);
            ::unlinkat(inside, "new/deeper", AT_REMOVEDIR);
            ::unlinkat(inside, "new", AT_REMOVEDIR);
            // Restores `keep.txt` for the commands that remove, rename or read it. Its text,
            // "inside", differs from the "keep" of the outside file of the same name, so a read
            // from the wrong folder can be told apart.
            const int keep = ::openat(inside, "keep.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (keep >= 0) {
                (void)!::write(keep, "inside", 6);
                ::close(keep);
            }
            const Answer answer = call(registry_, json_call("plugin:fs|" + command, args));
            // A failed round is no error: the command may have met the link or a moment without
            // `a`. Only what was answered and what became of the outside folder count.
            if (!answer.ok) continue;
            ++answered;
            if (command == "read_text_file") read.push_back(answer.value);
        }
        // The thread must be stopped before the folders are compared. An early return between its
        // start and this join would end the process, since destroying a joinable std::thread calls
        // std::terminate.
        done = true;
        swapper.join();
        ::close(inside);
        // A read only ever answers what lies inside.
        for (const json& contents : read) EXPECT_EQ(contents, json::parse("[105,110,115,105,100,101]"));
        // Comparing the whole tree catches an added, a changed and a missing entry alike.
        EXPECT_EQ(tree(outside_), (std::vector<std::string>{"dir", "dir/keep.txt=keep"}));
        // The race was run: some rounds found the real folder and acted in it.
        EXPECT_GT(answered, 0);
    }
}

// A name of up to 255 bytes is a legal file name, and a save of it must succeed:
// the atomic write's temporary file fits the limit whatever the target's name.
TEST_F(HostServices, EveryLegalFileNameCanBeSavedAndReadBack) {
    std::string cjk;
    for (int i = 0; i < 83; ++i) cjk += "\xE6\x98\x9F";  // 83 three-byte characters
    // The limit counts bytes, not characters: 251 + 4 = 255 reaches it exactly, and 83 × 3 + 4 =
    // 253 comes close with only 87 characters. A temporary named after the target plus a suffix
    // could exceed it for both long names.
    const std::vector<std::string> names = {"a.vln", std::string(251, 'p') + ".vln", cjk + ".vln"};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        ASSERT_LE(name.size(), 255u);
        fs::remove_all(home_ / "Projects");
        fs::create_directories(home_ / "Projects");
        const std::string path = (home_ / "Projects" / name).string();
        // The first pass creates the file and the second replaces it, so both ways of saving are
        // tried with each name.
        for (const std::string contents : {"{\"version\":0}", "{\"version\":0,\"saved\":2}"}) {
            const Answer written = call(registry_, json_call("plugin:fs|write_text_file", {{"path", path}, {"data", contents}}));
            ASSERT_TRUE(written.ok) << written.error;
            const Answer read = call(registry_, json_call("plugin:fs|read_text_file", {{"path", path}}));
            ASSERT_TRUE(read.ok) << read.error;
            // The contents are plain ASCII, so each char converts to its byte value; where char is
            // signed, other bytes would become negative and not match.
            EXPECT_EQ(read.value, json(std::vector<int>(contents.begin(), contents.end())));
        }
        // Nothing but the file itself is left in its folder.
        EXPECT_EQ(tree(home_ / "Projects"), (std::vector<std::string>{name + "={\"version\":0,\"saved\":2}"}));
    }
}

TEST_F(HostServices, OpenerTakesOnlyWebMailAndPhoneAddresses) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://ffmpeg.example/download", true}, {"http://example.com", true}, {"mailto:a@b.c", true},
        {"tel:+4912345", true}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"HTTPS://example.com", false}, {"vorlane://localhost/index.html", false}, {"", false}, {"https://", false},
    };
    for (const auto& [url, accepted] : cases) {
        const Answer answer = call(registry_, json_call("plugin:shell|open", {{"path", url}}));
        EXPECT_EQ(answer.ok, accepted) << url;
        if (!accepted) {
            EXPECT_EQ(answer.error, "forbidden url: " + url);
        }
    }
    // The recorded list holds just the four accepted addresses in order, which shows that a
    // refused one never reached the launcher.
    EXPECT_EQ(launched_, (std::vector<std::string>{"https://ffmpeg.example/download", "http://example.com",
                                                   "mailto:a@b.c", "tel:+4912345"}));
    EXPECT_NE(link_click_script().find("'_blank'"), std::string::npos);
}

// Decoding works on bytes: `%C3%A9` becomes the two bytes of one UTF-8 character. A `%` without
// two hex digits after it makes the whole result empty (nullopt) instead of being kept as text,
// which is what lets a write with a malformed header fail.
TEST(PercentDecode, DecodesLikeTheBrowsersEncoder) {
    EXPECT_EQ(percent_decode("%2Fhome%2Fal%2FDemo%20Project.vln"), "/home/al/Demo Project.vln");
    EXPECT_EQ(percent_decode("%C3%A9t%C3%A9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(percent_decode("plain"), "plain");
    EXPECT_EQ(percent_decode("%"), std::nullopt);
    EXPECT_EQ(percent_decode("%4"), std::nullopt);
    EXPECT_EQ(percent_decode("%zz"), std::nullopt);
}
