#pragma once
// Faults planted on purpose, to show that a fuzz target reaches and finds a
// fault of the kind it is there for. A hook names its fault where it stands:
//
//     if (QV_PLANT_OR(name, faulty, sound)) ...
//
// is exactly (sound) in every build but the planted fuzz build of that one
// fault (fuzz/, targets planted_*), which defines QV_PLANTED_FAULT as the
// fault's name and then gets (faulty). The header is the library's own: it is
// not installed, and it knows no fault by name, so a new hook needs no entry
// here. The faults and what each plants are listed at their hooks
// (grep "QV_PLANT_OR(" quaverna/*/*.cpp).
#ifdef QV_PLANTED_FAULT
namespace quaverna::planted {
// Whether two names are the same, at compile time.
constexpr bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
}  // namespace quaverna::planted
#define QV_PLANTED_NAME_(name) #name
#define QV_PLANTED_NAME(name) QV_PLANTED_NAME_(name)
#define QV_PLANT_OR(name, faulty, sound) \
    (::quaverna::planted::same_name(#name, QV_PLANTED_NAME(QV_PLANTED_FAULT)) ? (faulty) : (sound))
#else
#define QV_PLANT_OR(name, faulty, sound) (sound)
#endif
