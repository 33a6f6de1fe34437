// Path resolution on arbitrary base paths and names (split at the first zero byte): no
// crash, and a result no longer than its parts put together.
#include <cstdlib>
#include <string>
#include <string_view>

#include "PointFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    const size_t zero = all.find('\0');
    const std::string_view base = all.substr(0, zero), name = zero == std::string_view::npos ? "" : all.substr(zero + 1);
    framework::PluginString result;
    chart::ResolvePath(base, name, result);
    framework::PluginString strip(base);
    chart::StripLastDir(strip);
    if (strip.size() > base.size()) std::abort();
    const size_t bound = base.size() + name.size() + chart::HostExecutableFolder().size() + 2;
    if (result.size() > bound) std::abort();
    return 0;
}
