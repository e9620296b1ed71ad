#pragma once

// Screen text going back into the add-in's records, which hold code page
// 936 text in fixed-width fields.

#include <QString>
#include <QValidator>

#include <cstddef>
#include <string>

namespace qm::ui {

// The text in code page 936 (characters it cannot hold become "?").
std::string to_gbk(const QString& text);

// Refuses any edit after which the entry's text would take more than
// `max_bytes` bytes in code page 936, so what is on screen always fits its
// field of the record whole (a typed character or an input-method commit
// that does not fit is not taken).
class gbk_length_validator : public QValidator {
 public:
  gbk_length_validator(std::size_t max_bytes, QObject* parent) : QValidator(parent), max_bytes_(max_bytes) {}
  State validate(QString& input, int& position) const override;

 private:
  std::size_t max_bytes_;
};

}  // namespace qm::ui
