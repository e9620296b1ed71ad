#include <atomic>

#include "com/object.h"

namespace qm::com {
namespace {
std::atomic<long> liveObjects{0};
}

void ObjectCreated() { liveObjects.fetch_add(1, std::memory_order_relaxed); }
void ObjectDestroyed() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }
long LiveObjects() { return liveObjects.load(std::memory_order_relaxed); }

}  // namespace qm::com
