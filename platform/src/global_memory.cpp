#include "win32/global_memory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
  std::unique_ptr<unsigned char[]> data;
  SIZE_T size = 0;
  DWORD locks = 0;
};

std::mutex g_mutex;
std::unordered_map<HGLOBAL, std::unique_ptr<Block>> g_blocks;

Block* Find(HGLOBAL memory) {
  auto it = g_blocks.find(memory);
  return it == g_blocks.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  try {
    auto block = std::make_unique<Block>();
    // At least one byte, so that every block has an address to lock.
    const SIZE_T allocated = bytes == 0 ? 1 : bytes;
    block->data.reset(new unsigned char[allocated]);
    if (flags & GMEM_ZEROINIT) std::memset(block->data.get(), 0, allocated);
    block->size = bytes;
    HGLOBAL handle = block.get();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_blocks.emplace(handle, std::move(block));
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = Find(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = Find(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks > 0) --block->locks;
  if (block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = Find(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  std::unique_ptr<Block> freed;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_blocks.find(memory);
  if (it == g_blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  freed = std::move(it->second);
  g_blocks.erase(it);
  return nullptr;
}
