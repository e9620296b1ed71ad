#pragma once

// The mail client's main window: the folders of the mail profile on the
// left, the items of the chosen folder on the right, the add-ins' command
// bars on top. It is also a platform window: the procedure of its handle
// gets WM_CLOSE when the user closes it, so an add-in that replaced the
// procedure decides what the close does; the host's own procedure ends the
// program. ShowWindow on the handle shows or hides the Qt window.

#include <QMainWindow>
#include <memory>

#include "office/command_bar_state.h"
#include "profile_browser.h"
#include "win32/window.h"

class QAction;
class QListWidget;
class QTreeWidget;
class QTimer;

namespace qm::host {

class CommandBarView;
class ItemForm;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(ProfileBrowser* profile, qm::office::CommandBarSet* bars, QWidget* parent = nullptr);
  ~MainWindow() override;

  HWND handle() const { return handle_; }
  CommandBarView* commandBars() const { return view_; }
  QListWidget* folderList() const { return folders_; }
  QTreeWidget* itemList() const { return items_; }
  FolderKind currentFolder() const;
  void SelectFolder(FolderKind folder);

  // Shows the items again when the profile changed since the last look.
  void RefreshIfChanged();
  void Refresh();
  // Opens the form of an item (empty entry id: a new item of the folder).
  ItemForm* OpenItem(FolderKind folder, const QString& entryId);
  void DeleteSelected();

  // How often the profile is checked for changes made elsewhere.
  static constexpr int kRefreshIntervalMs = 500;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OwnProc(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildMenus();
  void OpenCurrent();

  ProfileBrowser* profile_;
  HWND handle_ = nullptr;
  bool followingHandle_ = false;
  CommandBarView* view_ = nullptr;
  QListWidget* folders_ = nullptr;
  QTreeWidget* items_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  QAction* newAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  quint64 lastStamp_ = 0;
};

}  // namespace qm::host
