#include "wsync_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

wsync_buffer::~wsync_buffer() { std::free(data); }

wsync_buffer::wsync_buffer(wsync_buffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0)),
      max_capacity(other.max_capacity) {}

wsync_buffer& wsync_buffer::operator=(wsync_buffer&& other) noexcept {
  if (this != &other) {
    std::free(data);
    data = std::exchange(other.data, nullptr);
    length = std::exchange(other.length, 0);
    capacity = std::exchange(other.capacity, 0);
    max_capacity = other.max_capacity;
  }
  return *this;
}

int wsync_buffer::create(std::uint32_t initial) {
  release();
  if (initial > max_capacity) return WSYNC_WRITE_NO_MEMORY;
  if (initial == 0) return WSYNC_WRITE_OK;
  data = static_cast<unsigned char*>(std::malloc(initial));
  if (data == nullptr) return WSYNC_WRITE_NO_MEMORY;
  capacity = initial;
  return WSYNC_WRITE_OK;
}

int wsync_buffer::reserve(std::uint32_t wanted, std::uint32_t step) {
  const std::uint32_t available = capacity - length;
  if (wanted <= available) return WSYNC_WRITE_OK;
  if (step == 0) step = WSYNC_GROWTH_STEP;
  const std::uint64_t missing = wanted - available;
  const std::uint64_t steps = (missing + step - 1) / step;
  const std::uint64_t grown = capacity + steps * step;
  if (grown > max_capacity) return WSYNC_WRITE_NO_MEMORY;
  void* moved = std::realloc(data, static_cast<std::size_t>(grown));
  if (moved == nullptr) return WSYNC_WRITE_NO_MEMORY;
  data = static_cast<unsigned char*>(moved);
  capacity = static_cast<std::uint32_t>(grown);
  return WSYNC_WRITE_OK;
}

int wsync_buffer::append(const void* bytes, std::uint32_t count) {
  if (count == 0) return WSYNC_WRITE_OK;
  if (count > capacity - length) {
    if (int result = reserve(count); result != WSYNC_WRITE_OK) return result;
  }
  std::memcpy(data + length, bytes, count);
  length += count;
  return WSYNC_WRITE_OK;
}

void wsync_buffer::release() {
  std::free(data);
  data = nullptr;
  length = 0;
  capacity = 0;
}
