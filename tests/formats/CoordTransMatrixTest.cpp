/*
 * Checks CMatrix in two ways. Each failing operation must throw CMatrixError with a fixed text,
 * and a 3x3 example must give an exact transpose and product and an inverse that multiplies back
 * to identity. ErrorOf runs one operation and returns the caught text, or an empty string when
 * nothing was thrown, so a case that fails to throw shows up as a mismatch against "".
 */
#include "formats/CoordTransMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace kestra;

namespace {

// Only CMatrixError is caught, so any other exception escapes and fails the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CMatrixError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CMatrix, FailuresCarryTheirTexts)
{
    const CMatrix m23 = CMatrix::Zero(2, 3);
    struct Case {
        const char* what;
        std::function<void()> op;
        const char* text;
    };
    // Zero(4, 1) fails with the index text, so a matrix of four rows is refused. A NaN on the
    // diagonal and a subnormal diagonal, whose reciprocals overflow to infinity, must both be
    // reported as singular.
    const Case cases[] = {
        {"row past the end", [&] { (void)m23.At(2, 0); }, "Matrix index out of range!"},
        {"negative column", [&] { (void)m23.At(0, -1); }, "Matrix index out of range!"},
        {"larger than the storage", [] { (void)CMatrix::Zero(4, 1); }, "Matrix index out of range!"},
        {"2x3 times 2x3", [&] { (void)(m23 * m23); }, "Inconsistent matrix sizes in multiplication!"},
        {"inverse of 2x3", [&] { (void)m23.Inverse(); }, "Inversion of a non-square matrix"},
        {"inverse of zero", [] { (void)CMatrix::Zero(3, 3).Inverse(); }, "Inversion of a singular matrix"},
        {"inverse with NaN",
         [] {
             CMatrix m = CMatrix::Identity(3);
             m.At(1, 1) = std::numeric_limits<double>::quiet_NaN();
             (void)m.Inverse();
         },
         "Inversion of a singular matrix"},
        {"inverse that overflows",
         [] {
             CMatrix m = CMatrix::Identity(3);
             for (int i = 0; i < 3; ++i) m.At(i, i) = 1e-320; // subnormal: 1/x is infinite
             (void)m.Inverse();
         },
         "Inversion of a singular matrix"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.op), c.text) << c.what;
}

TEST(CMatrix, ProductTransposeAndInverse)
{
    CMatrix a = CMatrix::Zero(3, 3);
    // Expanding along the first row: 2 x (3 x 4 - 0 x 1) + 1 x (1 x 1 - 3 x 0) = 24 + 1 = 25, so
    // the matrix is invertible.
    const double v[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}; // det = 25
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.At(r, c) = v[r][c];

    // t(0, 1) is a(1, 0) = 1, and t(2, 0) is a(0, 2) = 1.
    const CMatrix t = a.Transpose();
    EXPECT_EQ(t.At(0, 1), 1.0);
    EXPECT_EQ(t.At(2, 0), 1.0);

    // Entries of the inverse such as 12/25 are inexact in binary, hence the 1e-12 tolerance.
    const CMatrix i = a * a.Inverse();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(i.At(r, c), r == c ? 1.0 : 0.0, 1e-12);

    CMatrix col = CMatrix::Zero(3, 1);
    col.At(0, 0) = 1;
    col.At(1, 0) = 2;
    col.At(2, 0) = 3;
    // Row by row: 2 x 1 + 0 x 2 + 1 x 3 = 5, 1 + 6 + 0 = 7, and 0 + 2 + 12 = 14, giving a 3x1
    // result.
    const CMatrix p = a * col;
    ASSERT_EQ(p.Rows(), 3);
    ASSERT_EQ(p.Cols(), 1);
    EXPECT_EQ(p.At(0, 0), 5.0);
    EXPECT_EQ(p.At(1, 0), 7.0);
    EXPECT_EQ(p.At(2, 0), 14.0);
}
