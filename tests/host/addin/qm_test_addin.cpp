// A small mail-client add-in for the host's tests: an in-process COM server
// that registers itself like any add-in, builds a bar with a button and a
// popup menu when connected, takes over the main window's procedure, and
// notes what happens to it in the registry (HKCU "Software\QmTestAddin",
// value "Events", entries separated by ";") so a test in another process
// can follow it.
//
// The same key steers it: "Fail" = "factory" (no class factory), "create"
// (CreateInstance fails), "connect" (OnConnection answers E_FAIL), "throw"
// (OnConnection raises an exception); "TakeClose" = 1 (a close of the main
// window only hides it) or 2 (it hides the window and ends the process);
// "Language" = "zh" (Chinese captions).

#include <stdexcept>
#include <string>
#include <vector>

#include "com/class_factory_impl.h"
#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/dispatch_sink.h"
#include "com/object.h"
#include "mailclient/object_model.h"
#include "office/command_bars.h"
#include "office/extensibility.h"
#include "../packed_bitmap.h"
#include "win32/module.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/window.h"

namespace {

constexpr CLSID kClassId = {0x6B1F4C1E, 0x2D3A, 0x4E5F, {0x9A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};
constexpr char kClassIdText[] = "{6B1F4C1E-2D3A-4E5F-9A7B-1C2D3E4F5A6B}";
constexpr char kProgId[] = "QmTest.Addin";
constexpr char kSettingsKey[] = "Software\\QmTestAddin";
constexpr char kAddinKey[] = "Software\\Microsoft\\Office\\Outlook\\Addins\\QmTest.Addin";

qm::com::ModuleCount module_count;

std::string ReadSetting(const char* name) {
  char value[256] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

DWORD ReadFlag(const char* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}

LONG WriteString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return rc;
}

LONG WriteDword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
  return rc;
}

void Note(const std::string& event) {
  WriteString(HKEY_CURRENT_USER, kSettingsKey, "Events", ReadSetting("Events") + event + ";");
}

bool Chinese() { return ReadSetting("Language") == "zh"; }

CComBSTR Caption(const char16_t* english, const char16_t* chinese) {
  return CComBSTR(Chinese() ? chinese : english);
}

// A 16 x 16 face: a filled disc of `colour` with a white mark, on a white
// background that the mask makes transparent.
std::vector<std::uint8_t> FacePicture(std::uint32_t colour) {
  std::vector<std::uint32_t> pixels(256, 0xFFFFFF);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int dx = 2 * x - 15, dy = 2 * y - 15;
      if (dx * dx + dy * dy <= 14 * 14) pixels[static_cast<std::size_t>(y * 16 + x)] = colour;
      if (dx * dx + dy * dy <= 4 * 4) pixels[static_cast<std::size_t>(y * 16 + x)] = 0xFFFFFF;
    }
  }
  return qm::test::PackedBitmap(16, 16, 24, pixels);
}

std::vector<std::uint8_t> FaceMask() {
  std::vector<std::uint32_t> bits(256, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int dx = 2 * x - 15, dy = 2 * y - 15;
      int d = dx * dx + dy * dy;
      if (d <= 14 * 14 && d > 4 * 4) bits[static_cast<std::size_t>(y * 16 + x)] = 0;
    }
  }
  return qm::test::PackedBitmap(16, 16, 1, bits, {0x000000, 0xFFFFFF});
}

HWND subclassed_window = nullptr;
WNDPROC previous_proc = nullptr;

LRESULT CALLBACK ClosingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    Note("close");
    DWORD takeClose = ReadFlag("TakeClose");
    if (takeClose) {
      ShowWindow(window, SW_HIDE);
      if (takeClose == 2) {
        Note("exit");
        ExitProcess(0);
      }
      return 0;
    }
  }
  return CallWindowProcW(previous_proc, window, message, wParam, lParam);
}

class TestAddin : public qm::com::Object<_IDTExtensibility2> {
 public:
  TestAddin() { module_count.Lock(); }
  ~TestAddin() override { module_count.Unlock(); }

