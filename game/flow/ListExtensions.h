// ListExtensions: random picks and shuffling of lists, and the index of an element by identity.
// Header-only, so that any game library may use it. Draws come from one generator that tests
// and the --seed option may seed.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace Game::Scripts::Helpers {

struct ListExtensions {
    static void Seed(std::uint32_t seed) { Generator().seed(seed); }
    // A whole number from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
    static int Range(int minInclusive, int maxExclusive) {
        if (maxExclusive <= minInclusive) return minInclusive;
        std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
        return d(Generator());
    }

    // Up to 100 random draws tested against `predicate`; the first that passes is returned.
    // Without a predicate, or after 100 failures, one more random element untested. The list
    // must not be empty.
    template <typename T>
    static T& GetRandomElement(std::vector<T>& list, const std::function<bool(const T&)>& predicate = nullptr) {
        return GetRandomElement(list, 0, static_cast<int>(list.size()), predicate);
    }
    // The same with indices drawn from [startIndex, endIndex).
    template <typename T>
    static T& GetRandomElement(std::vector<T>& list, int startIndex, int endIndex,
                               const std::function<bool(const T&)>& predicate = nullptr) {
        if (predicate) {
            for (int i = 0; i < 100; ++i) {
                T& candidate = list.at(static_cast<std::size_t>(Range(startIndex, endIndex)));
                if (predicate(candidate)) return candidate;
            }
        }
        return list.at(static_cast<std::size_t>(Range(startIndex, endIndex)));
    }

    // In place: for i from 0 to count - 2, swap element i with one drawn from [i, count).
    template <typename T>
    static void Shuffle(std::vector<T>& list) {
        const int count = static_cast<int>(list.size());
        for (int i = 0; i + 1 < count; ++i) {
            int j = Range(i, count);
            std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        }
    }

    // Index of the first element that is the same object as `item` (not merely equal), or -1.
    // For lists of pointers the pointed-to objects are compared by address.
    template <typename T>
    static int IndexOf(const std::vector<T*>& list, T* item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == item) return static_cast<int>(i);
        return -1;
    }
    template <typename T>
    static int IndexOf(const std::vector<T>& list, const T& item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (&list[i] == &item) return static_cast<int>(i);
        return -1;
    }

private:
    static std::mt19937& Generator() {
        static std::mt19937 generator{std::random_device{}()};
        return generator;
    }
};

}  // namespace Game::Scripts::Helpers
