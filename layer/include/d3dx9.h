// d3dx9.h - the subset of D3DX 9 that the plug-ins and hosts use, for builds without the
// platform SDK: the font interface (DrawTextA, DrawTextW), font creation (delegated to the
// device) and three math helpers.
#pragma once

#include "d3d9.h"

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400

#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define LF_FACESIZE 32

struct D3DXVECTOR3 {
    FLOAT x, y, z;
};

struct D3DXVECTOR4 {
    FLOAT x, y, z, w;
};

struct D3DXMATRIX : D3DMATRIX {};

struct D3DXFONT_DESCA {
    INT Height;
    UINT Width;
    UINT Weight;
    UINT MipLevels;
    BOOL Italic;
    BYTE CharSet;
    BYTE OutputPrecision;
    BYTE Quality;
    BYTE PitchAndFamily;
    char FaceName[LF_FACESIZE];
};

struct ID3DXSprite;
typedef ID3DXSprite *LPD3DXSPRITE;

struct ID3DXFont : IUnknown {
    // Draws zero-terminated (Count -1) or counted 8-bit text; gives the text height. With
    // DT_CALCRECT nothing is drawn: the rectangle's right and bottom are set to the text's extent.
    virtual INT DrawTextA(LPD3DXSPRITE pSprite, LPCSTR pString, INT Count, LPRECT pRect,
                          DWORD Format, D3DCOLOR Color) = 0;
    // The same for UTF-16 text; Count is in 16-bit units.
    virtual INT DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR pString, INT Count, LPRECT pRect,
                          DWORD Format, D3DCOLOR Color) = 0;
};
typedef ID3DXFont *LPD3DXFONT;

HRESULT D3DXCreateFontA(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight,
                        UINT MipLevels, BOOL Italic, DWORD CharSet, DWORD OutputPrecision,
                        DWORD Quality, DWORD PitchAndFamily, LPCSTR pFaceName, LPD3DXFONT *ppFont);

D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, const D3DXMATRIX *pM);
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *pOut, const D3DXVECTOR3 *pEye, const D3DXVECTOR3 *pAt,
                               const D3DXVECTOR3 *pUp);
// As in D3DX, where it is inline too: writes the identity matrix.
inline D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *pOut) {
    *pOut = D3DXMATRIX{};
    pOut->_11 = pOut->_22 = pOut->_33 = pOut->_44 = 1.0f;
    return pOut;
}
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                       FLOAT zf);
