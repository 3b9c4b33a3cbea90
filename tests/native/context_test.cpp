/*
 * Checks the configuration the app is built with, the page embedded in it, the command grants and
 * the file scope check. The AppContext tests read the built context, the asset table and the
 * window icon, and compare the assets with the page folder on disk. The grant and scope tests run
 * tables of cases through one check function and compare both the verdict and the exact refusal
 * text. The scope tests build real folders and links in a TempDir and pass their own BaseFolders,
 * so verdicts don't depend on the user's home.
 */
#include "config/app_context.h"
#include "config/file_scope.h"
#include "config/grants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace vorlane::config;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, since the result is compared byte for byte with
// a decompressed asset.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh folder under the system temporary folder, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string of our own and must end in them.
        std::string pattern = (fs::temp_directory_path() / "vorlane-scope-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(AppContext, IdentityWindowAndUpdateFeed) {
    const AppContext context = build_app_context();
    EXPECT_EQ(context.identity.product_name, "Vorlane");
    EXPECT_EQ(context.identity.version, "1.0.0");
    EXPECT_EQ(context.identity.identifier, "com.vorlane.app");
    ASSERT_EQ(context.windows.size(), 1u);
    const WindowConfig& main = context.main_window();
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.height, 800);
    EXPECT_EQ(main.min_width, 900);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_TRUE(main.hidden_title);
    // at() throws on a missing key, so a plugin or setting that disappears fails the test instead
    // of reading as null.
    const auto& updater = context.plugins.at("updater");
    EXPECT_EQ(updater.at("endpoints").size(), 1u);
    EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().starts_with("https://"));
    EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with("/releases/latest.json"));
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
    EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
    EXPECT_EQ(context.package.executable_name, "vorlane");
    EXPECT_EQ(context.bundle_icons.front(), "icons/32x32.png");
    EXPECT_EQ(context.default_window_icon.width, 32);
    EXPECT_EQ(context.default_window_icon.height, 32);
}

