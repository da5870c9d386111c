#include "formats/CoordTransMatrix.h"

#include <Eigen/LU>

namespace kestra {

void CMatrix::CheckSize(int rows, int cols)
{
    if (rows < 0 || cols < 0 || rows > kMaxDim || cols > kMaxDim)
        throw CMatrixError(kMatrixIndexOutOfRange);
}

CMatrix CMatrix::Zero(int rows, int cols)
{
    CheckSize(rows, cols);
    return CMatrix(Storage::Zero(rows, cols));
}

CMatrix CMatrix::Identity(int n)
{
    CheckSize(n, n);
    return CMatrix(Storage::Identity(n, n));
}

double& CMatrix::At(int row, int col)
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        throw CMatrixError(kMatrixIndexOutOfRange);
    return m_m(row, col);
}

double CMatrix::At(int row, int col) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        throw CMatrixError(kMatrixIndexOutOfRange);
    return m_m(row, col);
}

CMatrix CMatrix::operator*(const CMatrix& rhs) const
{
    if (Cols() != rhs.Rows()) throw CMatrixError(kMatrixInconsistentSizes);
    return CMatrix(Storage(m_m * rhs.m_m));
}

CMatrix CMatrix::Transpose() const { return CMatrix(Storage(m_m.transpose())); }

CMatrix CMatrix::Inverse() const
{
    if (Rows() != Cols()) throw CMatrixError(kMatrixNonSquare);
    if (!m_m.allFinite()) throw CMatrixError(kMatrixSingular);
    // Full pivoting gives a rank test relative to the largest pivot, so a
    // matrix that is singular up to rounding is refused as well.
    const Eigen::FullPivLU<Storage> lu(m_m);
    if (!lu.isInvertible()) throw CMatrixError(kMatrixSingular);
    Storage inv = lu.inverse();
    // A nearly-zero matrix can pass the relative test yet overflow.
    if (!inv.allFinite()) throw CMatrixError(kMatrixSingular);
    return CMatrix(inv);
}

} // namespace kestra
