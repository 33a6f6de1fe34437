// The documents stay true: every scene snippet of README.md and docs/ is a scene that
// `stage check` accepts, the README's first scene renders a frame with its line in it, every
// link and picture points at a file (and heading) that exists, and every option a command's
// help names is in the commands page.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MarkdownDocs.h"
#include "PngImage.h"
#include "StageProgram.h"
#include "TempFolder.h"

using namespace testing_files;

namespace {

const std::string Root = SOURCE_DIR;

// A fragment (a block marked "scene fragment") is checked after these lines, which give it a
// chart c with a line l, and a camera cam on slot 1, to name.
const std::string FragmentPrelude = "chart c\nline l chart=c\ncamera cam slot=1\n";
const int FragmentPreludeLines = 3;

std::vector<MarkdownDoc> Documents() {
    std::vector<MarkdownDoc> docs;
    for (const std::string &path : DocumentPaths(Root)) docs.push_back(ReadMarkdown(Root, path));
    return docs;
}

// A folder where a snippet's loads find the bundled data: the files of examples/ and
// examples/gallery/ linked into it.
class SnippetFolder {
  public:
    SnippetFolder() : Temp("doc-snippet") {
        for (const char *folder : {"/examples", "/examples/gallery"})
            for (const auto &entry : std::filesystem::directory_iterator(Root + folder))
                if (entry.is_regular_file() && entry.path().extension() != ".scene")
                    std::filesystem::create_symlink(entry.path(), Temp.Path + entry.path().filename().string());
    }
    // Writes the scene and gives its path.
    std::string Scene(const std::string &text) {
        const std::string path = Temp.Path + "snippet.scene";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    std::string Path() const { return Temp.Path; }

  private:
    TempFolder Temp;
};

// stage's "PATH:LINE:COLUMN: message" lines, with PATH:LINE turned into the document's own.
std::string AtDocumentLines(const std::string &output, const std::string &scenePath, const std::string &doc,
                            int firstLine) {
    const std::regex at(std::regex_replace(scenePath, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + R"(:(\d+):)");
    std::string out;
    std::smatch m;
    std::string rest = output;
    while (std::regex_search(rest, m, at)) {
        out += m.prefix().str() + doc + ":" + std::to_string(firstLine + std::stoi(m[1].str()) - 1) + ":";
        rest = m.suffix().str();
    }
    return out + rest;
}

bool IsScene(const CodeBlock &b) { return b.Info == "scene" || b.Info == "scene fragment"; }

} // namespace

TEST(Docs, EverySceneSnippetIsASceneThatStageChecks) {
    SnippetFolder folder;
    int snippets = 0;
    for (const MarkdownDoc &doc : Documents()) {
        for (const CodeBlock &block : doc.Blocks) {
            if (block.Info.rfind("scene", 0) == 0 && !IsScene(block))
                ADD_FAILURE() << doc.Path << ":" << block.Line - 1 << ": unknown marker ```" << block.Info
                              << " (scene or scene fragment)";
            if (!IsScene(block)) continue;
            ++snippets;
            const bool fragment = block.Info == "scene fragment";
            const std::string path = folder.Scene(fragment ? FragmentPrelude + block.Text : block.Text);
            const Outcome check = RunStage(STAGE_PROGRAM, "check '" + path + "'");
            EXPECT_EQ(check.Exit, 0) << doc.Path << ":" << block.Line << ": the snippet is no scene stage checks:\n"
                                     << AtDocumentLines(check.Output, path, doc.Path,
                                                        block.Line - (fragment ? FragmentPreludeLines : 0));
        }
    }
    EXPECT_GT(snippets, 0) << "the documents show scenes";
}

TEST(Docs, TheReadmesFirstSceneRendersItsLine) {
    const MarkdownDoc readme = ReadMarkdown(Root, "README.md");
    auto first = std::find_if(readme.Blocks.begin(), readme.Blocks.end(),
                              [](const CodeBlock &b) { return b.Info == "scene"; });
    ASSERT_NE(first, readme.Blocks.end()) << "the README shows a first scene";
    SnippetFolder folder;
    const std::string png = folder.Path() + "frame.png";
    const Outcome render = RunStage(STAGE_PROGRAM, "render '" + folder.Scene(first->Text) + "' -o '" + png + "' --quiet");
    ASSERT_EQ(render.Exit, 0) << render.Output;
    const Image image = ReadPng(png);
    ASSERT_GT(image.Width, 0u) << render.Output;
    // The chrome around a chart is greys; the line is a colour. Count the pixels of colour.
    size_t coloured = 0;
    for (size_t i = 0; i < image.Rgba.size(); i += 4) {
        const uint8_t *p = &image.Rgba[i];
        coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
    }
    EXPECT_GT(coloured, image.Width / 2) << "the last frame shows a line across the plot";
}

TEST(Docs, EveryLinkAndPicturePointsAtAFileThatExists) {
    std::map<std::string, MarkdownDoc> byPath;
    for (MarkdownDoc &doc : Documents()) byPath[doc.Path] = std::move(doc);
    int links = 0;
    for (const auto &[path, doc] : byPath) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        for (const Link &link : doc.Links) {
            const std::string &t = link.Target;
            if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0 || t.rfind("mailto:", 0) == 0) continue;
            ++links;
            const size_t hash = t.find('#');
            const std::string file = t.substr(0, hash), anchor = hash == std::string::npos ? "" : t.substr(hash + 1);
            const std::string target =
                file.empty() ? path : (folder / file).lexically_normal().generic_string();
            SCOPED_TRACE(path + ":" + std::to_string(link.Line) + ": (" + t + ")");
            EXPECT_FALSE(target.rfind("..", 0) == 0) << "the link leaves the source tree";
            EXPECT_TRUE(std::filesystem::exists(Root + "/" + target)) << "no such file: " << target;
            if (anchor.empty()) continue;
            auto linked = byPath.find(target);
            ASSERT_NE(linked, byPath.end()) << "a heading link into a file that is no document";
            EXPECT_TRUE(linked->second.Anchors.count(anchor)) << "no heading makes #" << anchor << " in " << target;
        }
    }
    EXPECT_GT(links, 0);
}

// The options each command's help names are in docs/commands.md, where they are explained.
TEST(Docs, EveryOptionOfTheHelpIsInTheCommandsPage) {
    std::ifstream in(Root + "/docs/commands.md", std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    const std::regex option(R"((^|[\s\[])(--[a-z][a-z-]*))");
    for (const char *command : {"render", "preview", "check", "check-data", "convert"}) {
        const Outcome help = RunStage(STAGE_PROGRAM, std::string(command) + " --help");
        ASSERT_EQ(help.Exit, 0) << command;
        std::set<std::string> options;
        for (std::sregex_iterator it(help.Output.begin(), help.Output.end(), option), end; it != end; ++it)
            options.insert((*it)[2].str());
        for (const std::string &o : options)
            EXPECT_NE(page.find("`" + o), std::string::npos) << "stage " << command << " --help names " << o
                                                             << ", which docs/commands.md does not explain";
    }
}
