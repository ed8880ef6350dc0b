// The unit-test program wires the engine's services into the database as
// zvkgui's start-up does, so database failures reach every test as M errors.
#include <gtest/gtest.h>

#include "engine/vm/vm.h"

namespace {

class ServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { zvk::gvn_db_services(); }
};

const auto* const services = ::testing::AddGlobalTestEnvironment(new ServicesEnvironment);

}  // namespace
