#include "com/dispatch_sink.h"

#include "com/object.h"

namespace qm::com {
namespace {

class DispatchSink : public Object<IDispatch> {
 public:
  DispatchSink(REFIID eventInterface, SinkHandler handler)
      : iid_(eventInterface), handler_(std::move(handler)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    return handler_ ? handler_(member, params, result) : S_OK;
  }

 protected:
  IUnknown* FindMore(REFIID riid) override {
    return riid == iid_ ? static_cast<IUnknown*>(static_cast<IDispatch*>(this)) : nullptr;
  }

 private:
  IID iid_;
  SinkHandler handler_;
};

}  // namespace

CComPtr<IDispatch> CreateDispatchSink(REFIID eventInterface, SinkHandler handler) {
  return CComPtr<IDispatch>(new DispatchSink(eventInterface, std::move(handler)));
}

}  // namespace qm::com
