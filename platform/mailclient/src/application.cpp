/*
 * Implements the application object, its explorer window object, and the free functions a host
 * uses to drive them. CreateApplication makes an Application. OpenExplorer wraps a window, a
 * caption and a command-bar object in an Explorer and installs it as the active one, and
 * CloseExplorer clears it; both go through SetExplorer under the application's mutex. The
 * namespace and new items come from NewNameSpace and NewUnsavedItem, each call first passing its
 * TakeFault point. Sinks advised on the ApplicationEvents connection point receive what
 * FireApplicationEvent sends.
 */
#include <strings.h>

#include "mailclient/faults.h"
#include "mailclient/mailclient.h"
#include "fault_points.h"
#include "objects.h"

#ifndef QM_MAILCLIENT_VERSION
#define QM_MAILCLIENT_VERSION u"0.1.0"
#endif

namespace qm::mailclient {
namespace {

class Explorer final : public qm::com::Object<_Explorer, IOleWindow> {
 public:
  Explorer(HWND window, std::u16string_view caption, IUnknown* bars, REFIID barsIid)
      : window_(window), caption_(caption), bars_(bars), barsIid_(barsIid) {}
  QM_COM_NO_LATE_BINDING

  HRESULT get_Caption(BSTR* value) override { return ReturnText(caption_, value); }
  HRESULT get_CommandBars(CommandBars** bars) override {
    if (!bars) return E_POINTER;
    *bars = nullptr;
    if (!bars_) return S_OK;
    // The stored object is queried for the IID the host gave at OpenExplorer, and the result is
    // handed back as CommandBars.
    return bars_->QueryInterface(barsIid_, reinterpret_cast<void**>(bars));
  }
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    // The handle is written out even when null, but a null handle is reported as E_FAIL.
    return window_ ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  HWND window_;
  std::u16string caption_;
  CComPtr<IUnknown> bars_;
  IID barsIid_;
};

// dynamic_cast gives null for any _Application not of this class, so the free functions below
// answer E_INVALIDARG or -1 instead of using it.
Application* Ours(_Application* application) { return dynamic_cast<Application*>(application); }

}  // namespace

HRESULT ReturnText(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

Application::Application() = default;

Application::~Application() { events_.UnadviseAll(); }

HRESULT Application::get_Version(BSTR* value) { return ReturnText(QM_MAILCLIENT_VERSION, value); }

HRESULT Application::get_Name(BSTR* value) { return ReturnText(u"mailhost", value); }

HRESULT Application::raw_GetNamespace(BSTR type, _NameSpace** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (HRESULT hr = TakeFault("Application", "GetNamespace"); FAILED(hr)) return hr;
  // A null BSTR reads as empty and is rejected; the compare is exact and case-sensitive.
  if (std::u16string_view(type ? type : u"", SysStringLen(type)) != u"MAPI") return E_INVALIDARG;
  return NewNameSpace(this, result);
}

HRESULT Application::raw_ActiveExplorer(_Explorer** result) {
  if (!result) return E_POINTER;
  std::lock_guard lock(mutex_);
  // The lock keeps a concurrent SetExplorer from releasing the explorer while it is being copied
  // out.
  return explorer_.CopyTo(result);
}

HRESULT Application::raw_CreateItem(LONG type, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (HRESULT hr = TakeFault("Application", "CreateItem"); FAILED(hr)) return hr;
  // For example, olMailItem gives olFolderDrafts; an unknown type gives -1 and so E_INVALIDARG.
  const LONG folder = FolderOfKind(type);
  if (folder < 0) return E_INVALIDARG;
  return NewUnsavedItem(this, type, folder, item);
}

HRESULT Application::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != DIID_ApplicationEvents) return CONNECT_E_NOCONNECTION;
  // The reference added here is the caller's; the point itself is a member and lives as long as
  // the application.
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

void Application::SetExplorer(_Explorer* explorer) {
  // Declared before the lock, so it is destroyed after the lock is released: the final Release of
  // the previous explorer runs outside the mutex.
  CComPtr<_Explorer> old;
  std::lock_guard lock(mutex_);
  old = explorer_;
  explorer_ = explorer;
}

HRESULT CreateApplication(_Application** application) {
  if (!application) return E_POINTER;
  *application = new Application();
  (*application)->AddRef();
  return S_OK;
}

CComPtr<_Application> CreateApplication() { return CComPtr<_Application>(new Application()); }

HRESULT OpenExplorer(_Application* application, HWND window, std::u16string_view caption,
                     IUnknown* commandBars, REFIID commandBarsIid) {
  Application* app = Ours(application);
  if (!app) return E_INVALIDARG;
  // The explorer keeps the command-bar object and its IID, and queries it on each get_CommandBars.
  CComPtr<_Explorer> explorer(new Explorer(window, caption, commandBars, commandBarsIid));
  app->SetExplorer(explorer);
  return S_OK;
}

HRESULT CloseExplorer(_Application* application) {
  Application* app = Ours(application);
  if (!app) return E_INVALIDARG;
  app->SetExplorer(nullptr);
  return S_OK;
}

int FireApplicationEvent(_Application* application, DISPID member, VARIANT* arguments, UINT count) {
  Application* app = Ours(application);
  return app ? app->Fire(member, arguments, count) : -1;
}

int ApplicationEventSinks(_Application* application) {
  Application* app = Ours(application);
  return app ? app->SinkCount() : -1;
}

}  // namespace qm::mailclient
