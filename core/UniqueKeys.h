// Whether the entries of a table have distinct keys: for tables of ids and their texts, where a
// second entry with the same id would never be found. Usable in a static_assert.
#pragma once

#include <functional>
#include <iterator>
#include <ranges>

template <std::ranges::forward_range TRange, class TKey>
constexpr bool KeysAreUnique(const TRange& range, TKey key)
{
    for (auto a = std::ranges::begin(range); a != std::ranges::end(range); ++a)
        for (auto b = std::next(a); b != std::ranges::end(range); ++b)
            if (std::invoke(key, *a) == std::invoke(key, *b))
                return false;
    return true;
}
