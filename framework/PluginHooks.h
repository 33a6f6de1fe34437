// What a plug-in gives the shared exports: how it attaches, how its Eval answers, and the
// functions that carry out its commands, frames, drawing and Close. Each plug-in library
// defines `Plugin` once; framework/Exports.cpp defines the seven exports around it.
#pragma once

#include <cstdint>

#include "HostAbi.h"

namespace framework {

struct TPluginHooks {
    uint16_t AttachKinds;         // HostMsgAttach messages Create sends (kinds 1..AttachKinds)
    int32_t NoReplyCount;         // EvalResult.Count of a command that gives no reply block
    bool ResultSetForEveryEval;   // true: Result is set even for a block without a command code
    bool NeedsResult;             // true: commands may reply, so Eval without a Result runs none
    void (*Created)();            // the plug-in's own last step of Create
    void (*RunCommand)(const uint8_t *block, uint32_t size, EvalResult &result);
    void (*Go)(uint32_t time, uint8_t &done);
    void (*Render)(int32_t slot);
    void (*Close)();              // withdraws and frees every object
};

extern const TPluginHooks Plugin;

} // namespace framework
