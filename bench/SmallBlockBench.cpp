// lxblockbench: allocation and freeing of many small blocks, CSmallBlockHeap against the general
// heap. Run by hand:  build/bench/lxblockbench [count [small|general]]   (default 4000000
// blocks a round, both heaps)
//
// Rounds, for blocks of 112 and 120 bytes:
//   fifo       allocate all, free all in allocation order (the cache filled, then purged)
//   cross      one thread allocates, another frees in allocation order as it goes (the
//              distribution thread against the purge and delivery)
//   pairs      allocate and free one block at a time
// For each: nanoseconds per allocation + free, and the resident growth at the peak.
#include "core/SmallBlockHeap.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

struct CSmallHeap {
    static const char* Name() { return "small block heap"; }
    static void* Alloc(size_t cb) { return CSmallBlockHeap::Alloc(cb); }
    static void Free(void* pv, size_t cb) { CSmallBlockHeap::Free(pv, cb); }
};

struct CGeneralHeap {
    static const char* Name() { return "general heap"; }
    static void* Alloc(size_t cb) { return ::operator new(cb); }
    static void Free(void* pv, size_t cb) { ::operator delete(pv, cb); }
};

long RssAnonKiB()
{
    FILE* pf = fopen("/proc/self/status", "r");
    if (!pf)
        return 0;
    char sz[256];
    long l = 0;
    while (fgets(sz, sizeof sz, pf))
        if (strncmp(sz, "RssAnon:", 8) == 0)
            l = strtol(sz + 8, nullptr, 10);
    fclose(pf);
    return l;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class H>
void Fifo(size_t cb, size_t c)
{
    std::vector<void*> apv(c);
    const long lRss = RssAnonKiB();
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c; ++i) {
        apv[i] = H::Alloc(cb);
        *static_cast<size_t*>(apv[i]) = i;
    }
    const double dAlloc = Seconds(t0);
    const long lPeak = RssAnonKiB();
    const auto t1 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c; ++i)
        H::Free(apv[i], cb);
    const double dFree = Seconds(t1);
    printf("  %-18s fifo  %3zu bytes: %6.1f ns alloc, %6.1f ns free, %6.1f bytes resident a block\n",
           H::Name(), cb, dAlloc * 1e9 / double(c), dFree * 1e9 / double(c),
           double(lPeak - lRss) * 1024.0 / double(c));
}

template <class H>
void Cross(size_t cb, size_t c)
{
    std::vector<void*> apv(c);
    std::atomic<size_t> cReady{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread freer([&] {
        for (size_t i = 0; i < c; ++i) {
            while (cReady.load(std::memory_order_acquire) <= i)
                std::this_thread::yield();
            H::Free(apv[i], cb);
        }
    });
    for (size_t i = 0; i < c; ++i) {
        apv[i] = H::Alloc(cb);
        *static_cast<size_t*>(apv[i]) = i;
        if (i % 64 == 63 || i + 1 == c)
            cReady.store(i + 1, std::memory_order_release);
    }
    freer.join();
    printf("  %-18s cross %3zu bytes: %6.1f ns a block\n", H::Name(), cb, Seconds(t0) * 1e9 / double(c));
}

template <class H>
void Pairs(size_t cb, size_t c)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c; ++i) {
        void* pv = H::Alloc(cb);
        *static_cast<volatile size_t*>(pv) = i;
        H::Free(pv, cb);
    }
    printf("  %-18s pairs %3zu bytes: %6.1f ns a block\n", H::Name(), cb, Seconds(t0) * 1e9 / double(c));
}

} // namespace

int main(int argc, char** argv)
{
    const size_t c = argc > 1 ? strtoul(argv[1], nullptr, 10) : 4000000;
    const char* pszOnly = argc > 2 ? argv[2] : "";
    const bool bSmall = strcmp(pszOnly, "general") != 0;
    const bool bGeneral = strcmp(pszOnly, "small") != 0;
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        printf("note: this build passes every block to the general heap\n");
    printf("%zu blocks a round\n", c);
    for (size_t cb : {112, 120}) {
        if (bSmall)
            Fifo<CSmallHeap>(cb, c);
        if (bGeneral)
            Fifo<CGeneralHeap>(cb, c);
    }
    for (size_t cb : {112, 120}) {
        if (bSmall)
            Cross<CSmallHeap>(cb, c);
        if (bGeneral)
            Cross<CGeneralHeap>(cb, c);
    }
    for (size_t cb : {112, 120}) {
        if (bSmall)
            Pairs<CSmallHeap>(cb, c);
        if (bGeneral)
            Pairs<CGeneralHeap>(cb, c);
    }
    printf("mapped at the end: %zu bytes\n", CSmallBlockHeap::GetMappedBytes());
    return 0;
}
