#include "PointFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DataConvert.h"

namespace host {

std::string ScenePath(const std::string &folder, const std::string &file) {
    const std::filesystem::path path(file);
    return (path.is_absolute() ? path : std::filesystem::path(folder) / path).string();
}

bool ReadableFile(const std::string &path, std::string &why) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return why = "no such file", false;
    if (status.type() == std::filesystem::file_type::directory) return why = "a folder, not a file", false;
    // A FIFO would block the read, a device might never end: only plain files are read.
    if (status.type() != std::filesystem::file_type::regular) return why = "not a plain file", false;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return why = std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "unknown reason"), false;
    return true;
}

namespace {

// Swaps the two separators in the x and y fields of the lines streamed through it. A field
// counts TABs since the last CR (the plug-in's line end), so LF-only lines stay as joined
// as the plug-in reads them.
class DecimalSwap {
  public:
    explicit DecimalSwap(char decimal) : Decimal(decimal) {}
    void Apply(char *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            char &c = bytes[i];
            if (c == '\r') Field = 0;
            else if (c == '\t') ++Field;
            else if (Field < 2 && c == Decimal) c = '.';
            else if (Field < 2 && c == '.') c = Decimal;
        }
    }

  private:
    const char Decimal;
    int Field = 0;
};

} // namespace

bool RewriteDecimal(const std::string &path, char decimal, std::string &written, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = path + ": cannot be read", false;
    written = NewDataFile(std::filesystem::path(path).stem().string() + ".txt", error);
    if (written.empty()) return false;
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    DecimalSwap swap(decimal);
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        swap.Apply(chunk.data(), got);
        out.write(chunk.data(), static_cast<std::streamsize>(got));
    }
    out.close();
    if (in.bad() || !out) return error = "cannot write " + written, false;
    return true;
}

} // namespace host
