#pragma once

// The installer's page flow: welcome, agreement, then the mode choice (when
// the product is installed) or the folder, the progress of the worker and
// the finish page. The worker runs on its own thread and reaches the pages
// only through messages posted to the UI thread.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "deployment.h"

namespace qm::setup {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class setup_page;
class posting_observer;

class setup_wizard : public QObject {
  Q_OBJECT

 public:
  // Creates the six pages (and writes the start-up shortcuts); shows none.
  explicit setup_wizard(deployment_options defaults = {});
  ~setup_wizard() override;

  // Shows the welcome page.
  void start();

  // The folder picker of "浏览"; a test replaces it. Gets the field's folder,
  // returns the chosen one (empty: nothing chosen).
  std::function<QString(const QString&)> choose_folder;

  TForm2* welcome() const { return welcome_.get(); }
  TForm3* agreement() const { return agreement_.get(); }
  TForm4* mode_page() const { return mode_.get(); }
  TForm5* path_page() const { return path_.get(); }
  TForm1* progress() const { return progress_.get(); }
  TForm6* finish_page() const { return finish_.get(); }
  deployment* worker() const { return worker_.get(); }
  setup_mode mode() const { return mode_value_; }
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }

 signals:
  // The program ends with `code`.
  void finished(int code);

 private:
  void show_page(setup_page* from, setup_page* to);
  void ask_to_quit(setup_page* page);
  void on_agree();
  void on_mode_next();
  void on_path_back();
  void on_path_next();
  void on_browse();
  void on_pause();
  void on_exit();
  void on_timer();
  void on_finish();
  void start_worker(setup_page* from, const std::string& folder);
  void end(int code);

  deployment_options defaults_;
  std::unique_ptr<TForm2> welcome_;
  std::unique_ptr<TForm3> agreement_;
  std::unique_ptr<TForm4> mode_;
  std::unique_ptr<TForm5> path_;
  std::unique_ptr<TForm1> progress_;
  std::unique_ptr<TForm6> finish_;
  std::unique_ptr<posting_observer> observer_;
  std::unique_ptr<deployment> worker_;
  setup_mode mode_value_ = setup_mode::install;
  bool installed_ = false;
  QString default_folder_;
  bool ended_ = false;
  int exit_code_ = 0;
};

// The repair choice's caption for a version difference (see
// version_difference).
QString repair_caption(long difference);

}  // namespace qm::setup
