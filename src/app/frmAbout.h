#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumarist {

class Dialogs;
class FileSystem;
class ProgramStarter;
class Registry;
struct Services;

// The About box: title, version, description, the maker's lines, OK and System Info. Load runs
// when the box is made, once for each opening.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(QWidget* parent, Dialogs& dialogs, Registry& registry, ProgramStarter& starter,
             FileSystem& fileSystem);

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QLabel* lblDescription() const { return lblDescription_; }
    QLabel* lblDisclaimer() const { return lblDisclaimer_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdSysInfo() const { return cmdSysInfo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Load();
    QLabel* label(const char* name, double left, double top, double width, double height);
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;

    Dialogs& dialogs_;
    Registry& registry_;
    ProgramStarter& starter_;
    FileSystem& fileSystem_;
    QLabel* picIcon_;
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QLabel* lblDescription_;
    QLabel* lblDisclaimer_;
    QPushButton* cmdOK_;
    QPushButton* cmdSysInfo_;
};

// Help > About: shows the About box modally and returns when it has closed.
void showAboutBox(QWidget* parent, const Services& services);

}  // namespace lumarist
