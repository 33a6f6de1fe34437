#include "Linova.h"

#include "PluginCore.h"

using namespace framework;

namespace chart {

D3DMATRIX IdentityMatrix{};

void SetIdentity(D3DMATRIX &m) {
    m = D3DMATRIX{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

void RunCommand(const uint8_t *, uint32_t, EvalResult &) {}

void GoCharts(uint32_t time, uint8_t &done) {
    CurrentTime = time;
    done = 1;
}

void RenderSlot(int32_t) {}

void DestroyAllCharts() {}

} // namespace chart
