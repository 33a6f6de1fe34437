#include "TestHost.h"
#include "ViewRecord.h"

#include <cstring>
#include <stdexcept>

namespace testing_host {

TestHost *TestHost::Current = nullptr;

TestHost::TestHost(const std::string &library, D3DVIEWPORT9 viewport, bool record)
    : Device(viewport, record) {
    host::HostHeapReset();
    std::string error;
    if (!Library.Load(library, error)) throw std::runtime_error(error);
    View.HostDevice = &Device;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (size_t at : {framework::WorldMatrixAt, framework::ViewMatrixAt, framework::ProjectionMatrixAt})
        framework::WriteMatrix(View, at, identity);
    Current = this;
}

TestHost::TestHost(const std::string &library, IDirect3DDevice9 *device) : TestHost(library) {
    Target = device;
    View.HostDevice = device;
}

TestHost::~TestHost() {
    // A well-behaved host closes what it created before unloading.
    if (Created && Library.Loaded()) Close();
    Unload();
    host::HostHeapReset();
    if (Current == this) Current = nullptr;
}

void HOSTABI_CALL TestHost::Callback(uintptr_t userData, const uint8_t *message, void *replyArea) noexcept {
    TestHost *self = Current;
    const uint16_t code = BlockGetU16(message + HostMsgCodeAt);
    size_t length = 2;
    switch (code) {
    case HostMsgAddSlot: length = HostMsgAddSlotLength; break;
    case HostMsgRemoveSlot: length = HostMsgRemoveSlotLength; break;
    case HostMsgAttach: length = HostMsgAttachLength; break;
    default: break;
    }
    try {
        self->Messages.emplace_back(message, message + length);
        self->UserDataSeen.push_back(userData);
    } catch (...) {
        self->RecordingFailed = true; // never thrown into the plug-in
    }
    auto *reply = static_cast<HostReply *>(replyArea);
    if (code == HostMsgGetView && self->AnswerView) reply->Address = &self->View;
    if (code == HostMsgGetBasePath) {
        reply->Address = self->BasePath.data();
        reply->Count = static_cast<int32_t>(self->BasePath.size());
    }
}

void TestHost::Create(int32_t id, uintptr_t userData) {
    HostLink link{&TestHost::Callback, userData};
    Library.Create(id, &link, Target, &host::HostHeapTable(), 0xDEADBEEF);
    Created = true;
}

void TestHost::Create(const HostAllocatorTable &table, HostProc callback) {
    HostLink link{callback, 0x5EED};
    Library.Create(7, &link, Target, &table, 0xDEADBEEF);
    Created = true;
}

void TestHost::EvalRaw(const uint8_t *block, int32_t lastIndex, EvalResult &result) {
    Library.Eval(block, lastIndex, &result);
}

Reply TestHost::Eval(const Bytes &block) {
    EvalResult result{nullptr, 12345};
    Library.Eval(block.data(), static_cast<int32_t>(block.size()) - 1, &result);
    Reply reply{{}, result.Count, result.Data != nullptr};
    if (result.Data != nullptr) {
        if (!host::HostHeapOwns(result.Data)) throw std::runtime_error("reply block not from the host heap");
        const auto *bytes = static_cast<const uint8_t *>(result.Data);
        reply.Data.assign(bytes, bytes + (result.Count > 0 ? result.Count : 0));
        host::HostHeapTable().Release(result.Data);
    }
    return reply;
}

bool TestHost::Go(uint32_t time) {
    uint8_t done = 0xAA;
    Library.Go(time, &done);
    return done != 0;
}

void TestHost::Render(int32_t slot) { Library.Render(slot); }

void TestHost::Close() {
    Library.Close();
    Created = false;
}

void TestHost::Unload() { Library.Unload(); }

std::vector<Bytes> TestHost::MessagesWithCode(uint16_t code) const {
    std::vector<Bytes> out;
    for (const auto &m : Messages)
        if (m.size() >= 2 && BlockGetU16(m.data() + HostMsgCodeAt) == code) out.push_back(m);
    return out;
}

} // namespace testing_host
