#pragma once

// The about box: the logo, product name, version, the copyright line and a
// link to the service's home page, above an OK button.

#include "qumo_form.h"

class QLabel;
class QPushButton;

namespace qm::ui {

class TAboutBox : public qumo_form {
 public:
  TAboutBox();

  // The address the link shows and opens.
  static QString home_page();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* ok_;
};

}  // namespace qm::ui