  QM_COM_NO_LATE_BINDING

  HRESULT OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* instance, SAFEARRAY**) override {
    std::string fail = ReadSetting("Fail");
    if (fail == "connect") return E_FAIL;
    if (fail == "throw") throw std::runtime_error("the test add-in refused to connect");
    Note(std::string("connect:") + (mode == ext_cm_Startup ? "startup" : "other") + (instance ? "" : ":noinstance"));

    subclassed_window = GetActiveWindow();
    if (subclassed_window) {
      previous_proc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(subclassed_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClosingProc)));
    }

    CComQIPtr<_Application> app(application);
    if (!app) return E_NOINTERFACE;
    CComPtr<_Explorer> explorer = app->ActiveExplorer();
    if (!explorer) return S_OK;
    CComPtr<CommandBars> bars;
    HRESULT hr = explorer->get_CommandBars(&bars);
    if (FAILED(hr) || !bars) return hr;
    return BuildBar(bars);
  }

  HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**) override {
    for (auto& [button, cookie] : advised_) AtlUnadvise(button, DIID__CommandBarButtonEvents, cookie);
    advised_.clear();
    if (subclassed_window && IsWindow(subclassed_window) &&
        GetWindowLongPtrW(subclassed_window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ClosingProc)) {
      SetWindowLongPtrW(subclassed_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_proc));
    }
    subclassed_window = nullptr;
    Note(mode == ext_dm_HostShutdown ? "disconnect" : "disconnect:other");
    return S_OK;
  }
  HRESULT OnAddInsUpdate(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT OnStartupComplete(SAFEARRAY**) override {
    Note("startup");
    return S_OK;
  }
  HRESULT OnBeginShutdown(SAFEARRAY**) override {
    Note("beginshutdown");
    return S_OK;
  }

 private:
  CComPtr<CommandBarControl> Add(CommandBarControls* controls, LONG type) {
    CComPtr<CommandBarControl> control;
    qm::com::Check(controls->Add(CComVariant(type), VariantOmitted(), VariantOmitted(), VariantOmitted(),
                                 CComVariant(SHORT{VARIANT_TRUE}), &control));
    return control;
  }

  CComPtr<_CommandBarButton> AddButton(CommandBarControls* controls, const CComBSTR& caption, const char16_t* tag,
                                       std::uint32_t faceColour, bool beginGroup) {
    CComQIPtr<_CommandBarButton> button(Add(controls, 1));
    button->put_Caption(caption);
    button->put_TooltipText(caption);
    button->put_Tag(CComBSTR(tag));
    button->put_Style(3);
    button->put_BeginGroup(beginGroup ? VARIANT_TRUE : VARIANT_FALSE);
    if (faceColour) {
      auto picture = FacePicture(faceColour);
      auto mask = FaceMask();
      button->put_Picture(picture.data(), static_cast<ULONG>(picture.size()));
      button->put_Mask(mask.data(), static_cast<ULONG>(mask.size()));
    }
    DWORD cookie = 0;
    if (SUCCEEDED(AtlAdvise(button, sink_, DIID__CommandBarButtonEvents, &cookie))) advised_.emplace_back(button, cookie);
    return CComPtr<_CommandBarButton>(button.p);
  }

  HRESULT BuildBar(CommandBars* bars) {
    sink_ = qm::com::CreateDispatchSink(DIID__CommandBarButtonEvents,
                                        [this](DISPID member, DISPPARAMS* params, VARIANT*) { return OnClick(member, params); });
    CComPtr<CommandBar> bar;
    HRESULT hr = bars->Add(CComVariant(Caption(u"QmTest Bar", u"测试工具栏").view()), CComVariant(LONG{1}),
                           VariantOmitted(), CComVariant(SHORT{VARIANT_TRUE}), &bar);
    if (FAILED(hr)) return hr;
    CComPtr<CommandBarControls> controls;
    bar->get_Controls(&controls);
    toolbarButton_ = AddButton(controls, Caption(u"Sync", u"同步"), u"qmtest.sync", 0x2E9E44, false);
    CComQIPtr<CommandBarPopup> popup(Add(controls, 10));
    popup->put_Caption(Caption(u"QmTest", u"测试菜单"));
    CComPtr<CommandBarControls> menu;
    popup->get_Controls(&menu);
    AddButton(menu, Caption(u"Sync now", u"立即同步"), u"qmtest.menu.sync", 0x2E9E44, true);
    AddButton(menu, Caption(u"Settings", u"设置"), u"qmtest.settings", 0x3B7DD8, false);
    AddButton(menu, Caption(u"Rename the button", u"重命名按钮"), u"qmtest.rename", 0, false);
    AddButton(menu, Caption(u"About", u"关于"), u"qmtest.about", 0, true);
    bar->put_Visible(VARIANT_TRUE);
    return S_OK;
  }

  HRESULT OnClick(DISPID member, DISPPARAMS* params) {
    if (member != kDispidClick) return DISP_E_MEMBERNOTFOUND;
    VARIANT* control = DispatchArgument(params, 0);
    VARIANT* cancel = DispatchArgument(params, 1);
    if (!control || control->vt != VT_DISPATCH || !cancel || cancel->vt != (VT_BOOL | VT_BYREF)) {
      Note("click:bad-arguments");
      return S_OK;
    }
    CComQIPtr<_CommandBarButton> button(control->pdispVal);
    CComBSTR tag;
    if (button) button->get_Tag(&tag);
    std::u16string text(tag.view());
    Note("click:" + std::string(text.begin(), text.end()));
    if (text == u"qmtest.rename") toolbarButton_->put_Caption(Caption(u"Renamed", u"已重命名"));
    return S_OK;
  }

  CComPtr<IDispatch> sink_;
  CComPtr<_CommandBarButton> toolbarButton_;
  std::vector<std::pair<CComPtr<_CommandBarButton>, DWORD>> advised_;
};

