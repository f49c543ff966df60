// StackQueue: the popup manager's double-ended wait list.
#pragma once

#include <initializer_list>
#include <iterator>
#include <list>

namespace ZorbetNavigation::Models {

// A double-ended list: Push adds at the front, Enqueue at the back; Pop takes from the front,
// Dequeue from the back. Enumerates front to back.
template <typename T>
class StackQueue {
public:
    StackQueue() = default;
    template <typename Seq>
    explicit StackQueue(const Seq& sequence) : _items(std::begin(sequence), std::end(sequence)) {}
    StackQueue(std::initializer_list<T> items) : _items(items) {}

    void Push(T entry) { _items.push_front(std::move(entry)); }
    void Enqueue(T entry) { _items.push_back(std::move(entry)); }
    T Pop() {
        if (_items.empty()) return T{};
        T e = std::move(_items.front());
        _items.pop_front();
        return e;
    }
    T Dequeue() {
        if (_items.empty()) return T{};
        T e = std::move(_items.back());
        _items.pop_back();
        return e;
    }
    T PeekStack() const { return _items.empty() ? T{} : _items.front(); }
    T PeekQueue() const { return _items.empty() ? T{} : _items.back(); }
    int Count() const { return static_cast<int>(_items.size()); }
    void Clear() { _items.clear(); }
    // By the entry type's own equality (Equals for records held by pointer).
    bool CheckIfExists(const T& entry) const {
        for (auto& e : _items)
            if (Same(e, entry)) return true;
        return false;
    }

    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

private:
    static bool Same(const T& a, const T& b) {
        if constexpr (requires { a->Equals(b.get()); }) {
            if (!a) return !b;
            return a->Equals(b.get());
        } else {
            return a == b;
        }
    }
    std::list<T> _items;
};

}  // namespace ZorbetNavigation::Models
