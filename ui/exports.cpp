// The entry points the add-in calls. Each runs on the add-in's
// user-interface thread, never waits for the user, and never fails toward
// the caller.

#include "current_settings.h"
#include "export.h"
#include "exported_cells.h"
#include "form_library.h"
#include "language_text.h"
#include "qm_ui_navigation.h"
#include "about_box.h"
#include "contact_form.h"
#include "error_report_form.h"
#include "settings_form.h"
#include "sync_form.h"
#include "sync_log_form.h"
#include "wizard_form.h"

using namespace qm::ui;

// Stores the add-in's language function and index in the exported cells, makes the windows, hands
// back run_finished for the add-in to call, and keeps its four callbacks. A null navigation
// changes nothing but still returns 1.
QM_UI_EXPORT int _SetNavigation(ui_navigation* navigation) {
  if (!navigation) return 1;
  __GetLanguageString = navigation->get_string;
  __LanguageIndex = navigation->language;
  ensure_windows();
  // Written into the add-in's own structure, so the add-in reports the end of a run through this
  // library's function.
  navigation->run_finished = &run_finished;
  navigation_callbacks& held = callbacks();
  held.start_run = navigation->start_run;
  held.registration_done = navigation->registration_done;
  held.save_settings = navigation->save_settings;
  held.send_invitations = navigation->send_invitations;
  return 1;
}

QM_UI_EXPORT int _SetQumoWindow(unsigned kind, int show, void* data) {
  // Without windows, every kind is a no-op that still returns 1.
  if (!ensure_windows()) return 1;
  const form_set& f = forms();
  switch (kind) {
    case WINDOW_WIZARD:
      // A wizard call without a record changes nothing. With one, the record first becomes the
      // current settings that Save and Exit writes into, and then the wizard fills from it.
      if (data) {
        account_settings* record = static_cast<account_settings*>(data);
        set_current_settings(record);
        static_cast<TForm4*>(f.wizard)->fill(record, show != 0);
      }
      break;
    case WINDOW_SETTINGS:
      if (show) {
        // Showing passes data on as a settings record; hiding ignores it.
        f.settings->fill(static_cast<account_settings*>(data));
      } else {
        f.settings->hide();
      }
      break;
    case WINDOW_PROGRESS:
      if (show) {
        f.progress->start_run();
      } else {
        f.progress->finish_run();
      }
      break;
    case WINDOW_LOG:
      f.log->show_log();
      break;
    case WINDOW_ABOUT:
      f.about->show_window();
      break;
    case WINDOW_ERROR_REPORT:
      // Shown only when prepare accepted the report; otherwise prepare has already hidden the
      // dialog.
      if (f.error_report->prepare(static_cast<const error_report*>(data))) f.error_report->show_window();
      break;
    case WINDOW_CONTACTS:
      f.contacts->fill(static_cast<const contact_list*>(data));
      break;
    default:
      break;
  }
  return 1;
}

// The wizard's run pages take the bar; on any other page (or without the
// wizard) nothing changes.
QM_UI_EXPORT int _SetBar(int percent, const char* text) {
  auto* wizard = static_cast<TForm4*>(forms().wizard);
  // 1 only when a wizard exists and set_bar took the value; the text arrives GBK-encoded and is
  // converted first.
  return wizard && wizard->set_bar(percent, from_gbk(text)) ? 1 : 0;
}

QM_UI_EXPORT int _SetSyncContent(const char* local, const char* server) {
  if (TSyncForm* progress = forms().progress) progress->set_content(local, server);
  return 1;
}

// The percent is dropped, so only the status text reaches the progress window.
QM_UI_EXPORT int _SetSyncBar(int /*ignored*/, const char* text) {
  if (TSyncForm* progress = forms().progress) progress->set_status(from_gbk(text));
  return 1;
}

QM_UI_EXPORT int _SetSyncNetwork(int state) {
  if (TSyncForm* progress = forms().progress) progress->set_network(state);
  return 1;
}
