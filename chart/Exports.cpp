// The chart plug-in behind the shared exports: one attach message, replies with handles.
#include "Linova.h"
#include "PluginHooks.h"

const framework::TPluginHooks framework::Plugin = {
    1,     // HostMsgAttach once
    0,     // no reply: Count 0
    false, // a block without a command code leaves Result as the host passed it
    true,  // create commands reply
    [] { chart::SetIdentity(chart::Library.IdentityMatrix); },
    chart::RunCommand,
    chart::GoCharts,
    chart::RenderSlot,
    chart::DestroyAllCharts,
};
