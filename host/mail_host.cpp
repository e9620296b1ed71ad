/*
 * Owns the running mail client. The constructor opens the application, the command bar set, the
 * profile browser and the main window, then opens the explorer on the window's handle. Start loads
 * the add-ins and raises Startup, and Shutdown undoes this once.
 */
#include "mail_host.h"

#include "host_texts.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "message_pump.h"
#include "profile_browser.h"

namespace qm::host {

// Members are built in declaration order, so the message pump exists before the application object
// is created.
MailHost::MailHost()
    : pump_(std::make_unique<MessagePump>()),
      application_(qm::mailclient::CreateApplication()),
      barSet_(std::make_shared<qm::office::CommandBarSet>()) {
  commandBars_ = qm::office::CreateCommandBars(barSet_);
  profile_ = std::make_unique<ProfileBrowser>(application_);
  window_ = std::make_unique<MainWindow>(profile_.get(), barSet_.get());
  std::u16string caption = Text(TextId::AppTitle).toStdU16String();
  qm::com::Check(qm::mailclient::OpenExplorer(application_, window_->handle(), caption, commandBars_,
                                              CommandBars::iid));
}

MailHost::~MailHost() { Shutdown(); }

std::vector<AddinReport> MailHost::Start() {
  window_->show();
  loader_ = std::make_unique<AddinLoader>(application_.p, window_->handle());
  std::vector<AddinReport> reports = loader_->LoadAll();
  qm::mailclient::FireApplicationEvent(application_, DISPID_Startup);
  return reports;
}

void MailHost::Shutdown() {
  // Runs only once, so the destructor does nothing after an explicit Shutdown.
  if (shutDown_) return;
  shutDown_ = true;
  // Quit is raised and add-ins are disconnected only if Start created the loader.
  if (loader_) {
    qm::mailclient::FireApplicationEvent(application_, DISPID_Quit);
    loader_->Shutdown();
  }
  qm::mailclient::CloseExplorer(application_);
  barSet_->RemoveTemporary();
}

}  // namespace qm::host
