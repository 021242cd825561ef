// A stable sort for the small tables of the engine (at most 256 entries):
// equal keys keep their order, and nothing is allocated.
#pragma once

#include <utility>

template <typename Iterator, typename Less>
void ordered_sort(Iterator first, Iterator last, Less less)
{
    if (first == last) return;
    for (Iterator i = first + 1; i != last; ++i) {
        auto value = std::move(*i);
        Iterator j = i;
        while (j != first && less(value, *(j - 1))) {
            *j = std::move(*(j - 1));
            --j;
        }
        *j = std::move(value);
    }
}
