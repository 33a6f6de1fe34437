// The camera plug-in behind the shared exports: two attach messages, never a reply.
#include "Orbita.h"
#include "PluginHooks.h"

const framework::TPluginHooks framework::Plugin = {
    2,    // HostMsgAttach twice
    -1,   // no reply: Count -1
    true, // Result is set for every call
    false,
    camera::EmptyTable,
    [](const uint8_t *block, uint32_t size, EvalResult &) { camera::RunCommand(block, size); },
    camera::GoCameras,
    camera::RenderSlot,
    camera::CloseCameras,
};
