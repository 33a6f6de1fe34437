// Reading and writing the matrices of the host's HostView. The record is packed and the
// host may place it at any address, so its floats are copied, never accessed through
// pointers that assume their alignment.
#pragma once

#include <cstddef>
#include <cstring>

#include <d3dx9.h>

#include "HostAbi.h"

namespace framework {

constexpr size_t ViewMatrixAt = offsetof(HostView, ViewMatrix);
constexpr size_t ProjectionMatrixAt = offsetof(HostView, ProjectionMatrix);
constexpr size_t WorldMatrixAt = offsetof(HostView, WorldMatrix);

inline D3DXMATRIX ReadMatrix(const HostView &view, size_t at) {
    D3DXMATRIX m;
    std::memcpy(&m, reinterpret_cast<const unsigned char *>(&view) + at, sizeof m);
    return m;
}

inline void WriteMatrix(HostView &view, size_t at, const D3DMATRIX &m) {
    std::memcpy(reinterpret_cast<unsigned char *>(&view) + at, &m, sizeof m);
}

} // namespace framework
