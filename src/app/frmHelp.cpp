#include "app/frmHelp.h"

#include "app/Services.h"
#include "platform/AppTitle.h"
#include "platform/Twips.h"
#include "platform/qt/DesignFont.h"
#include "platform/qt/ReadableColour.h"
#include "platform/qt/RtfReader.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

namespace lumarist {

frmHelp::frmHelp(QWidget* parent, const QString& appFolder, const QString& dataFolder,
                 FileSystem& fileSystem, Dialogs& dialogs)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      appFolder_(appFolder),
      dataFolder_(dataFolder),
      fileSystem_(fileSystem),
      dialogs_(dialogs),
      richTextBox1_(new QTextEdit(this)),
      cmdOk_(new QPushButton(QStringLiteral("&OK"), this)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help - ") + QLatin1String(kAppTitle));
    setModal(true);

    // The text can be read, selected and copied, not changed; the insertion point shows where
    // the window puts it.
    richTextBox1_->setObjectName(QStringLiteral("RichTextBox1"));
    richTextBox1_->setReadOnly(true);
    richTextBox1_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    richTextBox1_->setCursorWidth(0);  // nothing to type here: no blinking caret
    richTextBox1_->setGeometry(pixelsX(kHelpViewLeft), pixelsY(kHelpViewTop),
                               pixelsX(kHelpViewDesignWidth), pixelsY(kHelpViewDesignHeight));

    cmdOk_->setObjectName(QStringLiteral("cmdOk"));
    cmdOk_->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75));
    cmdOk_->setGeometry(pixelsX(kHelpButtonDesignLeft), pixelsY(kHelpButtonDesignTop),
                        pixelsX(kHelpButtonWidth), pixelsY(kHelpButtonHeight));
    cmdOk_->setDefault(true);
    connect(cmdOk_, &QPushButton::clicked, this, &QDialog::accept);

    setMinimumSize(minimumOuter());
    resize(pixelsX(kHelpDesignWidth), pixelsY(kHelpDesignHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().topLeft() + QPoint(pixelsX(4065), pixelsY(2160)));
    }
}

int frmHelp::pixelsX(double twips) const {
    return twipsToPixels(twips, logicalDpiX());
}
int frmHelp::pixelsY(double twips) const {
    return twipsToPixels(twips, logicalDpiY());
}

QSize frmHelp::frame() const {
    // Before the window is shown there is no frame yet.
    return isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
}

QSizeF frmHelp::outerTwips() const {
    const QSize outer = size() + frame();
    return {pixelsToTwips(outer.width(), logicalDpiX()),
            pixelsToTwips(outer.height(), logicalDpiY())};
}

// The smallest outer size the FormResize rule accepts, rounded up to whole pixels so that the rule
// finds it in range.
QSize frmHelp::minimumOuter() const {
    return {static_cast<int>(std::ceil(kHelpMinimumSize * logicalDpiX() / 1440.0)),
            static_cast<int>(std::ceil(kHelpMinimumSize * logicalDpiY() / 1440.0))};
}

void frmHelp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // the system showing it again, not a new opening
    if (!sizedToDesign_) {
        sizedToDesign_ = true;
        frameUsed_ = frame();
        setMinimumSize(minimumOuter() - frameUsed_);
        resize(designOuter() - frameUsed_);
    }
    followFrame();
    FormResize();
    // Activate runs once the window is up, inside the modal loop, so that closing it from
    // Activate ends that loop.
    QTimer::singleShot(0, this, &frmHelp::Activate);
}

void frmHelp::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    followFrame();
    FormResize();
}

void frmHelp::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    followFrame();
}

bool frmHelp::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // On X11 the frame may become known with no move or resize at all: it is there by the time
    // the framed window is painted or activated.
    if ((event->type() == QEvent::Paint || event->type() == QEvent::WindowActivate) &&
        isVisible() && frame() != frameUsed_)
        QTimer::singleShot(0, this, &frmHelp::followFrame);
    return handled;
}

QSize frmHelp::designOuter() const {
    return {pixelsX(kHelpDesignWidth), pixelsY(kHelpDesignHeight)};
}

// The design and smallest sizes are outer sizes, but the frame is known only once the window
// manager has framed the window, some time after the first show on X11. When it becomes known,
// or changes, the limits follow it, and a window still at its first size takes the design
// size again with the real frame.
void frmHelp::followFrame() {
    if (!isVisible()) return;
    const QSize now = frame();
    if (now == frameUsed_) return;
    const bool firstSize = size() == designOuter() - frameUsed_;
    frameUsed_ = now;
    setMinimumSize(minimumOuter() - now);
    if (firstSize) resize(designOuter() - now);
}

void frmHelp::FormResize() {
    const QSizeF outer = outerTwips();
    const HelpLayout layout =
        frmHelpResize(static_cast<float>(outer.width()), static_cast<float>(outer.height()));
    if (layout.resized) {
        // Raises FormResize again, which then finds the size in range. Rounded up for the same
        // reason.
        const QSize frame = (isVisible() ? frameGeometry().size() : size()) - size();
        resize(
            static_cast<int>(std::ceil(layout.width * logicalDpiX() / 1440.0)) - frame.width(),
            static_cast<int>(std::ceil(layout.height * logicalDpiY() / 1440.0)) - frame.height());
        return;
    }
    cmdOk_->move(pixelsX(layout.buttonLeft), pixelsY(layout.buttonTop));
    richTextBox1_->resize(pixelsX(layout.viewWidth), pixelsY(layout.viewHeight));
}

void frmHelp::Activate() {
    if (!isVisible()) return;
    frmHelpActivate(*this, fileSystem_, dialogs_, appFolder_, dataFolder_);
    richTextBox1_->ensureCursorVisible();
}

void frmHelp::loadRichText(const QByteArray& bytes) {
    lumarist::loadRichText(*richTextBox1_->document(), bytes);
    // The file's colours were chosen for a light page; on the desktop's own page (a dark theme, a
    // high-contrast one) a colour that would not read well is drawn towards the page's text colour.
    const QPalette& page = richTextBox1_->palette();
    keepTextReadable(*richTextBox1_->document(), page.color(QPalette::Base),
                     page.color(QPalette::Text));
    richTextBox1_->moveCursor(QTextCursor::Start);
}

bool frmHelp::find(const QString& text) {
    const QTextCursor found = richTextBox1_->document()->find(text, 0);
    if (found.isNull()) return false;
    richTextBox1_->setTextCursor(found);
    return true;
}

void frmHelp::setSelAlignment(SelAlignment alignment) {
    switch (alignment) {
        case SelAlignment::Left:
            richTextBox1_->setAlignment(Qt::AlignLeft);
            break;
        case SelAlignment::Right:
            richTextBox1_->setAlignment(Qt::AlignRight);
            break;
        case SelAlignment::Centre:
            richTextBox1_->setAlignment(Qt::AlignHCenter);
            break;
    }
}

void frmHelp::setSelLength(int length) {
    QTextCursor cursor = richTextBox1_->textCursor();
    const int start = cursor.selectionStart();
    cursor.setPosition(start);
    cursor.setPosition(
        std::min(start + std::max(length, 0), cursor.document()->characterCount() - 1),
        QTextCursor::KeepAnchor);
    richTextBox1_->setTextCursor(cursor);
}

void frmHelp::closeWindow() {
    reject();
}

void showHelpWindow(QWidget* parent, const QString& appFolder, const Services& services) {
    frmHelp window(parent, appFolder, installedHelpFolder(), services.fileSystem, services.dialogs);
    window.exec();
}

}  // namespace lumarist
