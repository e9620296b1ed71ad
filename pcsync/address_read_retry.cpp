#include "address_read_retry.h"

#include <thread>

bool address_read_retry::read(const std::function<bool()>& read_once) {
  if (read_once()) return true;
  if (gave_up_) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (read_once()) return true;
  }
  gave_up_ = true;
  return false;
}
