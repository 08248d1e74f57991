// The question the window asks before it closes while the device's drive is being written:
// a standard Yes/No box with the warning icon, "No" the default and the Escape answer, no
// caption of its own (the window system shows the application's name), owned by the window.
#pragma once

#include <QMessageBox>
#include <QWidget>
#include <memory>

namespace vantel3::qt {

// The box, not yet shown.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeStopUpdateQuestion(QWidget* owner);

// Asks; true when the user chose to stop the update. With VANTEL3_TEST_AUTOCLOSE_MESSAGES set
// the text goes to stderr and the answer is "No", so an unattended run is never stopped.
[[nodiscard]] bool AskToStopUpdate(QWidget* owner);

}  // namespace vantel3::qt
