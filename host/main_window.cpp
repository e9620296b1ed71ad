/*
 * Shows the profile's folders and the items of the chosen folder, with a File menu and a timer
 * that polls for changes. The Qt window is paired with a native frame window made by
 * CreateWindowExW, whose procedure routes messages back to this object. Visibility is mirrored
 * both ways, through showEvent/hideEvent and WM_SHOWWINDOW, with followingHandle_ stopping each
 * side from echoing the other. A close always goes through WM_CLOSE on the native handle; its
 * WM_DESTROY hides the Qt window and posts the quit message.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "command_bar_view.h"
#include "folder_icons.h"
#include "host_texts.h"
#include "item_form.h"
#include "qt_message_box.h"

namespace qm::host {
namespace {

constexpr char16_t kWindowClass[] = u"MailHostFrame";
// Sets the order of the folder list; row 0 (Contacts) is the folder shown first.
constexpr FolderKind kFolders[] = {FolderKind::Contacts, FolderKind::Calendar, FolderKind::Tasks,
                                   FolderKind::Outbox};

// The static local means registration is tried once per process, with the first proc passed in;
// its result is not checked.
void RegisterFrameClass(WNDPROC proc) {
  static bool registered = [proc] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

MainWindow::MainWindow(ProfileBrowser* profile, qm::office::CommandBarSet* bars, QWidget* parent)
    : QMainWindow(parent), profile_(profile) {
  setObjectName("mailHostMainWindow");
  setWindowTitle(Text(TextId::AppTitle));
  resize(900, 600);

  auto* splitter = new QSplitter(this);
  folders_ = new QListWidget(splitter);
  folders_->setObjectName("folderList");
  folders_->setIconSize(QSize(16, 16));
  for (FolderKind folder : kFolders) {
    auto* item = new QListWidgetItem(FolderIcon(folder), FolderName(folder), folders_);
    item->setData(Qt::UserRole, static_cast<int>(folder));
  }
  items_ = new QTreeWidget(splitter);
  items_->setObjectName("itemList");
  items_->setRootIsDecorated(false);
  items_->setUniformRowHeights(true);
  items_->setSelectionMode(QAbstractItemView::SingleSelection);
  items_->setAlternatingRowColors(true);
  splitter->addWidget(folders_);
  splitter->addWidget(items_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({160, 740});
  setCentralWidget(splitter);
  BuildMenus();

  // Connected before setCurrentRow(0) further down, so that call fills the item list for the first
  // time.
  connect(folders_, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
  connect(items_, &QTreeWidget::itemActivated, this, [this] { OpenCurrent(); });

  RegisterFrameClass(&MainWindow::WindowProc);
  // Passes this as the creation parameter; WindowProc stores it in GWLP_USERDATA on WM_CREATE.
  handle_ = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, width(), height(), nullptr, nullptr,
                            nullptr, this);
  SetActiveWindow(handle_);

  view_ = new CommandBarView(this, bars);
  folders_->setCurrentRow(0);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(kRefreshIntervalMs);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { RefreshIfChanged(); });
  refreshTimer_->start();
}

// Clearing handle_ and the user data before DestroyWindow makes the resulting WM_DESTROY go to
// DefWindowProcW instead of OwnProc, so destroying the object posts no quit message.
MainWindow::~MainWindow() {
  delete view_;
  view_ = nullptr;
  if (handle_) {
    HWND handle = handle_;
    handle_ = nullptr;  // no quit message for a window that goes with its object
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    DestroyWindow(handle);
  }
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(Text(TextId::MenuFile));
  file->setObjectName("fileMenu");
  newAction_ = file->addAction(Text(TextId::MenuNew), QKeySequence::New, this,
                               [this] { OpenItem(currentFolder(), {}); });
  newAction_->setObjectName("newItem");
  QAction* open = file->addAction(Text(TextId::MenuOpen), this, [this] { OpenCurrent(); });
  open->setObjectName("openItem");
  deleteAction_ = file->addAction(Text(TextId::MenuDelete), QKeySequence::Delete, this,
                                  [this] { DeleteSelected(); });
  deleteAction_->setObjectName("deleteItem");
  file->addSeparator();
  QAction* refresh = file->addAction(Text(TextId::MenuRefresh), QKeySequence::Refresh, this,
                                     [this] { Refresh(); });
  refresh->setObjectName("refresh");
  file->addSeparator();
  QAction* exit = file->addAction(Text(TextId::MenuExit), this, [this] { close(); });
  exit->setObjectName("exit");
}

FolderKind MainWindow::currentFolder() const {
  QListWidgetItem* item = folders_->currentItem();
  // Falls back to Contacts when no folder row is current.
  return item ? static_cast<FolderKind>(item->data(Qt::UserRole).toInt()) : FolderKind::Contacts;
}

void MainWindow::SelectFolder(FolderKind folder) {
  for (int row = 0; row < folders_->count(); ++row) {
    if (folders_->item(row)->data(Qt::UserRole).toInt() == static_cast<int>(folder)) {
      folders_->setCurrentRow(row);
      return;
    }
  }
}

void MainWindow::RefreshIfChanged() {
  // Called by the timer every kRefreshIntervalMs; the list is rebuilt only when the profile's
  // change stamp differs from the one recorded by the last Refresh.
  if (profile_->ChangeStamp() != lastStamp_) Refresh();
}

void MainWindow::Refresh() {
  // The stamp is recorded first, so the refresh this call performs is not repeated by the next
  // timer tick.
  lastStamp_ = profile_->ChangeStamp();
  FolderKind folder = currentFolder();
  QString selected;
  // Remembers the selected entry id, because clear() below deletes the items; the matching row is
  // made current again as rows are re-added.
  if (QTreeWidgetItem* current = items_->currentItem()) selected = current->data(0, Qt::UserRole).toString();

  QStringList columns = ProfileBrowser::Columns(folder);
  items_->clear();
  items_->setColumnCount(columns.size());
  items_->setHeaderLabels(columns);
  std::vector<ItemRow> rows = profile_->Rows(folder);
  for (const ItemRow& row : rows) {
    auto* item = new QTreeWidgetItem(items_, row.columns);
    item->setData(0, Qt::UserRole, row.entry_id);
    item->setIcon(0, FolderIcon(folder));
    if (row.entry_id == selected) items_->setCurrentItem(item);
  }
  // Room between the columns, so neighbouring texts never touch.
  // The last column stretches to the edge.
  for (int c = 0; c + 1 < columns.size(); ++c) {
    items_->resizeColumnToContents(c);
    items_->setColumnWidth(c, items_->columnWidth(c) + 16);
  }
  // The Outbox allows neither new items nor deletion.
  newAction_->setEnabled(folder != FolderKind::Outbox);
  deleteAction_->setEnabled(folder != FolderKind::Outbox);
  // Exactly one row shows the singular text; 0 or 5 rows fill %1 in the plural text, for example
  // "5 items".
  statusBar()->showMessage(rows.size() == 1 ? Text(TextId::ItemCountOne) : Text(TextId::ItemsCount).arg(rows.size()));
}

ItemForm* MainWindow::OpenItem(FolderKind folder, const QString& entryId) {
  // A new item cannot be made in the Outbox; the caller gets nullptr.
  if (entryId.isEmpty() && folder == FolderKind::Outbox) return nullptr;
  auto* form = new ItemForm(profile_, folder, entryId, this);
  // The form deletes itself on close, so the returned pointer is valid only while the form is
  // open.
  form->setAttribute(Qt::WA_DeleteOnClose);
  connect(form, &ItemForm::saved, this, [this] { Refresh(); });
  form->show();
  return form;
}

void MainWindow::OpenCurrent() {
  QTreeWidgetItem* current = items_->currentItem();
  if (!current) return;
  OpenItem(currentFolder(), current->data(0, Qt::UserRole).toString());
}

void MainWindow::DeleteSelected() {
  QTreeWidgetItem* current = items_->currentItem();
  FolderKind folder = currentFolder();
  if (!current || folder == FolderKind::Outbox) return;
  QString title = current->text(0).isEmpty() ? Text(TextId::Untitled) : current->text(0);
  // MB_DEFBUTTON2 makes No the default button; anything other than Yes cancels.
  if (Ask(Text(TextId::ConfirmDelete).arg(title), Text(TextId::ConfirmDeleteCaption),
          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  try {
    profile_->Remove(folder, current->data(0, Qt::UserRole).toString());
  } catch (const std::exception& e) {
    Ask(Text(TextId::SaveFailed).arg(QString::fromUtf8(e.what())), Text(TextId::AppTitle), MB_OK | MB_ICONWARNING);
  }
  // Runs even after a failed remove, so the list always matches the profile.
  Refresh();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With the native window already gone, the close is allowed through to Qt.
  if (!handle_) {
    event->accept();
    return;
  }
  // The close is the window procedure's business (an add-in may own it now).
  event->ignore();
  // The Qt close is refused here; WM_CLOSE reaches OwnProc, or whatever procedure handles the
  // window now, and that decides.
  SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // followingHandle_ stops the WM_SHOWWINDOW sent by ShowWindow from calling setVisible back on
  // this window.
  if (handle_ && !followingHandle_) {
    followingHandle_ = true;
    ShowWindow(handle_, SW_SHOW);
    followingHandle_ = false;
  }
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // Spontaneous hides, such as those sent by the window system on minimise, are not mirrored to
  // the native window.
  if (handle_ && !followingHandle_ && !event->spontaneous()) {
    followingHandle_ = true;
    ShowWindow(handle_, SW_HIDE);
    followingHandle_ = false;
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Keeps the native frame active whenever the Qt window gains activation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && handle_) SetActiveWindow(handle_);
}

// Messages that arrive before WM_CREATE, or after the destructor has cleared the user data, go to
// DefWindowProcW.
LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->OwnProc(message, wParam, lParam);
}

LRESULT MainWindow::OwnProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SHOWWINDOW:
      if (!followingHandle_) {
        followingHandle_ = true;
        setVisible(wParam != 0);
        followingHandle_ = false;
      }
      return 0;
    case WM_CLOSE:
      // The mail client's own close: the window goes and the program ends.
      DestroyWindow(handle_);
      return 0;
    case WM_DESTROY:
      // This may run inside the window's own close: hide, do not close again.
      handle_ = nullptr;
      hide();
      // Ends the program's message loop; only a native destroy ends it, not a plain Qt close.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(handle_, message, wParam, lParam);
  }
}

}  // namespace qm::host
