#pragma once

// The running mail client: the application object on the profile, the main
// window with its command bars as the explorer, and the add-ins. main()
// makes one; tests and the gallery make their own in-process.

#include <memory>
#include <vector>

#include "addin_loader.h"
#include "com/com_ptr.h"
#include "office/command_bars.h"

struct _Application;

namespace qm::host {

class MainWindow;
class MessagePump;
class ProfileBrowser;

class MailHost {
 public:
  // Needs a QApplication. Throws _com_error when the profile cannot be
  // opened.
  MailHost();
  ~MailHost();
  MailHost(const MailHost&) = delete;
  MailHost& operator=(const MailHost&) = delete;

  // Shows the main window, loads the add-ins and raises Startup.
  std::vector<AddinReport> Start();
  // Raises Quit, disconnects the add-ins, closes the explorer and drops the
  // temporary command bars. Called by the destructor when not called before.
  void Shutdown();

  MainWindow* window() const { return window_.get(); }
  _Application* application() const { return application_; }
  CommandBars* commandBars() const { return commandBars_; }
  qm::office::CommandBarSet& barSet() const { return *barSet_; }
  AddinLoader* loader() const { return loader_.get(); }

 private:
  std::unique_ptr<MessagePump> pump_;
  CComPtr<_Application> application_;
  std::shared_ptr<qm::office::CommandBarSet> barSet_;
  CComPtr<CommandBars> commandBars_;
  std::unique_ptr<ProfileBrowser> profile_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<AddinLoader> loader_;
  bool shutDown_ = false;
};

}  // namespace qm::host
