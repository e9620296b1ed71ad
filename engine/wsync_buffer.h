#pragma once

// A growing byte buffer for outgoing messages. Writers ask for a reserve of
// free bytes before each command; when the reserve is not free the capacity
// grows by a fixed step, so a message is built with few reallocations.

#include <cstdint>

// Result codes of the writing side.
constexpr int WSYNC_WRITE_OK = 0;
constexpr int WSYNC_WRITE_NO_MEMORY = 6;
constexpr int WSYNC_WRITE_MISSING_ARGUMENT = 9;
constexpr int WSYNC_WRITE_UNKNOWN_ITEM_KIND = 14;

// Default growth step of a message buffer.
constexpr std::uint32_t WSYNC_GROWTH_STEP = 768;
// The buffer never grows beyond this; asking for more is a memory failure.
constexpr std::uint32_t WSYNC_BUFFER_MAX_CAPACITY = 0x40000000u;

struct wsync_buffer {
  unsigned char* data = nullptr;
  std::uint32_t length = 0;
  std::uint32_t capacity = 0;
  std::uint32_t max_capacity = WSYNC_BUFFER_MAX_CAPACITY;

  wsync_buffer() = default;
  ~wsync_buffer();
  wsync_buffer(const wsync_buffer&) = delete;
  wsync_buffer& operator=(const wsync_buffer&) = delete;
  wsync_buffer(wsync_buffer&& other) noexcept;
  wsync_buffer& operator=(wsync_buffer&& other) noexcept;

  // Allocates `initial` bytes of capacity (dropping any content). 0 or 6.
  int create(std::uint32_t initial);
  // Makes sure `free_bytes` are free after the content, growing the capacity
  // by whole multiples of `step`. 0 or 6.
  int reserve(std::uint32_t free_bytes, std::uint32_t step = WSYNC_GROWTH_STEP);
  int append(const void* bytes, std::uint32_t count);
  int append_byte(unsigned char byte) {
    if (length == capacity) {
      if (int result = reserve(1); result != WSYNC_WRITE_OK) return result;
    }
    data[length++] = byte;
    return WSYNC_WRITE_OK;
  }
  std::uint32_t free_bytes() const { return capacity - length; }
  void clear() { length = 0; }
  void release();
};
