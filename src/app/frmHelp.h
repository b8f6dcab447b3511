#pragma once

#include "help/HelpWindow.h"

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace lumarist {

class Dialogs;
class FileSystem;
struct Services;

// The help window: the help file in a rich-text view, an OK button, and a size the two follow.
// Every opening (every show) loads the file afresh.
class frmHelp : public QDialog, public HelpView {
    Q_OBJECT
public:
    // appFolder is searched for the help file first, then dataFolder.
    frmHelp(QWidget* parent, const QString& appFolder, const QString& dataFolder,
            FileSystem& fileSystem, Dialogs& dialogs);

    QTextEdit* RichTextBox1() const { return richTextBox1_; }
    QPushButton* cmdOk() const { return cmdOk_; }
    // The window's outer size in twips, as the FormResize rule sees it.
    QSizeF outerTwips() const;

    // HelpView
    void loadRichText(const QByteArray& bytes) override;
    bool find(const QString& text) override;
    void setSelAlignment(SelAlignment alignment) override;
    void setSelLength(int length) override;
    void closeWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Activate();
    void FormResize();
    QSize frame() const;
    QSize minimumOuter() const;
    QSize designOuter() const;
    void followFrame();
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;

    QString appFolder_;
    QString dataFolder_;
    FileSystem& fileSystem_;
    Dialogs& dialogs_;
    QTextEdit* richTextBox1_;
    QPushButton* cmdOk_;
    bool sizedToDesign_ = false;
    QSize frameUsed_;  // the frame the size limits were worked out with
};

// Help > Contents: shows the help window modally and returns when it has closed. The help file
// is looked up in appFolder, then in the installed data folder.
void showHelpWindow(QWidget* parent, const QString& appFolder, const Services& services);

}  // namespace lumarist
