// D3DX math helpers: 4-vector transform, left-handed look-at and perspective matrices.
// Row-vector convention (v * M), as Direct3D 9 uses it.
#include <cmath>

#include "d3dx9.h"

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

D3DXVECTOR3 Cross(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero, as D3DX's normalisation does, rather than becoming NaN.
D3DXVECTOR3 Normalize(const D3DXVECTOR3 &v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, const D3DXMATRIX *pM) {
    const D3DXVECTOR4 v = *pV; // pOut may alias pV
    const auto &m = pM->m;
    pOut->x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0];
    pOut->y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1];
    pOut->z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2];
    pOut->w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3];
    return pOut;
}

D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *pOut, const D3DXVECTOR3 *pEye, const D3DXVECTOR3 *pAt,
                               const D3DXVECTOR3 *pUp) {
    const D3DXVECTOR3 z = Normalize(Sub(*pAt, *pEye));
    const D3DXVECTOR3 x = Normalize(Cross(*pUp, z));
    const D3DXVECTOR3 y = Cross(z, x);
    const D3DXVECTOR3 eye = *pEye;
    auto &m = pOut->m;
    m[0][0] = x.x; m[0][1] = y.x; m[0][2] = z.x; m[0][3] = 0.0f;
    m[1][0] = x.y; m[1][1] = y.y; m[1][2] = z.y; m[1][3] = 0.0f;
    m[2][0] = x.z; m[2][1] = y.z; m[2][2] = z.z; m[2][3] = 0.0f;
    m[3][0] = -Dot(x, eye); m[3][1] = -Dot(y, eye); m[3][2] = -Dot(z, eye); m[3][3] = 1.0f;
    return pOut;
}

D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                       FLOAT zf) {
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / Aspect;
    auto &m = pOut->m;
    for (auto &row : m)
        for (float &value : row) value = 0.0f;
    m[0][0] = xScale;
    m[1][1] = yScale;
    m[2][2] = zf / (zf - zn);
    m[2][3] = 1.0f;
    m[3][2] = -zn * zf / (zf - zn);
    return pOut;
}
