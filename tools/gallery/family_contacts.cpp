// The contact selection window with three contacts, and with forty (some
// with Chinese names), at the top, with a few unticked, and scrolled down.

#include <QCheckBox>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "gallery.h"

namespace qm::gallery {

namespace {

// Code page 936 names, as the add-in hands them over.
const char* const kNames[] = {
    "\xD5\xC5\xCE\xB0",  // 张伟
    "Alice Martin",
    "\xC0\xEE\xC4\xC8",  // 李娜
    "Bob Chen",
    "\xCD\xF5\xB7\xBC",  // 王芳
    "Carol Wu",
    nullptr,             // no name
    "\xC1\xF5\xD1\xF3",  // 刘洋
    "David Okafor",
    "\xB3\xC2\xBE\xB2",  // 陈静
};

struct contact_set {
  std::vector<std::string> emails;
  std::vector<contact_entry> entries;
  contact_list list{};

  explicit contact_set(int count) {
    for (int i = 0; i < count; ++i) {
      emails.push_back(i == 4 ? "a.very.long.address.for.a.friend@example.com"
                              : "friend" + std::to_string(i + 1) + "@example.com");
    }
    for (int i = 0; i < count; ++i) {
      const char* name = kNames[i % std::size(kNames)];
      entries.push_back({emails[i].data(), const_cast<char*>(name)});
    }
    list.entries = entries.data();
    list.count = count;
    list.capacity = count;
  }
};

void render_contacts(gallery& g) {
  contact_set three(3);
  g.library.set_qumo_window(WINDOW_CONTACTS, 1, &three.list);
  QWidget* window = g.window("Form9");
  if (!window) return;
  g.settle(50);
  g.save(window, "contacts", "1_three");

  contact_set forty(40);
  g.library.set_qumo_window(WINDOW_CONTACTS, 1, &forty.list);
  g.settle(50);
  g.save(window, "contacts", "2_forty_top");

  auto ticks = window->findChildren<QCheckBox*>();
  std::sort(ticks.begin(), ticks.end(), [](QCheckBox* a, QCheckBox* b) { return a->y() < b->y(); });
  auto* scroll = window->findChild<QScrollBar*>("ScrollBar1");
  if (ticks.size() != 40 || !scroll) {
    ++g.failures;
    return;
  }
  for (int row : {1, 4, 5}) ticks[row]->setChecked(false);
  g.settle(50);
  g.save(window, "contacts", "3_forty_some_unticked");

  scroll->setValue(scroll->maximum());
  g.settle(50);
  g.save(window, "contacts", "4_forty_scrolled_down");
  window->close();
}

}  // namespace

QM_GALLERY_FAMILY("contacts", render_contacts);

}  // namespace qm::gallery
