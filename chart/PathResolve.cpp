#include "PathResolve.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace framework;

namespace chart {

char PathDelimiter = '\\';

namespace {
bool IsDelimiter(char c) { return c == '\\' || c == '/'; }
} // namespace

bool HasDriveColon(std::string_view text) { return text.find(':') != std::string_view::npos; }

bool IsRooted(std::string_view text) {
#if defined(_WIN32)
    return HasDriveColon(text);
#else
    return HasDriveColon(text) || (!text.empty() && text.front() == '/');
#endif
}

void ChooseDelimiter(std::string_view basePath) {
    PathDelimiter = basePath.find('/') != std::string_view::npos ? '/' : '\\';
}

void StripLastDir(PluginString &r) {
    const size_t length = r.size();
    if (length == 0) return;
    // Positions count from 1, as the folder rules are written.
    auto at = [&](size_t position) { return r[position - 1]; };
    const size_t e = IsDelimiter(at(length)) ? length - 1 : length;
    size_t p = 0;
    for (size_t position = e; position >= 2; --position)
        if (IsDelimiter(at(position))) {
            p = position;
            break;
        }
    if (p == 0) return;
    bool another = false;
    if (p == 2) another = IsDelimiter(at(1));
#if !defined(_WIN32)
    // A POSIX root '/' stands at position 1; the folder directly below it stays, as one
    // directly below a drive root does, but deeper folders may go.
    if (at(1) == '/') another = true;
#endif
    for (size_t position = p - 1; position >= 2 && !another; --position) another = IsDelimiter(at(position));
    if (!another) return; // a folder directly below a root is never removed
    r.resize(p);
}

PluginString HostExecutableFolder() {
    char buffer[4096];
#if defined(_WIN32)
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n >= sizeof buffer) n = 0;
    std::string_view exe(buffer, n);
#else
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    std::string_view exe(buffer, n > 0 && static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : 0);
#endif
    const size_t last = exe.find_last_of("\\/:");
    return last == std::string_view::npos ? PluginString() : PluginString(exe.substr(0, last + 1));
}

void ResolvePath(std::string_view base, std::string_view name, PluginString &r) {
    ChooseDelimiter(base);
    if (IsRooted(name)) {
        r.assign(name);
        return;
    }
    if (IsRooted(base)) {
        r.assign(base.substr(0, base.find_last_of("\\/:") + 1));
    } else {
        r = HostExecutableFolder();
        // Without a base path there is nothing to choose the delimiter from but the
        // executable's own folder.
        if (base.empty()) ChooseDelimiter(r);
        if (!r.empty() && IsDelimiter(r.back())) r.pop_back();
        if (base.empty() || !IsDelimiter(base.front())) r += PathDelimiter;
        r.append(base);
    }
    if (r.empty() || !IsDelimiter(r.back())) r += PathDelimiter;
    size_t i = 0;
    for (; i < name.size() && (name[i] == '.' || IsDelimiter(name[i])); ++i)
        if (name[i] == '.' && i + 1 < name.size() && name[i + 1] == '.') StripLastDir(r);
    r.append(name.substr(i));
}

} // namespace chart
