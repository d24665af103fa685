// A list that never moves its elements, for the grid's cell entries: it grows by chunks that
// double from 16 elements up to 262,144 and are allocated once each, so that references to its
// elements stay valid as it grows (as a deque's do), while a grid of a million texts makes a few
// dozen allocations instead of a deque's 80,000 blocks of 512 bytes. Only the elements appended so
// far are constructed: the rest of the last chunk costs no memory until it is used.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quernel {

template <typename T>
class ChunkedList {
  public:
    ChunkedList() = default;
    // n default-constructed elements.
    // A constructor that throws runs no destructor: what it made so far is freed here.
    explicit ChunkedList(std::size_t n) {
        try {
            for (std::size_t i = 0; i < n; ++i)
                emplace_back();
        } catch (...) {
            clear();
            throw;
        }
    }
    ChunkedList(const ChunkedList& other) {
        try {
            for (std::size_t i = 0; i < other.size(); ++i)
                emplace_back(other[i]);
        } catch (...) {
            clear();
            throw;
        }
    }
    ChunkedList(ChunkedList&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    ChunkedList& operator=(const ChunkedList& other) {
        if (this != &other) {
            ChunkedList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ChunkedList& operator=(ChunkedList&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::move(other.chunks_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~ChunkedList() { clear(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) {
        const Place p = place(i);
        return chunks_[p.chunk][p.offset];
    }
    const T& operator[](std::size_t i) const {
        const Place p = place(i);
        return chunks_[p.chunk][p.offset];
    }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        const Place p = place(size_);
        if (p.chunk == chunks_.size()) addChunk(chunkSize(p.chunk));
        T* at =
            ::new (static_cast<void*>(chunks_[p.chunk] + p.offset)) T(std::forward<Args>(args)...);
        ++size_;
        return *at;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // No elements and no chunks.
    void clear() noexcept {
        for (std::size_t i = size_; i > 0; --i)
            (*this)[i - 1].~T();
        size_ = 0;
        for (std::size_t c = 0; c < chunks_.size(); ++c)
            std::allocator<T>().deallocate(chunks_[c], chunkSize(c));
        chunks_.clear();
    }

  private:
    static constexpr std::size_t kFirst = 16;
    static constexpr std::size_t kDoublings = 14;  // the last chunk size: 16 << 14
    static constexpr std::size_t kLargest = kFirst << kDoublings;
    // Elements in the chunks that double: 16 * (2^15 - 1).
    static constexpr std::size_t kDoubled = kFirst * ((std::size_t{2} << kDoublings) - 1);

    struct Place {
        std::size_t chunk, offset;
    };

    static std::size_t chunkSize(std::size_t chunk) {
        return chunk <= kDoublings ? kFirst << chunk : kLargest;
    }

    // Chunk c (c <= kDoublings) starts at 16 * (2^c - 1); after them every chunk is the largest.
    static Place place(std::size_t i) {
        if (i < kDoubled) {
            const std::size_t c = static_cast<std::size_t>(std::bit_width(i / kFirst + 1)) - 1;
            return {c, i - kFirst * ((std::size_t{1} << c) - 1)};
        }
        const std::size_t beyond = i - kDoubled;
        return {kDoublings + 1 + beyond / kLargest, beyond % kLargest};
    }

    void addChunk(std::size_t n) {
        chunks_.reserve(chunks_.size() + 1);  // so that the push below cannot fail
        T* chunk = std::allocator<T>().allocate(n);
        chunks_.push_back(chunk);
    }

    std::vector<T*> chunks_;
    std::size_t size_ = 0;
};

}  // namespace quernel
