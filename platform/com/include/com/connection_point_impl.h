#pragma once

// The connection point an event source embeds, once per outgoing interface.
// It shares its owner's reference count (a client holding the point keeps
// the owner alive), hands out cookies that are never reused, and raises an
// event by calling Invoke on every advised sink. Safe to use from several
// threads; sinks are called without the lock held, so a sink may unadvise
// itself while it is called.

#include <map>
#include <mutex>

#include "com/com_ptr.h"
#include "com/connection_point.h"

namespace qm::com {

class ConnectionPoint : public IConnectionPoint {
 public:
  // `owner` is the containing object; `riid` the outgoing interface.
  ConnectionPoint(IConnectionPointContainer* owner, REFIID riid) : owner_(owner), iid_(riid) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint() = default;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

  HRESULT GetConnectionInterface(IID* riid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  const IID& iid() const { return iid_; }
  size_t SinkCount() const;
  // Drops every sink (the owner does so when it is destroyed or shut down).
  void UnadviseAll();

  // Calls every sink's Invoke with `member` and the arguments, the first
  // argument first (the point reverses them as DISPPARAMS wants). Returns
  // the number of sinks called.
  int Fire(DISPID member, VARIANT* arguments = nullptr, UINT count = 0);

 private:
  IConnectionPointContainer* owner_;
  IID iid_;
  mutable std::mutex mutex_;
  std::map<DWORD, CComPtr<IDispatch>> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace qm::com
