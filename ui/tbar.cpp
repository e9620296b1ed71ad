/*
 * Moves the bar image and its animation together, so a set position and a running stripe share one
 * left edge.
 */
#include "tbar.h"

#include <QWidget>

namespace qm::ui {

tbar::tbar(QWidget* image) : image_(image), animation_(image) { image_->move(-image_->width(), image_->y()); }

void tbar::start() { animation_.start(); }

void tbar::stop() { animation_.stop_and_wait(); }

void tbar::set_position(int percent) {
  image_->move(left_edge_for(percent), image_->y());
  animation_.jump_to(left_edge_for(percent));
}

}  // namespace qm::ui
