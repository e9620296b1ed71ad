#include "form_harness.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "win32/module.h"

namespace qm::tools {

namespace {

template <typename F>
bool bind(HMODULE module, const char* name, F& function, std::string& error) {
  function = reinterpret_cast<F>(GetProcAddress(module, name));
  if (!function) error += std::string("missing export ") + name + "; ";
  return function != nullptr;
}

void record_start_run(int kind, account_settings* settings) { callback_record().start_runs.emplace_back(kind, settings); }
void record_save(account_settings* settings) { callback_record().saved_settings.push_back(settings); }
void record_registration(account_settings* settings) { callback_record().registrations.push_back(settings); }
void record_invitations(contact_selection* selection) {
  std::vector<std::pair<std::string, std::string>> chosen;
  if (selection) {
    for (int i = 0; i < selection->selected; ++i) {
      const contact_entry& entry = selection->entries[i];
      chosen.emplace_back(entry.email ? entry.email : "", entry.name ? entry.name : "");
    }
  }
  callback_record().invitations.push_back(std::move(chosen));
}

}  // namespace

recorded_callbacks& callback_record() {
  static recorded_callbacks record;
  return record;
}

form_harness::form_harness(const std::filesystem::path& bin_dir) {
  const std::string language_path = (bin_dir / "qm_sync_language.so").string();
  const std::string form_path = (bin_dir / "qm_sync_form.so").string();
  HMODULE language = LoadLibraryA(language_path.c_str());
  if (!language) {
    error_ = "cannot load " + language_path;
    return;
  }
  bind(language, "GetString", get_string, error_);
  HMODULE form = LoadLibraryA(form_path.c_str());
  if (!form) {
    error_ = "cannot load " + form_path;
    return;
  }
  bind(form, kSetNavigationExport, set_navigation, error_);
  bind(form, kSetQumoWindowExport, set_qumo_window, error_);
  bind(form, kSetBarExport, set_bar, error_);
  bind(form, kSetSyncContentExport, set_sync_content, error_);
  bind(form, kSetSyncBarExport, set_sync_bar, error_);
  bind(form, kSetSyncNetworkExport, set_sync_network, error_);
}

int form_harness::navigate(int language) {
  language_ = language;
  block_ = ui_navigation{};
  block_.start_run = &record_start_run;
  block_.registration_done = &record_registration;
  block_.save_settings = &record_save;
  block_.send_invitations = &record_invitations;
  block_.get_string = get_string;
  block_.language = &language_;
  return set_navigation(&block_);
}

std::string form_harness::text(int row) const {
  const char* value = get_string ? get_string(language_, row) : nullptr;
  return value ? value : "";
}

std::string form_harness::counter_text(int count) const { return text(96) + std::to_string(count) + text(97); }

QWidget* find_window(const char* object_name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(object_name)) return widget;
  }
  return nullptr;
}

}  // namespace qm::tools

namespace qm::tools {

bool fire_timer(QWidget* window, const char* timer_name, int ticks) {
  QTimer* timer = window ? window->findChild<QTimer*>(QLatin1String(timer_name)) : nullptr;
  if (!timer) return false;
  for (int i = 0; i < ticks && timer->isActive(); ++i) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  return true;
}

}  // namespace qm::tools
