// lxstrmapbench: interns N unique texts of L characters into a string map of the process's
// first size, then releases them in the order they were made; prints the time of each half.
//   lxstrmapbench [N [L]]      defaults: 3000000 texts of 48 characters
#include "core/LXStringMap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000000;
    const size_t cch = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 48;
    // All the texts in one buffer, made before the clock starts (like the road bench's
    // "W<writer> #<sequence>" texts padded with dots).
    std::u16string strAll(n * (cch + 1), u'.');
    for (size_t i = 0; i < n; i++) {
        const std::string strHead = "W" + std::to_string(i % 4) + " #" + std::to_string(i);
        for (size_t j = 0; j < strHead.size() && j < cch; j++)
            strAll[i * (cch + 1) + j] = static_cast<WCHAR>(strHead[j]);
        strAll[i * (cch + 1) + cch] = 0;
    }
    std::vector<LPCWSTR> apsz(n);
    CLXStringMap* pmap = new CLXStringMap(10007);
    const ULONG cbStart = pmap->GetByteCount();
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; i++)
        apsz[i] = pmap->Intern(strAll.data() + i * (cch + 1), cch);
    const auto t1 = std::chrono::steady_clock::now();
    const ULONG cbFull = pmap->GetByteCount();
    const ULONG ulSlots = pmap->GetBucketCount();
    for (size_t i = 0; i < n; i++)
        pmap->Release(apsz[i]);
    const auto t2 = std::chrono::steady_clock::now();
    const double sIntern = std::chrono::duration<double>(t1 - t0).count();
    const double sRelease = std::chrono::duration<double>(t2 - t1).count();
    std::printf("string map: %zu unique texts of %zu characters\n", n, cch);
    std::printf("  intern     %.3f s (%.0f ns a text)\n", sIntern, 1e9 * sIntern / n);
    std::printf("  release    %.3f s (%.0f ns a text)\n", sRelease, 1e9 * sRelease / n);
    std::printf("  map bytes  %.1f a text (%lu buckets or slots; %.1f bytes of them a text)\n",
                double(cbFull - cbStart) / n, static_cast<unsigned long>(ulSlots),
                double(cbFull - cbStart) / n - double(2 * (cch + 1)));
    std::printf("  count %lu, bytes %lu after the releases\n", static_cast<unsigned long>(pmap->GetCount()),
                static_cast<unsigned long>(pmap->GetByteCount()));
    delete pmap;
    return 0;
}
