/*
 * Keeps the module loaded while either page exists: each constructor locks the module count and
 * each destructor unlocks it, so DllCanUnloadNow refuses while a page is alive.
 */
#include "property_pages.h"

#include "module_count.h"

CPropPage::CPropPage() { addin_module_count().Lock(); }
CPropPage::~CPropPage() { addin_module_count().Unlock(); }

CLitePage::CLitePage() { addin_module_count().Lock(); }
CLitePage::~CLitePage() { addin_module_count().Unlock(); }

HRESULT CLitePage::GetPageInfo(BSTR* helpFile, LONG* helpContext) {
  if (helpFile == nullptr || helpContext == nullptr) return E_POINTER;
  return E_NOTIMPL;
}

HRESULT CLitePage::get_Dirty(VARIANT_BOOL* dirty) { return dirty == nullptr ? E_POINTER : E_NOTIMPL; }

HRESULT CLitePage::Apply() { return E_NOTIMPL; }
