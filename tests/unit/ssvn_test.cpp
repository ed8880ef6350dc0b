// The names of the structured system variables: which built-in variable a
// name selects, and the routine that serves it.
#include <gtest/gtest.h>

#include <string>

#include "engine/levels/levels.h"

namespace zvk {
namespace {

struct NameCase {
    const char* name;
    uint8_t id;
    const char* routine;
};

// Abbreviations within each row's bounds, D before DISPLAY, the 8-character
// cut of CHARACTER, letter case, and names that are not built in.
const NameCase kNames[] = {
    {"D", SSVN_DEVICE, "%mSSVN0"},       {"DEV", SSVN_DEVICE, "%mSSVN0"},
    {"device", SSVN_DEVICE, "%mSSVN0"},  {"DI", SSVN_DISPLAY, "%mSSVN7"},
    {"DISPLAY", SSVN_DISPLAY, "%mSSVN7"}, {"E", SSVN_EVENT, "%mSSVN6"},
    {"W", SSVN_WINDOW, "%mSSVN5"},       {"G", SSVN_GLOBAL, "%mSSVN1"},
    {"J", SSVN_JOB, "%mSSVN2"},          {"JOB", SSVN_JOB, "%mSSVN2"},
    {"L", SSVN_LOCK, "%mSSVN3"},         {"R", SSVN_ROUTINE, "%mSSVN4"},
    {"ROUTINE", SSVN_ROUTINE, "%mSSVN4"}, {"C", SSVN_CHARACTER, "%mSSVN8"},
    {"CHARACTE", SSVN_CHARACTER, "%mSSVN8"}, {"S", SSVN_SYSTEM, "%mSSVN9"},
    {"SYSTEM", SSVN_SYSTEM, "%mSSVN9"},
    {"JOBS", SSVN_OTHER, "%JOBS"},       {"DEVICES", SSVN_OTHER, "%DEVICES"},
    {"DX", SSVN_OTHER, "%DX"},           {"ZZ", SSVN_OTHER, "%ZZ"},
    {"GLOBALS1", SSVN_OTHER, "%GLOBALS"}, {"%XY", SSVN_OTHER, "%XY"},
    {"%ABCDEFGH", SSVN_OTHER, "%ABCDEFG"}, {"jobs", SSVN_OTHER, "%jobs"},
};

TEST(SsvnNames, IdAndRoutine) {
    for (const NameCase& c : kNames) {
        const std::string name = c.name;
        EXPECT_EQ(ssvn_lookup(name.data(), name.size()), c.id) << name;
        char out[8];
        size_t n = ssvn_routine(name.data(), name.size(), c.id, out);
        EXPECT_EQ(std::string(out, n), c.routine) << name;
    }
    EXPECT_EQ(ssvn_lookup("", 0), SSVN_OTHER);
}

}  // namespace
}  // namespace zvk
