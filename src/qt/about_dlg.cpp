/*
 * Builds the About box so that its fixed size and the place of every child come from dialog-unit
 * rectangles converted through the main window's base units, which lets the box scale with the
 * dialog font. The icon, the plain-text label and the OK button are created in the initialiser
 * list as children of the dialog. OK is the default button, accepts the dialog and starts with the
 * focus.
 */
#include "qt/about_dlg.h"

#include "qt/app_icon.h"
#include "ui/ui_texts.h"

namespace vantel3::qt {

namespace {

// Goes through DluRectToPixels and rebuilds a QRect from the pixel rectangle's left, top, width
// and height.
QRect ToQRect(const DluRect& dlu, const DialogBaseUnits& units) {
  const PixelRect r = DluRectToPixels(dlu.x, dlu.y, dlu.width, dlu.height, units);
  return QRect(r.left, r.top, r.width(), r.height());
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const QFont& dialogFont, const DialogBaseUnits& units)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      ok_(new QPushButton(this)) {
  setFont(dialogFont);
  setWindowTitle(QString::fromUtf8(ui_text::kAboutTitle));
  setFixedSize(DluToPixelsX(kAboutDialogDlu.width, units),
               DluToPixelsY(kAboutDialogDlu.height, units));

  const QRect iconRect = ToQRect(kAboutIconDlu, units);
  icon_->setGeometry(iconRect);
  // The icon is drawn at 256 pixels and scaled down into the rectangle keeping its aspect ratio,
  // so a rectangle that is not square leaves the icon at its top-left corner, as aligned below.
  icon_->setPixmap(MakeAppIconPixmap(256).scaled(iconRect.size(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
  icon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon_->setAccessibleName(QString::fromUtf8(ui_text::kAboutIconName));

  // Plain text: an ampersand shows as typed.
  text_->setTextFormat(Qt::PlainText);
  text_->setText(QString::fromUtf8(ui_text::kAboutText));
  // The accessible name is the label's own text, so a screen reader reads the same words that are
  // shown.
  text_->setAccessibleName(text_->text());
  QRect textRect = ToQRect(kAboutTextDlu, units);
  // One line of the dialog font; the box's units leave no room below it.
  textRect.setHeight(std::max(textRect.height(), text_->sizeHint().height()));
  text_->setGeometry(textRect);

  ok_->setText(QString::fromUtf8(ui_text::kAboutOk));
  ok_->setGeometry(ToQRect(kAboutOkButtonDlu, units));
  ok_->setDefault(true);
  // With both the default and auto-default flags set, Enter presses OK.
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  ok_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantel3::qt
