#pragma once

// Runs a group of tasks at the same time on the calling task's executor.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <vector>

namespace tdw::engine {

// Starts every task at once and waits until all have ended. When any task
// threw, the first exception (in order of ending) is rethrown after all have
// ended; tasks are expected to keep their expected failures to themselves.
boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks);

// Runs task(0) … task(count - 1) with at most `limit` of them under way at
// any moment, each starting as soon as an earlier one has ended, and waits
// for all. Exceptions as for run_all.
boost::asio::awaitable<void> run_bounded(std::size_t count, std::size_t limit,
                                         std::function<boost::asio::awaitable<void>(std::size_t)> task);

} // namespace tdw::engine
