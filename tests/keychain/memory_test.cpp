/*
 * Runs the shared KeychainBehaviour suite against MemoryStore, and each test builds a fresh store
 * through the factory.
 */
#include "support/keychain_behaviour.h"
#include "keychain/memory.h"

namespace tdw::keychain {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Memory, KeychainBehaviour,
    ::testing::Values(StoreCase{"Memory", [] { return std::make_shared<MemoryStore>(); }}),
    [](const auto& test) { return test.param.name; });

} // namespace
} // namespace tdw::keychain
