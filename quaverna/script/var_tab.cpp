/*
 * Stores a script's variables in one owning vector, searched in creation order from slot 1. Most
 * assign forms get their record from slot_for, which finds or creates it, then release the old
 * value and put in the new one. Records live on the heap and are reused on assignment, so a
 * Variable* survives both growth of the vector and a change of type; remove ends that and moves
 * the table to a new generation.
 */
#include "quaverna/script/var_tab.h"

#include <cstring>
#include <new>

namespace quaverna {

namespace {
constexpr int32_t kGrowth = 18;
uint64_t g_generations = 0;  // shared, so that no two tables ever share a generation
}  // namespace

VarTable::VarTable() : generation_(++g_generations) {
    items_.reserve(size_t(capacity_) + 2);
    items_.emplace_back();  // slot 0
}

VarTable::~VarTable() {
    while (items_.size() > 1) items_.pop_back();  // last created, first freed
}

bool VarTable::add(std::unique_ptr<Variable> v) {
    try {
        // Room is reserved before capacity_ changes, so a failed allocation leaves the counts as
        // they were. At 18 variables this reserves 38 entries and capacity_ becomes 36. Names are
        // not checked here: a duplicate would stay hidden, as find returns the earlier one.
        if (count_ == capacity_) {
            items_.reserve(size_t(capacity_) + kGrowth + 2);
            capacity_ += kGrowth;
        }
        items_.push_back(std::move(v));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++count_;
    return true;
}

Variable* VarTable::find(std::string_view name) const {
    if (name.empty()) return nullptr;
    // Slot 0 is a null pointer, so searches must start at 1.
    for (size_t i = 1, n = items_.size(); i < n; ++i) {
        const std::string& k = items_[i]->name;
        // Most names are a letter or two: the length and the first letter
        // settle nearly every comparison.
        if (k.size() != name.size() || k[0] != name[0]) continue;
        size_t j = 1;
        while (j < name.size() && k[j] == name[j]) ++j;
        if (j == name.size()) return items_[i].get();
    }
    return nullptr;
}

std::unique_ptr<Variable> VarTable::remove(std::string_view name) {
    for (size_t i = 1; i < items_.size(); ++i)
        if (items_[i]->name == name) {
            std::unique_ptr<Variable> v = std::move(items_[i]);
            generation_ = ++g_generations;
            // Erasing closes the gap, which keeps creation order and slots 1 ... count_ filled.
            items_.erase(items_.begin() + std::ptrdiff_t(i));
            --count_;
            return v;
        }
    return nullptr;
}

void VarTable::free_var(Variable* v) {
    // Swapping with a temporary gives the storage back, where clear() could keep it. The type
    // decides what is released, so callers change it only afterwards.
    if (v->type == V_STRING) std::string().swap(v->text);
    if (v->type == V_ARRAY) std::vector<double>().swap(v->array);
}

Variable* VarTable::slot_for(std::string_view name) {
    if (Variable* v = find(name)) return v;
    try {
        auto v = std::make_unique<Variable>();
        v->name.assign(name);
        Variable* raw = v.get();
        return add(std::move(v)) ? raw : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Variable* VarTable::assign(double value, std::string_view name) {
    Variable* v = slot_for(name);
    if (!v) return nullptr;
    free_var(v);
    v->type = V_NUMBER;
    v->number = value;
    return v;
}

Variable* VarTable::assign(const char* text, std::string_view name) { return assign(std::string_view(text), name); }

Variable* VarTable::assign(std::string_view text, std::string_view name) {
    Variable* v = slot_for(name);
    if (!v) return nullptr;
    try {
        // The copy is also made before the old value goes, so when memory runs out an existing
        // variable keeps its value; a newly created one stays as the number 0.
        std::string copy(text);  // text may be this variable's own string
        free_var(v);
        v->type = V_STRING;
        v->text = std::move(copy);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return v;
}

Variable* VarTable::assign(int64_t n, std::string_view name) {
    // Checked before slot_for, so a refused size creates no variable.
    if (n < 0 || n > kMaxArrayElements) return nullptr;
    Variable* v = slot_for(name);
    if (!v) return nullptr;
    try {
        // For n = 3 the block is {3, 0, 0, 0}.
        std::vector<double> block(size_t(n) + 1, 0.0);
        block[0] = double(n);
        free_var(v);
        v->type = V_ARRAY;
        v->array = std::move(block);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return v;
}

Variable* VarTable::assign(double value, std::string_view name, int64_t i) {
    Variable* v = find(name);
    // Index 0 is refused because that element holds the count.
    if (!v || v->type != V_ARRAY || i < 1 || i > v->count()) return nullptr;
    v->array[size_t(i)] = value;
    return v;
}

Variable* VarTable::assign(const double* block, std::string_view name) {
    int64_t n = int64_t(block[0]);
    if (n < 0 || n > kMaxArrayElements) return nullptr;
    Variable* v = slot_for(name);
    if (!v) return nullptr;
    try {
        // Copies n + 1 doubles, count included, and does so before free_var because block may be
        // this variable's own array.
        std::vector<double> copy(block, block + n + 1);
        free_var(v);
        v->type = V_ARRAY;
        v->array = std::move(copy);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return v;
}

Variable* VarTable::assign(std::unique_ptr<Variable> v) {
    Variable* old = find(v->name);
    if (!old) {
        Variable* raw = v.get();
        return add(std::move(v)) ? raw : nullptr;
    }
    // The existing record stays in its slot and only its contents change, so pointers to it remain
    // valid and the generation does not move.
    free_var(old);
    old->type = v->type;
    old->number = v->number;
    old->text = std::move(v->text);
    old->array = std::move(v->array);
    return old;
}

}  // namespace quaverna
