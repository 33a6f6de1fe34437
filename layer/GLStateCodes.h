// Direct3D 9 render-state values in OpenGL's terms, for the GL device's parts (GLDeviceStates.cpp
// defines them): comparison functions, stencil operations, blend factors and operations, and
// an ARGB colour as four channels from 0 to 1.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "d3dx9.h"

namespace layer {

GLenum CompareFunc(DWORD f);       // D3DCMP_*; anything else always passes
GLenum StencilOp(DWORD op);        // D3DSTENCILOP_*; anything else keeps
GLenum BlendFactor(DWORD b);       // D3DBLEND_*; anything else is one
GLenum BlendOp(DWORD op);          // D3DBLENDOP_* by number; anything else adds
void Channels(D3DCOLOR c, float out[4]); // red, green, blue, alpha

} // namespace layer
