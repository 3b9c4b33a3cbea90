// The build-time generator of the embedded page: it embeds web/dist as it is, and a
// build whose page was never built serves a page that says so instead of a corrupt asset.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the generator on `dist` and answers the content it embeds as "/index.html".
std::string embedded_index(const fs::path& dist, const fs::path& output) {
    // Single quotes let the paths contain spaces, but a path with a single quote in it would break
    // the command.
    const std::string command = std::string("'") + VORLANE_EMBED_ASSETS + "' '" + dist.string() + "' '" +
                                VORLANE_SOURCE_DIR + "/icons/32x32.png' '" + output.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string table = read_text(output);
    std::smatch record;
    // The record gives the name of the byte array, its packed size and the size of the content, in
    // that order. A change in how the generator lays out this line breaks the match. ADD_FAILURE
    // stands in for ASSERT, which can't be used in a function that returns a value.
    if (!std::regex_search(table, record, std::regex(R"re(\{"/index\.html", "text/html", (\w+), (\d+), (\d+)\})re"))) {
        ADD_FAILURE() << "no /index.html record";
        return "";
    }
    std::smatch array;
    const std::regex bytes_of("const std::uint8_t " + record[1].str() + R"(\[\] = \{([^}]*)\})");
    if (!std::regex_search(table, array, bytes_of)) {
        ADD_FAILURE() << "no bytes for " << record[1];
        return "";
    }
    std::vector<std::uint8_t> packed;
    std::istringstream numbers(array[1].str());
    for (std::string number; std::getline(numbers, number, ',');) {
        // Pieces without a digit, such as the line break after a trailing comma, are skipped
        // because stoi would throw on them. stoi reads decimal here, so the table has to list its
        // bytes in decimal.
        if (number.find_first_of("0123456789") != std::string::npos) packed.push_back(std::stoi(number));
    }
    packed.resize(std::stoul(record[2].str()));
    std::string content(std::stoul(record[3].str()), '\0');
    // The decoder takes the room available in this variable and leaves the decoded length in it,
    // which the resize below uses.
    std::size_t size = content.size();
    EXPECT_EQ(BrotliDecoderDecompress(packed.size(), packed.data(), &size, reinterpret_cast<std::uint8_t*>(content.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    content.resize(size);
    return content;
}

}  // namespace

TEST(EmbedAssets, EmbedsThePageOrAPageSayingThereIsNone) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("vorlane-embed-" + std::to_string(::getpid()));
    fs::create_directories(root / "dist");

    // The dist folder exists but is empty, and the generator must still exit with 0.
    const std::string missing = embedded_index(root / "dist", root / "none.cpp");
    EXPECT_NE(missing.find("This build has no editor page"), std::string::npos) << missing;
    EXPECT_NE(missing.find("npm run build"), std::string::npos);

    // The unnamed stream closes at the end of this statement, so the page is fully on disk before
    // the generator reads it.
    std::ofstream(root / "dist/index.html") << "<p>the editor</p>";
    EXPECT_EQ(embedded_index(root / "dist", root / "page.cpp"), "<p>the editor</p>");
    fs::remove_all(root);
}
