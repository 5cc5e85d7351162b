// The engine's arrays as the control's array parameters see them: a lower bound per
// dimension, one or two dimensions (first index varying fastest in storage), and a
// "never dimensioned" state that has no storage at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "host_services/values/runtime_error.h"

namespace hs {

template <class T>
class HostArray {
public:
    HostArray() = default;
    static HostArray OneDim(long lbound, long ubound) {
        HostArray a;
        a.ReDim(lbound, ubound);
        return a;
    }
    static HostArray FromVector(std::vector<T> values, long lbound = 0) {
        HostArray a;
        a.dims_ = 1;
        a.lb_[0] = lbound;
        a.count_[0] = static_cast<long>(values.size());
        a.data_ = std::move(values);
        return a;
    }

    bool IsDimensioned() const { return dims_ != 0; }
    int Dims() const { return dims_; }
    long LBound(int dim = 1) const { return Check(dim), lb_[dim - 1]; }
    long UBound(int dim = 1) const { return Check(dim), lb_[dim - 1] + count_[dim - 1] - 1; }
    long Count(int dim = 1) const { return Check(dim), count_[dim - 1]; }
    std::size_t ElementSize() const { return sizeof(T); }
    std::size_t size() const { return data_.size(); }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    std::vector<T>& storage() { return data_; }
    const std::vector<T>& storage() const { return data_; }

    // ReDim to lbound..ubound (ubound < lbound raises error 9, like the engine).
    void ReDim(long lbound, long ubound) {
        if (ubound < lbound) throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        Allocate(Elements(Span(lbound, ubound), 1));
        dims_ = 1;
        lb_[0] = lbound;
        count_[0] = static_cast<long>(Span(lbound, ubound));
        lb_[1] = 0;
        count_[1] = 1;
    }
    void ReDim(long lb1, long ub1, long lb2, long ub2) {
        if (ub1 < lb1 || ub2 < lb2)
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        Allocate(Elements(Span(lb1, ub1), Span(lb2, ub2)));
        dims_ = 2;
        lb_[0] = lb1;
        count_[0] = static_cast<long>(Span(lb1, ub1));
        lb_[1] = lb2;
        count_[1] = static_cast<long>(Span(lb2, ub2));
    }
    // ReDim Preserve: only the last dimension's upper bound may change (error 9 otherwise);
    // the elements that stay in range keep their values, new ones are zero. On an array
    // never dimensioned it is a plain ReDim. Growth is amortised, so growing one element
    // or one table at a time stays linear overall.
    void ReDimPreserve(long lbound, long ubound) {
        if (!IsDimensioned()) return ReDim(lbound, ubound);
        if (dims_ != 1 || lbound != lb_[0] || ubound < lbound)
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        Resize(Elements(Span(lbound, ubound), 1));
        count_[0] = static_cast<long>(Span(lbound, ubound));
    }
    void ReDimPreserve(long lb1, long ub1, long lb2, long ub2) {
        if (!IsDimensioned()) return ReDim(lb1, ub1, lb2, ub2);
        if (dims_ != 2 || lb1 != lb_[0] || Span(lb1, ub1) != count_[0] || lb2 != lb_[1] || ub2 < lb2)
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        Resize(Elements(count_[0], Span(lb2, ub2)));
        count_[1] = static_cast<long>(Span(lb2, ub2));
    }
    void Erase() {
        dims_ = 0;
        data_.clear();
        data_.shrink_to_fit();
    }

    T& operator()(long i) { return data_[Index(i)]; }
    const T& operator()(long i) const { return data_[Index(i)]; }
    T& operator()(long i, long j) { return data_[Index(i, j)]; }
    const T& operator()(long i, long j) const { return data_[Index(i, j)]; }

private:
    // Element count of a new shape; a size no memory can hold is the engine's "Out of memory"
    // (error 7), raised before anything changes, never a wrapped product or std::bad_alloc.
    // `long` is 32 bits on Windows: spans and products are worked out in 64 bits, and only
    // a shape that passed Elements is stored back into longs.
    static std::int64_t Span(long lbound, long ubound) {
        return static_cast<std::int64_t>(ubound) - static_cast<std::int64_t>(lbound) + 1;
    }
    static std::size_t Elements(std::int64_t count1, std::int64_t count2) {
        constexpr std::int64_t kMaxElements = 0x7FFFFFFF;
        if (count1 > kMaxElements || count2 > kMaxElements || count1 * count2 > kMaxElements)
            throw RuntimeError(kErrOutOfMemory, "HostArray", "Out of memory");
        return static_cast<std::size_t>(count1 * count2);
    }
    void Allocate(std::size_t elements) {
        try {
            data_.assign(elements, T{});
        } catch (const std::bad_alloc&) {
            throw RuntimeError(kErrOutOfMemory, "HostArray", "Out of memory");
        }
    }
    void Resize(std::size_t elements) {
        try {
            data_.resize(elements);
        } catch (const std::bad_alloc&) {
            throw RuntimeError(kErrOutOfMemory, "HostArray", "Out of memory");
        }
    }
    void Check(int dim) const {
        if (dim < 1 || dim > dims_)
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
    }
    std::size_t Index(long i) const {
        if (dims_ != 1 || i < lb_[0] || Span(lb_[0], i) > count_[0])
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        return static_cast<std::size_t>(Span(lb_[0], i) - 1);
    }
    std::size_t Index(long i, long j) const {
        if (dims_ != 2 || i < lb_[0] || Span(lb_[0], i) > count_[0] || j < lb_[1] || Span(lb_[1], j) > count_[1])
            throw RuntimeError(kErrSubscript, "HostArray", "Subscript out of range");
        return static_cast<std::size_t>(Span(lb_[0], i) - 1) +
               static_cast<std::size_t>(Span(lb_[1], j) - 1) * static_cast<std::size_t>(count_[0]);
    }

    int dims_ = 0;
    long lb_[2] = {0, 0};
    long count_[2] = {0, 1};
    std::vector<T> data_;
};

using ByteArray = HostArray<std::uint8_t>;
using LongArray = HostArray<std::int32_t>;

}  // namespace hs
