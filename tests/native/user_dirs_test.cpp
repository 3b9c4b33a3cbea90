// The one reader of the XDG user-dirs file, against real files in a temp home,
// and what the file scope makes of a folder the file leaves out or disables.
#include "config/file_scope.h"
#include "config/user_dirs.h"

#include "export_test_support.h"

using export_test::ScopedEnv;
using export_test::TempFolder;
using export_test::write_text;
using vorlane::config::read_user_dir;
namespace fs = std::filesystem;

namespace {

// Runs a scope in another working folder, for a relative XDG_CONFIG_HOME.
class ScopedWorkingFolder {
public:
    // Saves the current folder before switching, since the working folder belongs to the whole
    // process and later tests would inherit the change. The member initializer runs before the
    // body, so old_ holds the folder from before the switch.
    explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedWorkingFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// "~" in a case's texts stands for the temp home folder.
std::string at_home(std::string text, const std::string& home) {
    // The search resumes after the inserted path, not at it, so a "~" inside the home path itself
    // is not replaced again and the loop ends. With home "/tmp/a", the text "~//" becomes
    // "/tmp/a//".
    for (auto at = text.find('~'); at != std::string::npos; at = text.find('~', at + home.size())) {
        text.replace(at, 1, home);
    }
    return text;
}

}  // namespace

TEST(UserDirs, ReadsTheLastUsableEntry) {
    enum class ConfigHome { Unset, Relative, Absolute };
    struct Case {
        const char* what;
        ConfigHome config_home;
        std::optional<std::string> home_file;    // ~/.config/user-dirs.dirs
        std::optional<std::string> config_file;  // user-dirs.dirs in XDG_CONFIG_HOME
        std::optional<std::string> expected;     // nullopt: not set; "": disabled
        // When false, HOME is passed as nullptr and the reader gets an empty path as its home
        // folder. Last in the struct with a default, so only the cases without a home need to name
        // it.
        bool with_home = true;
    };
    // Each text holds whole lines of the file, and adjacent literals join into one text. The
    // skipping case puts one usable entry first and then only unusable ones, so "~/Kept" shows
    // that a later bad line does not replace an earlier good one.
    const std::vector<Case> cases = {
        {"missing file", ConfigHome::Unset, std::nullopt, std::nullopt, std::nullopt},
        {"other entries only", ConfigHome::Unset,
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n# XDG_VIDEOS_DIR=\"$HOME/Commented\"\n", std::nullopt, std::nullopt},
        {"duplicate entries: the last wins", ConfigHome::Unset,
         "XDG_VIDEOS_DIR=\"$HOME/First\"\nXDG_VIDEOS_DIR=\"$HOME/Second\"\n", std::nullopt, "~/Second"},
        {"relative XDG_CONFIG_HOME is ignored", ConfigHome::Relative, "XDG_VIDEOS_DIR=\"$HOME/FromHome\"\n",
         "XDG_VIDEOS_DIR=\"$HOME/FromRelative\"\n", "~/FromHome"},
        {"absolute XDG_CONFIG_HOME is read", ConfigHome::Absolute, "XDG_VIDEOS_DIR=\"$HOME/FromHome\"\n",
         "XDG_VIDEOS_DIR=\"$HOME/FromConfigHome\"\n", "~/FromConfigHome"},
        {"entry set to $HOME", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"$HOME\"\n", std::nullopt, ""},
        {"entry set to $HOME/", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"$HOME/\"\n", std::nullopt, ""},
        {"entry set to the home folder's path", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"~//\"\n", std::nullopt, ""},
        {"a disabling entry wins when last", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"/data/films\"\nXDG_VIDEOS_DIR=\"$HOME\"\n",
         std::nullopt, ""},
        {"absolute value", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"/data/films/\"\n", std::nullopt, "/data/films"},
        {"quoted \"$HOME/x\"", ConfigHome::Unset, "XDG_VIDEOS_DIR=\"$HOME/x\"\n", std::nullopt, "~/x"},
        {"unquoted, indented $HOME/x", ConfigHome::Unset, "  XDG_VIDEOS_DIR=$HOME/x\n", std::nullopt, "~/x"},
        {"values neither $HOME/... nor absolute are skipped", ConfigHome::Unset,
         "XDG_VIDEOS_DIR=\"$HOME/Kept\"\nXDG_VIDEOS_DIR=\"films\"\nXDG_VIDEOS_DIR=\"$HOMEfilms\"\n"
         "XDG_VIDEOS_DIR=\"/unterminated\nXDG_VIDEOS_DIR=\"\"\nXDG_VIDEOS_DIRS=\"/other\"\n",
         std::nullopt, "~/Kept"},
        {"no home: $HOME values are skipped", ConfigHome::Absolute, std::nullopt,
         "XDG_VIDEOS_DIR=\"/data/films\"\nXDG_VIDEOS_DIR=\"$HOME/x\"\n", "/data/films", false},
        {"no home and no XDG_CONFIG_HOME", ConfigHome::Unset, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        // Declared after root and so destroyed before it: the process has left the temp folder by
        // the time root goes away.
        ScopedWorkingFolder working(root.path());
        const std::string home = (root.path() / "home").string();
        // Both folders exist in each case, so a missing file is the only difference between the
        // cases that have one and those that do not.
        fs::create_directories(root.path() / "home/.config");
        fs::create_directories(root.path() / "cfg");
        if (c.home_file) write_text(home + "/.config/user-dirs.dirs", at_home(*c.home_file, home));
        // "cfg" and root/"cfg" name the same folder, because the working folder is root. The
        // relative case therefore has a file that could be found, and only the rule against
        // relative paths keeps "FromRelative" out of the result.
        const fs::path config_home = c.config_home == ConfigHome::Relative ? fs::path("cfg") : root.path() / "cfg";
        if (c.config_file) write_text((config_home / "user-dirs.dirs").string(), at_home(*c.config_file, home));

        ScopedEnv home_env("HOME", c.with_home ? home.c_str() : nullptr);
        // The temporary string lives until the end of this declaration, so its pointer is good for
        // the constructor call only.
        ScopedEnv config_env("XDG_CONFIG_HOME",
                             c.config_home == ConfigHome::Unset ? nullptr : config_home.string().c_str());
        const auto dir = read_user_dir("VIDEOS", c.with_home ? fs::path(home) : fs::path());
        // Both or neither must hold a value, which makes reading *c.expected below valid whenever
        // dir is set. A mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(dir.has_value(), c.expected.has_value());
        if (dir) {
            // Compared as text, so a leftover trailing slash counts: "/data/films/" in the file
            // must come back as "/data/films". A disabled folder is a value holding an empty path,
            // unlike a folder that is not set.
            EXPECT_EQ(dir->string(), at_home(*c.expected, home));
        }
    }
}

TEST(UserDirs, FileScopeFallsBackForMissingOrDisabledFolders) {
    TempFolder home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);

    // No user-dirs file exists yet, so these are the defaults under the home folder.
    auto folders = vorlane::config::resolve_base_folders();
    EXPECT_EQ(folders.document, home.path() / "Documents");
    EXPECT_EQ(folders.download, home.path() / "Downloads");
    EXPECT_EQ(folders.video, home.path() / "Videos");

    fs::create_directories(home.path() / ".config");
    // One entry for each outcome: the second Documents line overrides the first, "$HOME/" disables
    // Downloads and so brings back the default, and the absolute Videos path is taken as it
    // stands.
    write_text(home / ".config/user-dirs.dirs",
               "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_VIDEOS_DIR=\"/data/films\"\n");
    // Resolved again in the same process: the file written since the first call must be picked up.
    folders = vorlane::config::resolve_base_folders();
    EXPECT_EQ(folders.document, home.path() / "Docs");
    EXPECT_EQ(folders.download, home.path() / "Downloads");
    EXPECT_EQ(folders.video, fs::path("/data/films"));
}

TEST(UserDirs, FileDialogsStartInDocumentsNeverInTheWorkingFolder) {
    TempFolder home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
    fs::create_directories(home.path() / ".config");
    write_text(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    using vorlane::config::dialog_start_path;

    // The Documents folder the user-dirs file names does not exist yet: the home folder.
    auto folders = vorlane::config::resolve_base_folders();
    // The folder is tested for existence when the path is asked for. The same folders value gives
    // another answer below, once Docs has been created.
    EXPECT_EQ(dialog_start_path("untitled-project.vln", folders), home.path() / "untitled-project.vln");

    fs::create_directories(home.path() / "Docs");
    struct Case {
        const char* proposed;
        fs::path expected;
    };
    // Relative proposals are joined to Documents, even when their subfolder "sub" does not exist.
    // An absolute proposal is left alone, and an empty one stays empty instead of turning into the
    // Documents folder.
    const std::vector<Case> cases = {
        {"untitled-project.vln", home.path() / "Docs/untitled-project.vln"},
        {"sub/demo.vln", home.path() / "Docs/sub/demo.vln"},
        {"/data/projects/demo.vln", "/data/projects/demo.vln"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(dialog_start_path(c.proposed, folders), c.expected);
    }
}
