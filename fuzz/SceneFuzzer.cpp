// The scene-script parser on arbitrary text: no crash, and a script that parses gives
// blocks with a command code, while one that does not gives no entries and placed errors.
#include <cstdlib>
#include <string>

#include "Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const host::Scene scene = host::ParseScene(std::string(reinterpret_cast<const char *>(data), size), "fuzz.scene");
    if (scene.Ok()) {
        for (const host::SceneEntry &e : scene.Entries)
            if (e.Block.size() < 2 || e.Line < 1) std::abort();
        if (scene.FrameCount() == 0) std::abort();
    } else {
        if (!scene.Entries.empty()) std::abort();
        for (const host::SceneError &e : scene.Errors)
            if (e.Line < 1 || e.Column < 1) std::abort();
    }
    return 0;
}
