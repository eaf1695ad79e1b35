// SPDX-License-Identifier: GPL-2.0-or-later
// The order a group must come out in, by the rule itself: a stable sort
// of the records by compare_keys. The tests and the fuzz target hold the
// filter's own sort against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagesift_internal.h"

// The record indices of store[0] to store[count - 1] in sorted order.
inline std::vector<std::uint16_t> model_order(const ref_entry* store, std::size_t count)
{
    std::vector<std::uint16_t> records(count);
    for (std::size_t i = 0; i < count; ++i)
        records[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(records.begin(), records.end(), [store](std::uint16_t a, std::uint16_t b) {
        return compare_keys(store[a], store[b]) < 0;
    });
    return records;
}

// The record indices in the order sort_group gives them.
inline std::vector<std::uint16_t> sorted_order(const ref_entry* store, std::size_t count)
{
    std::uint64_t order[group_max];
    for (std::size_t i = 0; i < count; ++i)
        order[i] = order_entry(store[i], static_cast<std::uint16_t>(i));
    sort_group(order, count, store);
    std::vector<std::uint16_t> records(count);
    for (std::size_t i = 0; i < count; ++i)
        records[i] = order_record(order[i]);
    return records;
}
