#include <vector>

#include "com/connection_point_impl.h"

namespace qm::com {

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* riid) {
  if (!riid) return E_POINTER;
  *riid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  owner_->AddRef();
  *container = owner_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  // The sink must implement the outgoing interface; events reach it through
  // IDispatch, which every outgoing interface here derives from.
  CComPtr<IUnknown> events;
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&events))))
    return CONNECT_E_CANNOTCONNECT;
  CComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  if (nextCookie_ == 0) return CONNECT_E_ADVISELIMIT;
  *cookie = nextCookie_++;
  sinks_.emplace(*cookie, std::move(dispatch));
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  CComPtr<IDispatch> released;  // released after the lock
  std::lock_guard lock(mutex_);
  auto found = sinks_.find(cookie);
  if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
  released = std::move(found->second);
  sinks_.erase(found);
  return S_OK;
}

size_t ConnectionPoint::SinkCount() const {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

void ConnectionPoint::UnadviseAll() {
  std::map<DWORD, CComPtr<IDispatch>> released;
  std::lock_guard lock(mutex_);
  released.swap(sinks_);
}

int ConnectionPoint::Fire(DISPID member, VARIANT* arguments, UINT count) {
  std::vector<CComPtr<IDispatch>> sinks;
  {
    std::lock_guard lock(mutex_);
    for (auto& [cookie, sink] : sinks_) sinks.push_back(sink);
  }
  std::vector<VARIANT> reversed(count);
  for (UINT i = 0; i < count; ++i) reversed[count - 1 - i] = arguments[i];
  for (auto& sink : sinks) {
    DISPPARAMS params{count ? reversed.data() : nullptr, nullptr, count, 0};
    sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
  }
  return static_cast<int>(sinks.size());
}

HRESULT FindPoint(IUnknown* container, REFIID riid, CComPtr<IConnectionPoint>& point) {
  if (!container) return E_POINTER;
  CComPtr<IConnectionPointContainer> points;
  HRESULT hr = container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
  if (FAILED(hr)) return hr;
  return points->FindConnectionPoint(riid, &point);
}

}  // namespace qm::com

HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, REFIID riid, DWORD* cookie) {
  CComPtr<IConnectionPoint> point;
  HRESULT hr = qm::com::FindPoint(container, riid, point);
  return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown* container, REFIID riid, DWORD cookie) {
  CComPtr<IConnectionPoint> point;
  HRESULT hr = qm::com::FindPoint(container, riid, point);
  return FAILED(hr) ? hr : point->Unadvise(cookie);
}
