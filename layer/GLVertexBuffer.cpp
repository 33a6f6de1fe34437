// GLVertexBuffer - vertex buffers of the GL device: Lock/Unlock on a copy kept on this side,
// uploaded to the driver when a draw first reads it; and the device's CreateVertexBuffer,
// SetFVF (the 16-byte XYZ|DIFFUSE vertex only) and SetStreamSource.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

namespace layer {

GLVertexBuffer::GLVertexBuffer(UINT length) : Length(length), Shadow(length) { glGenBuffers(1, &Name); }

GLVertexBuffer::~GLVertexBuffer() { glDeleteBuffers(1, &Name); }

ULONG GLVertexBuffer::Release() {
    if (Refs == 0) return 0;
    const ULONG left = --Refs;
    if (left == 0) delete this;
    return left;
}

HRESULT GLVertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD) {
    const UINT size = SizeToLock == 0 && OffsetToLock <= Length ? Length - OffsetToLock : SizeToLock;
    if (ppbData == nullptr || Locked || OffsetToLock > Length || size > Length - OffsetToLock) return D3DERR_INVALIDCALL;
    Locked = true;
    LockedFrom = OffsetToLock;
    LockedSize = size;
    *ppbData = Shadow.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT GLVertexBuffer::Unlock() {
    if (!Locked) return D3DERR_INVALIDCALL;
    Locked = false;
    if (LockedSize == 0) return D3D_OK;
    if (DirtyFrom == DirtyTo) DirtyFrom = LockedFrom, DirtyTo = LockedFrom + LockedSize;
    else DirtyFrom = std::min(DirtyFrom, LockedFrom), DirtyTo = std::max(DirtyTo, LockedFrom + LockedSize);
    return D3D_OK;
}

unsigned GLVertexBuffer::Uploaded() {
    if (DirtyFrom == DirtyTo) return Name;
    glBindBuffer(GL_ARRAY_BUFFER, Name);
    // The whole buffer is given new storage rather than written over: a draw of this frame
    // may still read the old contents, and writing into them would make the driver wait for
    // that draw to finish (llvmpipe: every lock of a buffer drawn this frame a full stall).
    if (!Stored || (DirtyFrom == 0 && DirtyTo == Shadow.size()))
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Shadow.size()), Shadow.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, DirtyFrom, DirtyTo - DirtyFrom, Shadow.data() + DirtyFrom);
    Stored = true;
    DirtyFrom = DirtyTo = 0;
    return Name;
}

HRESULT GLDevice::CreateVertexBuffer(UINT Length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9 **ppVertexBuffer,
                                     HANDLE *) {
    if (ppVertexBuffer == nullptr) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (Length == 0) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = new GLVertexBuffer(Length);
    return D3D_OK;
}

HRESULT GLDevice::SetFVF(DWORD FVF) {
    return FVF == (D3DFVF_XYZ | D3DFVF_DIFFUSE) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes,
                                  UINT Stride) {
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    auto *buffer = static_cast<GLVertexBuffer *>(pStreamData);
    if (buffer != nullptr) buffer->AddRef(); // the stream holds the buffer, as Direct3D's does
    if (Stream != nullptr) Stream->Release();
    Stream = buffer;
    StreamOffset = OffsetInBytes;
    StreamStride = Stride == 0 ? 16 : Stride;
    return D3D_OK;
}
} // namespace layer