// The tests link the fixture page (tests/fixtures/page); the app links the built one.
TEST(AppContext, EmbeddedAssetsMatchThePageFolder) {
    const AssetTable& assets = embedded_assets();
    const auto views = assets.keys();
    std::vector<std::string> keys(views.begin(), views.end());
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& key : keys) {
        const EmbeddedFile* file = assets.find(key);
        ASSERT_NE(file, nullptr);
        // Keys start with a slash, and joining a path with an absolute one drops the left side.
        // substr(1) turns "/index.html" into "index.html", so the file is looked up inside the
        // page folder.
        EXPECT_EQ(AssetTable::decompress(*file), read(fs::path(VORLANE_TEST_PAGE) / key.substr(1))) << key;
        // Strictly smaller: a fixture file so tiny that compression doesn't shrink it would fail
        // here.
        EXPECT_LT(file->compressed_size, file->size) << key;
    }
    // The start page names exactly the embedded script and style sheet.
    const std::string page = AssetTable::decompress(*assets.find("/index.html"));
    std::vector<std::string> named;
    // The optional dot stays outside the capture, so "./assets/a.js" and "/assets/a.js" both give
    // "/assets/a.js", the form the table's keys have.
    const std::regex reference(R"((?:src|href)="\.?(/assets/[^"]+)\")");
    for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it) named.push_back((*it)[1]);
    // Page order and table order may differ, so both lists are sorted. Duplicates are kept: an
    // asset the page names twice makes the lists unequal.
    std::sort(named.begin(), named.end());
    std::vector<std::string> embedded;
    for (const auto& key : keys) {
        if (key != "/index.html") embedded.push_back(key);
    }
    std::sort(embedded.begin(), embedded.end());
    EXPECT_EQ(named, embedded);
    EXPECT_NE(page.find("<title>Vorlane Editor</title>"), std::string::npos);
    // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=". The single
    // quotes are part of the expected text, as a content security policy spells a hash source.
    EXPECT_TRUE(std::regex_match(std::string(assets.script_hash()), std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')")));
}

TEST(AppContext, ServingFallsBackToTheStartPage) {
    const AssetTable& assets = embedded_assets();
    std::string script;
    for (auto key : assets.keys()) {
        if (key.ends_with(".js")) script = key;
    }
    struct Case {
        std::string request;
        std::string served;
    };
    // Only an exact key, or a name that gains ".html" as "/index" does, has a file of its own
    // here. A missing file, a bare folder and a path with ".." all get the start page rather than
    // an error.
    const std::vector<Case> cases = {
        {"/index.html", "/index.html"}, {script, script},   {"/index", "/index.html"},
        {"/", "/index.html"},           {"/missing.png", "/index.html"},
        {"/assets", "/index.html"},     {"/../etc/passwd", "/index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(assets.resolve(c.request).key, c.served) << c.request;
}

TEST(AppContext, WindowIconIsThirtyTwoSquareRgba) {
    const WindowIcon icon = embedded_window_icon();
    // 32 * 32 * 4 = 4096 bytes. This is an ASSERT because the next check indexes the pixels: row
    // 16, column 16 is pixel 528, and its alpha is byte 528 * 4 + 3 = 2115.
    ASSERT_EQ(icon.width * icon.height * 4, 4096);
    // Opaque in the middle (the mark), so the icon is not an empty image.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(Grants, TableAndChecks) {
    const auto& grants = command_grants();
    std::size_t total = 0, doubled = 0;
    for (const auto& [key, list] : grants) {
        total += list.size();
        // The comparison adds 1 for a key with two entries. The three totals agree: 14 keys with
        // two and 113 with one make 28 + 113 = 141, so a new grant usually changes more than one
        // of them.
        doubled += list.size() == 2;
    }
    EXPECT_EQ(grants.size(), 127u);
    EXPECT_EQ(total, 141u);
    EXPECT_EQ(doubled, 14u);

    struct Case {
        std::string command;
        std::string window;
        bool allowed;
    };
    // The window must match in full: "mainx" is refused although it starts with "main".
    // check_ffmpeg passes in both windows, unlike the plugin commands, which "other" may not call.
    const std::vector<Case> cases = {
        {"plugin:window|close", "main", true},
        {"plugin:window|destroy", "main", true},
        {"plugin:window|minimize", "main", true},
        {"plugin:window|start_dragging", "main", true},
        {"plugin:fs|read_text_file", "main", true},
        {"plugin:fs|write_text_file", "main", true},
        {"plugin:dialog|save", "main", true},
        {"plugin:clipboard-manager|read_text", "main", true},
        {"plugin:event|listen", "main", true},
        {"plugin:window|set_title", "main", false},
        {"plugin:clipboard-manager|clear", "main", false},
        {"plugin:shell|execute", "main", false},
        {"plugin:fs|read_text_file", "other", false},
        {"plugin:window|close", "mainx", false},
        {"check_ffmpeg", "main", true},
        {"check_ffmpeg", "other", true},
    };
    for (const auto& c : cases) {
        auto granted = check_command_grant(c.command, c.window);
        EXPECT_EQ(granted.ok(), c.allowed) << c.command << " in " << c.window;
        if (!granted.ok()) {
            EXPECT_EQ(granted.error(), "Command " + c.command + " not allowed by ACL");
        }
    }
    // The same command and window pass in the table above, so the refusal comes from the context
    // alone.
    EXPECT_FALSE(check_command_grant("plugin:window|close", "main", /*local_context=*/false).ok());
}

TEST(FileScope, PathsAreResolvedBeforeTheCheck) {
    TempDir root;
    BaseFolders folders;
    folders.home = root.path / "al";
    folders.temp = root.path / "tmp";
    // This folder is not created below, so its cases also show that the check handles paths that
    // don't exist yet.
    folders.appdata = folders.home / ".local/share/com.vorlane.app";
    for (const auto& dir : {folders.home, folders.temp, root.path / "alice", root.path / "secret"}) {
        fs::create_directories(dir);
    }
    // By its text the link lies inside home, but it leads to a sibling folder. Only resolving
    // links before comparing can refuse what is below it.
    fs::create_directory_symlink(root.path / "secret", folders.home / "escape");
    const std::string home = folders.home.string();

    struct Case {
        std::string path;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {home + "/Demo.vln", true},
        {home + "/new/folder/Demo.vln", true},
        {(folders.temp / "frames/frame_0001.png").string(), true},
        {home + "/../alice/Demo.vln", false},           // traversal
        {home + "/a/../../alice/x.vln", false},         // traversal through a missing folder
        {(root.path / "alice/Demo.vln").string(), false},  // sibling sharing the prefix "al"
        {home + "/escape/keys.txt", false},             // a symbolic link out of scope
        {"/etc/passwd", false},
        {"", false},
        // The base folders themselves: a recursive remove of one would take it whole.
        {home, false},
        {home + "/", false},
        {home + "/x/..", false},
        {folders.temp.string(), false},
        {folders.appdata.string(), false},  // though it lies below the home folder
        {(folders.appdata / "state.json").string(), true},
    };
    for (const auto& c : cases) {
        auto result = check_file_scope(c.path, folders);
        EXPECT_EQ(result.ok(), c.allowed) << c.path;
        if (!c.allowed) {
            // The message quotes the path as the caller gave it, not the resolved one.
            EXPECT_EQ(result.error(), "forbidden path: " + c.path);
        }
    }
    // An admitted path comes back resolved, so the caller acts on what was checked.
    auto admitted = check_file_scope(home + "/x/../Demo.vln", folders);
    ASSERT_TRUE(admitted.ok());
    // The temporary folder may itself be reached through a link, so the expected path starts from
    // the canonical home. "/x/.." has vanished although x never existed.
    EXPECT_EQ(admitted.value(), fs::canonical(folders.home) / "Demo.vln");
}

TEST(FileScope, TheRootFolderIsNeverAScopeFolder) {
    // A missing HOME falls back to "/": that must not open the whole disk.
    TempDir root;
    BaseFolders folders;
    // Every absolute path lies below "/", so the home pattern would match all the cases here if
    // this folder were taken as a scope.
    folders.home = "/";
    folders.temp = root.path;
    for (const std::string path : {"/etc/passwd", "/", "/home", "/usr/bin/env"}) {
        EXPECT_FALSE(check_file_scope(path, folders).ok()) << path;
    }
    // Dropping the root folder must not disable the others: the temporary folder still admits its
    // files.
    EXPECT_TRUE(check_file_scope((root.path / "frame_0001.png").string(), folders).ok());
}

TEST(FileScope, BaseFoldersFollowTheEnvironment) {
    const BaseFolders folders = resolve_base_folders();
    EXPECT_FALSE(folders.home.empty());
    // The same text as the identifier expected in the first test, so the two have to change
    // together.
    EXPECT_EQ(folders.appdata.filename(), "com.vorlane.app");
    EXPECT_EQ(file_scope_patterns().size(), 6u);
    EXPECT_EQ(file_scope_patterns().back(), "$HOME/**");
}
