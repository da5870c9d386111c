#pragma once
// Small dense matrix of doubles for the coordinate frames: checked element
// access, sizes checked on every product, and an inverse that refuses a
// singular matrix instead of producing infinities. Storage is fixed at 3 x 3
// so nothing is allocated per sample.

#include <Eigen/Core>

#include <stdexcept>
#include <string>

namespace kestra {

inline constexpr const char* kMatrixIndexOutOfRange = "Matrix index out of range!";
inline constexpr const char* kMatrixInconsistentSizes =
    "Inconsistent matrix sizes in multiplication!";
inline constexpr const char* kMatrixSingular = "Inversion of a singular matrix";
inline constexpr const char* kMatrixNonSquare = "Inversion of a non-square matrix";
// Our own: an infinite or NaN value met by a transformation.
inline constexpr const char* kCoordNotFinite = "Value out of range in coordinate transformation.";

// A matrix failure; the text is one of the four above.
class CMatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CMatrix {
public:
    static constexpr int kMaxDim = 3;

    CMatrix() = default; // 0 x 0

    static CMatrix Zero(int rows, int cols);
    static CMatrix Identity(int n);

    int Rows() const { return static_cast<int>(m_m.rows()); }
    int Cols() const { return static_cast<int>(m_m.cols()); }

    // Bounds-checked element access; throws "Matrix index out of range!".
    double& At(int row, int col);
    double At(int row, int col) const;

    CMatrix operator*(const CMatrix& rhs) const;
    CMatrix Transpose() const;
    // Throws on a non-square matrix, and on one that is singular or has
    // elements that are not finite (it has no usable inverse either).
    CMatrix Inverse() const;

    bool AllFinite() const { return m_m.allFinite(); }

private:
    using Storage =
        Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kMaxDim, kMaxDim>;
    explicit CMatrix(const Storage& m) : m_m(m) {}
    static void CheckSize(int rows, int cols);

    Storage m_m;
};

} // namespace kestra