class Factory : public qm::com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (ReadSetting("Fail") == "create") return E_OUTOFMEMORY;
    CComPtr<_IDTExtensibility2> addin(new TestAddin);
    return addin->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? module_count.Lock() : module_count.Unlock();
    return S_OK;
  }
};

std::string ModulePath() {
  char path[4096] = {};
  GetModuleFileNameA(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ModulePath)), path, sizeof path);
  return path;
}

}  // namespace

QM_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kClassId || ReadSetting("Fail") == "factory") return CLASS_E_CLASSNOTAVAILABLE;
  CComPtr<IClassFactory> factory(new Factory);
  return factory->QueryInterface(riid, object);
}

QM_COM_EXPORT HRESULT DllCanUnloadNow() { return module_count.CanUnloadNow(); }

QM_COM_EXPORT HRESULT DllRegisterServer() {
  std::string classKey = std::string("CLSID\\") + kClassIdText;
  const LONG results[] = {
      WriteString(HKEY_CLASSES_ROOT, kProgId, nullptr, "QmTest Addin"),
      WriteString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID", nullptr, kClassIdText),
      WriteString(HKEY_CLASSES_ROOT, classKey, nullptr, "QmTest Addin"),
      WriteString(HKEY_CLASSES_ROOT, classKey + "\\ProgID", nullptr, kProgId),
      WriteString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", nullptr, ModulePath()),
      WriteString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel", "Apartment"),
      WriteString(HKEY_CURRENT_USER, kAddinKey, "FriendlyName", "QmTest add-in"),
      WriteString(HKEY_CURRENT_USER, kAddinKey, "Description", "An add-in for the host's tests"),
      WriteDword(HKEY_CURRENT_USER, kAddinKey, "LoadBehavior", 3),
      WriteDword(HKEY_CURRENT_USER, kAddinKey, "CommandLineSafe", 0),
  };
  for (LONG rc : results) {
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

QM_COM_EXPORT HRESULT DllUnregisterServer() {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClassIdText).c_str());
  RegDeleteTreeA(HKEY_CURRENT_USER, kAddinKey);
  return S_OK;
}
