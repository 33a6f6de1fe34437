// D3DXCreateFontA: packs the arguments into a font description and asks the device for a
// font of its own kind, so fonts always draw on the device they were made for.
#include <cstring>

#include "d3dx9.h"

HRESULT D3DXCreateFontA(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight,
                        UINT MipLevels, BOOL Italic, DWORD CharSet, DWORD OutputPrecision,
                        DWORD Quality, DWORD PitchAndFamily, LPCSTR pFaceName, LPD3DXFONT *ppFont) {
    if (ppFont == nullptr) return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    if (pDevice == nullptr) return D3DERR_INVALIDCALL;
    D3DXFONT_DESCA desc{};
    desc.Height = Height;
    desc.Width = Width;
    desc.Weight = Weight;
    desc.MipLevels = MipLevels;
    desc.Italic = Italic;
    desc.CharSet = static_cast<BYTE>(CharSet);
    desc.OutputPrecision = static_cast<BYTE>(OutputPrecision);
    desc.Quality = static_cast<BYTE>(Quality);
    desc.PitchAndFamily = static_cast<BYTE>(PitchAndFamily);
    if (pFaceName != nullptr) {
        std::strncpy(desc.FaceName, pFaceName, LF_FACESIZE - 1);
        desc.FaceName[LF_FACESIZE - 1] = '\0';
    }
    return pDevice->LayerCreateFont(&desc, ppFont);
}
