// A view's message label: plain text, centred, wrapped; reachable by Tab only while it has a
// text (an empty label is never focused), and drawn with a focus mark while it has the focus,
// so a keyboard user with low vision sees where the keyboard is.
#pragma once

#include <QLabel>
#include <QString>

namespace vantel3::qt {

class CMessageLabel final : public QLabel {
 public:
  explicit CMessageLabel(QWidget* parent);

  // Sets the text and its accessible name; an empty text also takes the label out of the tab
  // order. Returns false, and changes nothing (no event for assistive technology), when the
  // label already shows `text`.
  bool SetMessage(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace vantel3::qt
