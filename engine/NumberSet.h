// A set of numbers with a quick search for the next member.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace harlequay {

// A hierarchical bitset (a 64-ary summary tree, as in a van Emde Boas
// layout): a set of numbers below `count` with a quick search for the next
// member: a bit per number, and above it a bit per nonzero word, level by level up to
// a single word.
class NumberSet {
public:
    // Empty, or with every number below `count` when `full`.
    NumberSet(std::size_t count, bool full) : count_(count) {
        std::size_t bits = count;
        do {
            levels_.emplace_back((bits + 63) / 64, full ? ~std::uint64_t{0} : 0);
            // Numbers (or words below) beyond the end are never members.
            if (full && bits % 64 != 0) {
                levels_.back().back() = (std::uint64_t{1} << (bits % 64)) - 1;
            }
            bits = levels_.back().size();
        } while (bits > 1);
    }

    bool Has(std::size_t n) const { return (levels_[0][n / 64] >> (n % 64)) & 1; }

    void Add(std::size_t n) {
        for (auto& level : levels_) {
            std::uint64_t& word = level[n / 64];
            const bool wasEmpty = word == 0;
            word |= std::uint64_t{1} << (n % 64);
            if (!wasEmpty) {
                return;
            }
            n /= 64;
        }
    }

    void Remove(std::size_t n) { Remove(0, n); }

    // Removes every number from `from` up to (not including) `to`.
    void RemoveRange(std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to;) {
            const std::size_t word = n / 64;
            const std::size_t stop = std::min(to, (word + 1) * 64);
            const std::size_t width = stop - n;
            const std::uint64_t bits =
                (width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1) << (n % 64);
            std::uint64_t& held = levels_[0][word];
            if ((held & bits) != 0) {
                held &= ~bits;
                if (held == 0 && levels_.size() > 1) {
                    Remove(1, word);
                }
            }
            n = stop;
        }
    }

    // The first number at or after `from` that is not a member, or `to`
    // when there is none before `to`.
    std::size_t NextAbsent(std::size_t from, std::size_t to) const {
        for (std::size_t word = from / 64; word * 64 < to && word < levels_[0].size(); ++word) {
            std::uint64_t absent = ~levels_[0][word];
            if (word == from / 64) {
                absent &= ~std::uint64_t{0} << (from % 64);
            }
            if (absent != 0) {
                return std::min(to, word * 64 + static_cast<std::size_t>(std::countr_zero(absent)));
            }
        }
        return to;
    }

    // The first member at or after `from`, or `count` when there is none.
    std::size_t Next(std::size_t from) const {
        std::size_t level = 0;
        std::size_t at = from;
        for (;;) {
            if (level == levels_.size() || at / 64 >= levels_[level].size()) {
                return count_;
            }
            const std::uint64_t bits = levels_[level][at / 64] & (~std::uint64_t{0} << (at % 64));
            if (bits != 0) {
                at = at / 64 * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                break;
            }
            // On to the next word, which is the next bit a level up.
            at = at / 64 + 1;
            ++level;
        }
        while (level > 0) {
            --level;
            at = at * 64 + static_cast<std::size_t>(std::countr_zero(levels_[level][at]));
        }
        return at;
    }

private:
    // Removes bit `n` of level `level`, and upwards what that empties.
    void Remove(std::size_t level, std::size_t n) {
        for (; level < levels_.size(); ++level) {
            std::uint64_t& word = levels_[level][n / 64];
            word &= ~(std::uint64_t{1} << (n % 64));
            if (word != 0) {
                return;
            }
            n /= 64;
        }
    }

    std::size_t count_;
    std::vector<std::vector<std::uint64_t>> levels_;
};

} // namespace harlequay
