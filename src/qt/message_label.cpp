#include "qt/message_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace vantel3::qt {

CMessageLabel::CMessageLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setWordWrap(true);
  setFocusPolicy(Qt::NoFocus);
}

bool CMessageLabel::SetMessage(const QString& text) {
  if (text == this->text()) return false;
  setText(text);
  setAccessibleName(text);
  setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
  if (text.isEmpty() && hasFocus()) clearFocus();
  return true;
}

void CMessageLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  // The style's own focus mark, plus a solid frame in the text colour: the dotted mark of
  // some styles is too faint to find on a large white view.
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = rect().adjusted(1, 1, -1, -1);
  option.backgroundColor = palette().color(QPalette::Window);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  QPen pen(palette().color(QPalette::WindowText));
  pen.setWidth(2);
  painter.setPen(pen);
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void CMessageLabel::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  update();
}

void CMessageLabel::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
}

}  // namespace vantel3::qt
