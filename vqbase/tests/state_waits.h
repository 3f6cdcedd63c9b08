// Waiting for a state another thread reaches, however long a loaded machine
// takes: the limit is only a safety net for a state that never comes.
#pragma once
#include <chrono>
#include <thread>

namespace state_waits {

// True once done() holds; false after about limit without it.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace state_waits
