/*
 * Shows each dialog as a local Qt object that blocks in exec() and is gone when the method
 * returns, so no state passes from one call to the next except the parent window. Settings are
 * applied before exec(), and the answer is copied out before the dialog is destroyed. The file
 * dialogs return nullopt on cancel. They only choose a name: nothing here opens or writes a file.
 */
#include "platform/qt/QtDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace lumarist {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    // Reached for None, and for a value outside the enum, since the switch has no default.
    return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogs::messageBox(const QString& text, const QString& title, MessageIcon icon) {
    QMessageBox box(qtIcon(icon), title, text, QMessageBox::Ok, parent_);
    // Left to guess the format, the box could draw text such as "<b>x</b>" as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString QtDialogs::inputBox(const QString& prompt, const QString& title,
                            const QString& defaultText) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    // Cancel gives a null QString; isEmpty() cannot tell it from an accepted empty field.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

std::optional<QString> QtDialogs::saveFileName(const QString& filter, const QString& lastFileName,
                                               const QString& title) {
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // The name of an existing file comes back without a question, so a returned name is no consent
    // to overwrite.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());  // a name typed without an extension stays without one
    if (!lastFileName.isEmpty()) dialog.selectFile(lastFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<Dialogs::TickedPath> QtDialogs::saveFileNameWithTicks(
    const QString& filter, const QString& lastFileName, const QString& title,
    const QStringList& ticks, const std::vector<bool>& ticked) {
    QFileDialog dialog(parent_, title);
    // The system's own dialog takes no widgets of ours: the toolkit's takes the ticks below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());
    if (!lastFileName.isEmpty()) dialog.selectFile(lastFileName);
    std::vector<QCheckBox*> boxes;
    // Without a grid layout no boxes are added, and the caller's ticks come back unchanged.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            auto* box = new QCheckBox(ticks[i], &dialog);
            box->setObjectName(QStringLiteral("tick%1").arg(i));
            // Ticks beyond the end of `ticked` start clear: with three ticks and two values, the
            // third box is unticked.
            box->setChecked(std::size_t(i) < ticked.size() && ticked[std::size_t(i)]);
            // rowCount() grows with each box, so each gets a new row at the bottom; the span of -1
            // reaches the right edge.
            grid->addWidget(box, grid->rowCount(), 0, 1, -1);
            boxes.push_back(box);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // The result keeps the length of `ticked`, so pass one value for each tick to get every box's
    // state back.
    TickedPath chosen{dialog.selectedFiles().constFirst(), ticked};
    for (std::size_t i = 0; i < boxes.size() && i < chosen.ticked.size(); ++i)
        chosen.ticked[i] = boxes[i]->isChecked();
    return chosen;
}

std::optional<QString> QtDialogs::openFileName(const QString& filter) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace lumarist
