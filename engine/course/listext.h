// An owning list whose indices start at a base: item i is element i - base.
#ifndef KORVANT_ENGINE_COURSE_LISTEXT_H
#define KORVANT_ENGINE_COURSE_LISTEXT_H

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace korvant::engine {

// Owns its items through unique_ptr and hands out references to them, so an item keeps its address
// while others are inserted around it. Indices run from the base to End() - 1, and access by index
// passes through Offset, which throws when out of range. Add and Insert refuse null, which lets
// the iterators dereference without checking.
template <class T>
class TListExt {
public:
    explicit TListExt(int base = 0) : base_(base) {}

    // Each item has one owner, so a list can be moved but not copied.
    TListExt(const TListExt&) = delete;
    TListExt& operator=(const TListExt&) = delete;
    TListExt(TListExt&&) noexcept = default;
    TListExt& operator=(TListExt&&) noexcept = default;

    int Base() const { return base_; }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // One past the last valid index.
    int End() const { return base_ + Count(); }

    T& operator[](int index) { return *items_.at(Offset(index)); }
    const T& operator[](int index) const { return *items_.at(Offset(index)); }

    // On an empty list First and Last throw std::out_of_range, as neither index passes Offset.
    T& First() { return (*this)[base_]; }
    const T& First() const { return (*this)[base_]; }
    T& Last() { return (*this)[End() - 1]; }
    const T& Last() const { return (*this)[End() - 1]; }

    T& Add(std::unique_ptr<T> item) {
        Check(item);
        items_.push_back(std::move(item));
        return *items_.back();
    }

    // Inserts before the item at `index`; index == End() appends.
    T& Insert(int index, std::unique_ptr<T> item) {
        Check(item);
        // Widened first, since subtracting a negative base from a large index could overflow int.
        const auto offset = static_cast<long long>(index) - base_;
        // Unlike Offset, this allows the position after the last item: with base 1 and three
        // items, index 4 appends and 5 throws.
        if (offset < 0 || offset > static_cast<long long>(items_.size()))
            throw std::out_of_range("TListExt: insert index out of range");
        // Later items move up one index, and iterators taken earlier must not be used again.
        auto it = items_.insert(items_.begin() + offset, std::move(item));
        return **it;
    }

    // Destroys the items, so references to them end here; the base is kept.
    void Clear() { items_.clear(); }

    // Iteration over the elements themselves, in list order.
    template <class Inner, class Value>
    class Iter {
    public:
        explicit Iter(Inner it) : it_(it) {}
        // The first dereference gives the stored pointer and the second the item, so a range-for
        // sees T and not unique_ptr.
        Value& operator*() const { return **it_; }
        Value* operator->() const { return it_->get(); }
        Iter& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const Iter& other) const { return it_ == other.it_; }
        bool operator!=(const Iter& other) const { return it_ != other.it_; }

    private:
        Inner it_;
    };
    using iterator = Iter<typename std::vector<std::unique_ptr<T>>::iterator, T>;
    using const_iterator = Iter<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>;
    iterator begin() { return iterator(items_.begin()); }
    iterator end() { return iterator(items_.end()); }
    // A const list gives const items here, which a plain unique_ptr iterator would not ensure.
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }

private:
    std::size_t Offset(int index) const {
        const auto offset = static_cast<long long>(index) - base_;
        if (offset < 0 || offset >= static_cast<long long>(items_.size()))
            throw std::out_of_range("TListExt: index out of range");
        return static_cast<std::size_t>(offset);
    }
    static void Check(const std::unique_ptr<T>& item) {
        if (!item) throw std::invalid_argument("TListExt: null item");
    }

    int base_;
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace korvant::engine

#endif
