/*
 * Checks the D3DX look-at, perspective and vector transform functions against values worked out by
 * hand. Vectors are rows multiplied from the left, so a translation sits in the last matrix row,
 * elements 12 to 14.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <d3dx9.h>

namespace {

void ExpectMatrix(const D3DXMATRIX &m, const float (&expected)[16]) {
    // Elements run row by row: 14 is row 3, column 2.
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
    // The axes fill the columns, and the 5 is minus the dot product of the z axis and the eye.
    ExpectMatrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1});
}

TEST(D3DXMatrixLookAtLH, DegenerateUpGivesNoNaN) {
    // Up is parallel to the view direction, so their cross product is zero and has no direction to
    // normalise.
    D3DXVECTOR3 eye{0, 0, 0}, at{0, 1, 0}, up{0, 1, 0};
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(m.m[i / 4][i % 4]));
}

TEST(D3DXMatrixPerspectiveFovLH, MatchesTheDocumentedForm) {
    // Expected values worked out by hand: y scale = cot(fov / 2), x scale = y / aspect,
    // z row = zf / (zf - zn), translation = -zn * zf / (zf - zn).
    struct Case {
        float Fov, Aspect, Near, Far;
        // Second case: cot(fov / 2) = 2, x scale 2 / 2 = 1, z 3 / (3 - 1) = 1.5.
        float Expected[16];
    } cases[] = {
        {1.5707964f, 4.0f / 3.0f, 0.01f, 1000000.0f, {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.00000001f, 1, 0, 0, -0.0100000001f, 0}},
        {2.0f * std::atan(0.5f), 2.0f, 1.0f, 3.0f, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
    };
    for (const Case &c : cases) {
        D3DXMATRIX m;
        D3DXMatrixPerspectiveFovLH(&m, c.Fov, c.Aspect, c.Near, c.Far);
        ExpectMatrix(m, c.Expected);
    }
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
    // Storing x (1 becomes 90) before w is computed would spoil w.
    D3DXVec4Transform(&v, &v, &m); // in place
    EXPECT_EQ(v.x, out.x);
    EXPECT_EQ(v.w, out.w);
}
