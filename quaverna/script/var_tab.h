#pragma once
// The variables of a running script: one flat, global name space.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quaverna {

enum : int16_t { V_NUMBER = 1, V_STRING = 2, V_ARRAY = 3 };

struct Variable {
    int16_t type = V_NUMBER;
    std::string name;
    double number = 0;
    std::string text;           // V_STRING
    std::vector<double> array;  // V_ARRAY: [0] holds the count n, [1..n] the values

    int64_t count() const { return array.empty() ? 0 : int64_t(array[0]); }
};

// The largest array a script may declare; larger ones are refused as an
// allocation failure before any memory is taken.
constexpr int64_t kMaxArrayElements = int64_t(1) << 24;

class VarTable {
public:
    VarTable();
    ~VarTable();
    VarTable(const VarTable&) = delete;
    VarTable& operator=(const VarTable&) = delete;

    // Takes ownership. Returns false when the table could not grow.
    bool add(std::unique_ptr<Variable> v);
    Variable* find(std::string_view name) const;
    // Takes the variable out of the table and hands it over; null when the
    // name is unknown.
    std::unique_ptr<Variable> remove(std::string_view name);
    void free_var(Variable* v);

    // Each creates the variable when the name is new, else replaces its
    // value and type. Null when memory ran out (or, for the element form,
    // when there is no such array element).
    Variable* assign(double value, std::string_view name);
    Variable* assign(const char* text, std::string_view name);
    Variable* assign(std::string_view text, std::string_view name);
    // An array of n zeroes (n >= 0, at most kMaxArrayElements).
    Variable* assign(int64_t n, std::string_view name);
    // Element i (1 ... n) of an existing array; nothing happens otherwise.
    Variable* assign(double value, std::string_view name, int64_t i);
    // An array copied from block, whose element 0 holds the count n.
    Variable* assign(const double* block, std::string_view name);
    // Merges a whole record: a new name adds it, else the existing variable
    // takes its type and value and v is dropped.
    Variable* assign(std::unique_ptr<Variable> v);

    // Changes whenever a variable may have been freed: a Variable* found
    // under one generation stays valid while the generation is the same.
    uint64_t generation() const { return generation_; }

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    Variable* slot_for(std::string_view name);

    uint64_t generation_;
    int32_t count_ = 0;
    int32_t capacity_ = 18;
    // Slot 0 holds nothing; variables occupy 1 ... count_ in creation order.
    std::vector<std::unique_ptr<Variable>> items_;
};

}  // namespace quaverna
