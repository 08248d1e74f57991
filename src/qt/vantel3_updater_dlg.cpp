/*
 * Builds the main window and handles its menus and closing. OnInitDialog sets the font and
 * measures dialog base units from it. It sizes the window and one shared view frame in those
 * units, then stacks the five step views in that frame, hidden. F1, right click and Shift+F10 lead
 * to ShowWindowMenu or OnSysCommand, each of which keeps a pointer to its open menu or box so that
 * a repeated request does nothing. Closing passes the close guard, and done then calls the
 * onClosed_ callback.
 */
#include "qt/vantel3_updater_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QShortcut>

#include "qt/about_dlg.h"
#include "qt/app_icon.h"
#include "qt/window_palette.h"
#include "ui/ui_texts.h"

namespace vantel3::qt {

QFont DialogFont() {
  QFont font = QApplication::font();
  font.setPointSize(9);
  return font;
}

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font, QPaintDevice* device) {
  const QFontMetrics metrics(font, device);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnitsFromMetrics(alphabet, metrics.height());
}

// CustomizeWindowHint with only the title, system menu and close hints leaves the frame without
// minimize or maximize buttons.
CVantel3UpdaterDlg::CVantel3UpdaterDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      icon_(MakeAppIcon()) {}

void CVantel3UpdaterDlg::OnInitDialog(std::atomic<int32_t>& nextPressed) {
  setWindowIcon(icon_);
  setWindowTitle(QString::fromUtf8(ui_text::kMainWindowTitle));
  setPalette(ViewPalette(palette(), QApplication::palette()));
  setAutoFillBackground(true);

  // The font must be set before measuring, since the window's and the view frame's sizes are in
  // dialog units of this font.
  dialogFont_ = DialogFont();
  setFont(dialogFont_);
  units_ = MeasureDialogBaseUnits(dialogFont_, this);
  setFixedSize(DluToPixelsX(kMainDialogClientDlu.width, units_),
               DluToPixelsY(kMainDialogClientDlu.height, units_));

  const PixelRect frame = DluRectToPixels(kViewFrameDlu.x, kViewFrameDlu.y, kViewFrameDlu.width,
                                          kViewFrameDlu.height, units_);
  const int dpiY = logicalDpiY();
  // Each view gets the same frame rectangle, so they overlap exactly and only the shown one is
  // seen; 103 gives the name "view103".
  auto place = [&](CStepView* view, int templateId) {
    view->setObjectName(QStringLiteral("view%1").arg(templateId));
    view->setGeometry(frame.left, frame.top, frame.width(), frame.height());
    view->OnInitialUpdate(dpiY, units_);
    view->hide();
  };
  mainView_ = new CMainView(this);
  mainView_->SetNextFlag(&nextPressed);
  place(mainView_, 103);
  restoreView_ = new CRestoreView(this);
  place(restoreView_, 107);
  updateView_ = new CUpdateView(this);
  place(updateView_, 104);
  checkView_ = new CCheckView(this);
  place(checkView_, 108);
  endView_ = new CEndView(this);
  place(endView_, 106);

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OnSysCommand(ui_text::kAboutCommand); });
  // The Menu key reaches contextMenuEvent by itself; Shift+F10 is its usual twin.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    // With no focused child, the menu is centred on the dialog itself.
    QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    ShowWindowMenu(focus->mapToGlobal(focus->rect().center()));
  });
}

StepViewSet CVantel3UpdaterDlg::Views() {
  return StepViewSet{this, mainView_, restoreView_, updateView_, checkView_, endView_};
}

bool CVantel3UpdaterDlg::OnSysCommand(int id) {
  // Only the low four bits are masked off, so an id that differs from kAboutCommand just in those
  // bits also opens the box.
  if ((id & ~0xF) != ui_text::kAboutCommand) return false;
  // A request while the box is open counts as handled and opens no second box.
  if (aboutBox_ != nullptr) return true;
  CAboutDlg about(this, dialogFont_, units_);
  about.setWindowIcon(icon_);
  // The box is a local, so the pointer is valid only until exec returns.
  aboutBox_ = &about;
  // A nested run: the worker's requests are still carried out while the box is open.
  about.exec();
  aboutBox_ = nullptr;
  // The view that had the focus may have been hidden meanwhile.
  if (focusWidget() == nullptr || !focusWidget()->isVisible()) {
    for (CStepView* view :
         {static_cast<CStepView*>(mainView_), static_cast<CStepView*>(restoreView_),
          static_cast<CStepView*>(updateView_), static_cast<CStepView*>(checkView_),
          static_cast<CStepView*>(endView_)}) {
      if (view->isVisible()) view->FocusOnShow();
    }
  }
  return true;
}

void CVantel3UpdaterDlg::ShowWindowMenu(const QPoint& globalPos) {
  // A second request while a menu is open is dropped.
  if (windowMenu_ != nullptr) return;
  QMenu menu(this);
  QAction* about = menu.addAction(QString::fromUtf8(ui_text::kAboutMenuItem));
  bool chosen = false;
  connect(about, &QAction::triggered, &menu, [&chosen] { chosen = true; });
  windowMenu_ = &menu;
  menu.exec(globalPos);
  windowMenu_ = nullptr;
  // The About box opens once the menu has gone.
  if (chosen) OnSysCommand(ui_text::kAboutCommand);
}

void CVantel3UpdaterDlg::contextMenuEvent(QContextMenuEvent* event) {
  ShowWindowMenu(event->globalPos());
  // Accepting keeps the event from also reaching the parent widget.
  event->accept();
}

void CVantel3UpdaterDlg::keyPressEvent(QKeyEvent* event) {
  // Escape must not end an update run by accident; the window closes only on purpose (its
  // close button, the window menu, or Exit).
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CVantel3UpdaterDlg::closeEvent(QCloseEvent* event) {
  // With no guard set, the close always goes ahead.
  if (mayClose_ && !mayClose_()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CVantel3UpdaterDlg::done(int result) {
  QDialog::done(result);
  // QDialog::done has already hidden the window and ended its modal run, so the callback sees it
  // closed.
  if (onClosed_) onClosed_();
}

}  // namespace vantel3::qt
