// The chart plug-in: charts (TLinova) with their lines (TLinova_Line), kept in ChartSlots.
#pragma once

#include <cstdint>

#include <d3d9.h>

#include "HostAbi.h"

namespace chart {

extern D3DMATRIX IdentityMatrix;
void SetIdentity(D3DMATRIX &m);

// Runs command block `block` of `size` (>= 2) bytes; `result` was cleared by the caller.
void RunCommand(const uint8_t *block, uint32_t size, EvalResult &result);
// Stores the time, advances every running animation and reports whether all is at rest.
void GoCharts(uint32_t time, uint8_t &done);
void RenderSlot(int32_t slot);
// Destroys every chart in slot order (Close).
void DestroyAllCharts();

} // namespace chart
