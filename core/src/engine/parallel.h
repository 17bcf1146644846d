#pragma once

// Runs a group of tasks at the same time on the calling task's executor.

#include <boost/asio/awaitable.hpp>
#include <vector>

namespace tdw::engine {

// Starts every task at once and waits until all have ended. When any task
// threw, the first exception (in order of ending) is rethrown after all have
// ended; tasks are expected to keep their expected failures to themselves.
boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks);

} // namespace tdw::engine
