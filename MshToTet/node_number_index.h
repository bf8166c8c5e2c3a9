// NodeNumberIndex: finds the position of a node from the number the .msh file gives it.
// In: the node numbers in file order. Out: Position(number) = 1-based position in file order, or
// 0 when no node has that number. A number given twice is noted (HasDuplicate, Duplicate).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class NodeNumberIndex {
public:
    explicit NodeNumberIndex(const std::vector<std::int32_t>& numbers);

    bool HasDuplicate() const { return has_duplicate_; }
    std::int32_t Duplicate() const { return duplicate_; }
    std::int32_t Position(std::int32_t number) const;

private:
    enum class Kind { Identity, Dense, Sorted };
    Kind kind_ = Kind::Identity;
    std::int32_t count_ = 0;
    std::int64_t first_ = 0;                    // Dense: smallest number
    std::vector<std::int32_t> dense_;           // Dense: position by number - first_
    std::vector<std::pair<std::int32_t, std::int32_t>> sorted_;  // Sorted: (number, position)
    bool has_duplicate_ = false;
    std::int32_t duplicate_ = 0;
};
