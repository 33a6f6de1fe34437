#include <cmath>

#include <gtest/gtest.h>

#include <d3dx9.h>

namespace {

void ExpectMatrix(const D3DXMATRIX &m, const float (&expected)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i / 4][i % 4], expected[i], 1e-6f) << "element " << i;
}

} // namespace

TEST(D3DXMatrixLookAtLH, LookingDownPositiveZFromMinusOneIsATranslation) {
    D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
}

TEST(D3DXMatrixLookAtLH, BuildsTheBasisFromEyeAtAndUp) {
    // Looking along -x from (5, 0, 0): z axis = (-1,0,0), x axis = up x z = (0,0,1).
    D3DXVECTOR3 eye{5, 0, 0}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    ExpectMatrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1});
}

TEST(D3DXMatrixLookAtLH, DegenerateUpGivesNoNaN) {
    D3DXVECTOR3 eye{0, 0, 0}, at{0, 1, 0}, up{0, 1, 0};
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(m.m[i / 4][i % 4]));
}

TEST(D3DXMatrixPerspectiveFovLH, MatchesTheDocumentedForm) {
    D3DXMATRIX m;
    const float fov = 1.5707964f, aspect = 4.0f / 3.0f, zn = 0.01f, zf = 1000000.0f;
    D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf);
    const float y = 1.0f / std::tan(fov / 2.0f);
    ExpectMatrix(m, {y / aspect, 0, 0, 0, 0, y, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0});
    EXPECT_NEAR(m._11, 0.75f, 1e-6f);
    EXPECT_NEAR(m._22, 1.0f, 1e-6f);
}

TEST(D3DXVec4Transform, MultipliesARowVectorByTheMatrix) {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
    D3DXVECTOR4 v{1, 2, 3, 4};
    D3DXVECTOR4 out;
    D3DXVec4Transform(&out, &v, &m);
    // column j: 1*m0j + 2*m1j + 3*m2j + 4*m3j
    EXPECT_EQ(out.x, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    EXPECT_EQ(out.y, 1 * 2 + 2 * 6 + 3 * 10 + 4 * 14);
    EXPECT_EQ(out.z, 1 * 3 + 2 * 7 + 3 * 11 + 4 * 15);
    EXPECT_EQ(out.w, 1 * 4 + 2 * 8 + 3 * 12 + 4 * 16);
    D3DXVec4Transform(&v, &v, &m); // in place
    EXPECT_EQ(v.x, out.x);
    EXPECT_EQ(v.w, out.w);
}
