// Reading the project's Markdown documents as a test needs them: their fenced code blocks
// (with the line each starts on), their links and images, and the anchors their headings make.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testing_files {

struct CodeBlock {
    std::string Info; // what follows the opening fence: "scene", "scene fragment", "sh", ...
    int Line = 0;     // of the block's first line of code (the line after the fence), from 1
    std::string Text; // the lines between the fences, each ended by '\n'
};

struct Link {
    std::string Target; // as written between the parentheses
    int Line = 0;
};

struct MarkdownDoc {
    std::string Path; // relative to the source tree, for messages
    std::vector<CodeBlock> Blocks;
    std::vector<Link> Links;
    std::set<std::string> Anchors; // the fragment ids of its headings
};

// A heading's fragment id as the common Markdown renderers make it: lower case, characters
// other than letters, digits, '-', '_' and blanks dropped, blanks turned into '-'; a repeated
// id gets "-1", "-2", ... Characters beyond ASCII are kept, as those renderers keep letters,
// except the General Punctuation block (U+2000 to U+207F: dashes, curly quotes, ellipsis).
inline std::string HeadingAnchor(const std::string &heading) {
    std::string id;
    for (size_t i = 0; i < heading.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(heading[i]);
        const bool punctuation = c == 0xE2 && i + 2 < heading.size() &&
                                 (static_cast<unsigned char>(heading[i + 1]) & 0xFE) == 0x80;
        if (punctuation) i += 2;
        else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) id += static_cast<char>(std::tolower(c));
        else if (c == ' ') id += '-';
    }
    return id;
}

// "](target)" occurrences of a line outside inline code: links and images alike.
inline void FindLinks(const std::string &line, int lineNo, std::vector<Link> &links) {
    bool code = false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '`') code = !code;
        if (code || line[i] != ']' || line[i + 1] != '(') continue;
        const size_t end = line.find(')', i + 2);
        if (end == std::string::npos) continue;
        std::string target = line.substr(i + 2, end - i - 2);
        const size_t blank = target.find(' '); // a title: [text](path "title")
        if (blank != std::string::npos) target.resize(blank);
        links.push_back({target, lineNo});
    }
}

inline MarkdownDoc ReadMarkdown(const std::string &root, const std::string &path) {
    MarkdownDoc doc;
    doc.Path = path;
    std::ifstream in(root + "/" + path, std::ios::binary);
    std::string line;
    std::map<std::string, int> seen;
    CodeBlock *open = nullptr;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("```", 0) == 0) {
            if (open != nullptr) {
                open = nullptr;
            } else {
                doc.Blocks.push_back({line.substr(3), n + 1, ""});
                open = &doc.Blocks.back();
            }
            continue;
        }
        if (open != nullptr) {
            open->Text += line + "\n";
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            const size_t text = line.find_first_not_of('#');
            if (text != std::string::npos && line[text] == ' ') {
                const std::string id = HeadingAnchor(line.substr(text + 1));
                const int repeat = seen[id]++;
                doc.Anchors.insert(repeat == 0 ? id : id + "-" + std::to_string(repeat));
            }
        }
        FindLinks(line, n, doc.Links);
    }
    return doc;
}

// README.md and every .md file under docs/, relative to `root`, in a stable order.
inline std::vector<std::string> DocumentPaths(const std::string &root) {
    std::vector<std::string> paths = {"README.md"};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root + "/docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            paths.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    std::sort(paths.begin() + 1, paths.end());
    return paths;
}

} // namespace testing_files
