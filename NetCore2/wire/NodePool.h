// NodePool and PoolAllocator<T>: the nodes of a node-based standard
// container (the server tree's leaf index) taken from blocks reserved in
// one step instead of one heap allocation per entry. A node the container
// frees goes on the pool's free list and is the next one handed out, so a
// tree that sees leaves come and go reuses its nodes; the blocks go back to
// the system only with the pool.
//
// A pool serves nodes of one size, the first size asked of it; any other
// request (a bucket array, a node of another container sharing the
// allocator) goes to the heap as usual. Not locked: the container's owner
// guards it. The pool must outlive every container using it.
#pragma once

#include "Varnick25Api.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace NetCore2 {

class VARNICK25_API NodePool {
public:
    explicit NodePool(size_t nodesPerBlock = 256) : m_perBlock(nodesPerBlock ? nodesPerBlock : 1) {}
    ~NodePool() {
        for (void* b : m_blocks) ::operator delete(b, std::align_val_t{kAlign});
    }
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // A node of `size` bytes, or null when the pool does not serve that
    // size (the caller then uses the heap). Throws std::bad_alloc when a
    // new block cannot be had, as an allocator must.
    void* Take(size_t size) {
        if (m_size == 0) m_size = Stride(size);
        if (Stride(size) != m_size) return nullptr;
        if (m_free) {
            FreeNode* n = m_free;
            m_free = n->next;
            return n;
        }
        if (m_left == 0) AddBlock();
        void* p = m_next;
        m_next += m_size;
        --m_left;
        return p;
    }

    // True when `p` (of `size` bytes) came from Take; it is kept for reuse.
    bool Give(void* p, size_t size) {
        if (m_size == 0 || Stride(size) != m_size) return false;
        FreeNode* n = static_cast<FreeNode*>(p);
        n->next = m_free;
        m_free = n;
        return true;
    }

    size_t Blocks() const { return m_blocks.size(); }

private:
    struct FreeNode {
        FreeNode* next;
    };
    static constexpr size_t kAlign = alignof(std::max_align_t);

    static size_t Stride(size_t size) {
        if (size < sizeof(FreeNode)) size = sizeof(FreeNode);
        return (size + kAlign - 1) / kAlign * kAlign;
    }

    void AddBlock() {
        m_blocks.reserve(m_blocks.size() + 1);  // may throw before the block is taken
        char* b = static_cast<char*>(::operator new(m_size * m_perBlock, std::align_val_t{kAlign}));
        m_blocks.push_back(b);
        m_next = b;
        m_left = m_perBlock;
    }

    size_t m_perBlock;
    size_t m_size = 0;  // the node stride served, 0 until the first request
    std::vector<void*> m_blocks;
    char* m_next = nullptr;  // the next unused node of the last block
    size_t m_left = 0;       // unused nodes left in the last block
    FreeNode* m_free = nullptr;
};

template <class T>
class PoolAllocator {
public:
    using value_type = T;

    explicit PoolAllocator(NodePool* pool) noexcept : m_pool(pool) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : m_pool(other.Pool()) {}

    T* allocate(size_t n) {
        if (n == 1)
            if (void* p = m_pool->Take(sizeof(T))) return static_cast<T*>(p);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && m_pool->Give(p, sizeof(T))) return;
        std::allocator<T>().deallocate(p, n);
    }

    NodePool* Pool() const noexcept { return m_pool; }
    template <class U>
    bool operator==(const PoolAllocator<U>& other) const noexcept {
        return m_pool == other.Pool();
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>& other) const noexcept {
        return m_pool != other.Pool();
    }

private:
    NodePool* m_pool;
};

}  // namespace NetCore2
