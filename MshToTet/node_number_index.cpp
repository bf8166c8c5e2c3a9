// NodeNumberIndex: identity when the file numbers its nodes 1..N in order (the usual case), a
// direct table when the numbers are fairly packed, a sorted list searched by bisection otherwise.
#include "node_number_index.h"

#include <algorithm>

NodeNumberIndex::NodeNumberIndex(const std::vector<std::int32_t>& numbers)
    : count_(static_cast<std::int32_t>(numbers.size()))
{
    bool identity = true;
    std::int64_t low = 0, high = -1;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != static_cast<std::int32_t>(i + 1)) identity = false;
        if (i == 0 || numbers[i] < low) low = numbers[i];
        if (i == 0 || numbers[i] > high) high = numbers[i];
    }
    if (identity) return;

    const std::int64_t span = high - low + 1;
    if (span <= 4 * static_cast<std::int64_t>(numbers.size()) + 1024) {
        kind_ = Kind::Dense;
        first_ = low;
        dense_.assign(static_cast<std::size_t>(span), 0);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            std::int32_t& slot = dense_[static_cast<std::size_t>(numbers[i] - low)];
            if (slot != 0 && !has_duplicate_) {
                has_duplicate_ = true;
                duplicate_ = numbers[i];
            }
            if (slot == 0) slot = static_cast<std::int32_t>(i + 1);
        }
        return;
    }

    kind_ = Kind::Sorted;
    sorted_.reserve(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        sorted_.emplace_back(numbers[i], static_cast<std::int32_t>(i + 1));
    std::sort(sorted_.begin(), sorted_.end());
    for (std::size_t i = 1; i < sorted_.size(); ++i)
        if (sorted_[i].first == sorted_[i - 1].first) {
            has_duplicate_ = true;
            duplicate_ = sorted_[i].first;
            break;
        }
}

std::int32_t NodeNumberIndex::Position(std::int32_t number) const
{
    switch (kind_) {
    case Kind::Identity:
        return (number >= 1 && number <= count_) ? number : 0;
    case Kind::Dense: {
        const std::int64_t at = static_cast<std::int64_t>(number) - first_;
        return (at >= 0 && at < static_cast<std::int64_t>(dense_.size())) ? dense_[at] : 0;
    }
    case Kind::Sorted: {
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(),
                                         std::make_pair(number, std::int32_t{0}));
        return (it != sorted_.end() && it->first == number) ? it->second : 0;
    }
    }
    return 0;
}
