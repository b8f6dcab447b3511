#include "app/frmAbout.h"

#include "app/AppIcon.h"
#include "app/Services.h"
#include "help/AboutBox.h"
#include "help/Maker.h"
#include "platform/Twips.h"
#include "platform/qt/DesignFont.h"
#include "platform/qt/ReadableColour.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace lumarist {
namespace {

// The box's texts take the desktop's colours; the maker's lines are in the palette's link colour
// where that reads well on the box's background.
void setLinkColour(QLabel* label) {
    QPalette palette = label->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(
            group, QPalette::WindowText,
            readableOn(palette.color(group, QPalette::Link), palette.color(group, QPalette::Window),
                       palette.color(group, QPalette::WindowText)));
    }
    label->setPalette(palette);
}

}  // namespace

frmAbout::frmAbout(QWidget* parent, Dialogs& dialogs, Registry& registry, ProgramStarter& starter,
                   FileSystem& fileSystem)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      registry_(registry),
      starter_(starter),
      fileSystem_(fileSystem) {
    setObjectName(QStringLiteral("frmAbout"));
    setModal(true);
    setFixedSize(pixelsX(5730), pixelsY(3555));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().topLeft() + QPoint(pixelsX(6345), pixelsY(4695)));
    }

    // The picture box takes the size of its picture.
    picIcon_ = label("picIcon", 240, 240, 540, 540);
    picIcon_->setPixmap(appIconPixmap(pixelsX(540)));
    picIcon_->adjustSize();

    const QFont sansSerif = designFont(QStringLiteral("MS Sans Serif"), 9.75);
    lblTitle_ = label("lblTitle", 1050, 360, 3885, 480);
    lblTitle_->setFont(designFont(QStringLiteral("Times New Roman"), 15.75));
    lblVersion_ = label("lblVersion", 1080, 1080, 3885, 225);
    lblVersion_->setFont(sansSerif);
    lblDescription_ = label("lblDescription", 1080, 1560, 3885, 690);
    lblDescription_->setFont(sansSerif);
    lblDisclaimer_ = label("lblDisclaimer", 255, 2625, 3870, 825);
    lblDisclaimer_->setFont(sansSerif);
    setLinkColour(lblDisclaimer_);

    // OK comes first in the focus order, so Enter presses it; as the default button it also
    // answers Enter from anywhere but another button, and Esc closes the box like it.
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(pixelsX(4245), pixelsY(2625), pixelsX(1260), pixelsY(345));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);

    cmdSysInfo_ = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo_->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo_->setGeometry(pixelsX(4260), pixelsY(3075), pixelsX(1245), pixelsY(345));
    connect(cmdSysInfo_, &QPushButton::clicked, this,
            [this] { StartSysInfo(registry_, starter_, fileSystem_, dialogs_); });

    Load();
    // The design sizes are the least a control gets: under a larger font or another style a
    // button widens to its caption, and the box to its buttons.
    int right = width();
    for (QPushButton* button : {cmdOK_, cmdSysInfo_}) {
        button->resize(std::max(button->width(), button->sizeHint().width()),
                       std::max(button->height(), button->sizeHint().height()));
        right = std::max(right, button->geometry().right() + pixelsX(225));
    }
    setFixedSize(right, std::max(height(), cmdSysInfo_->geometry().bottom() + pixelsY(135)));
}

int frmAbout::pixelsX(double twips) const {
    return twipsToPixels(twips, logicalDpiX());
}
int frmAbout::pixelsY(double twips) const {
    return twipsToPixels(twips, logicalDpiY());
}

QLabel* frmAbout::label(const char* name, double left, double top, double width, double height) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(pixelsX(left), pixelsY(top), pixelsX(width), pixelsY(height));
    return label;
}

void frmAbout::Load() {
    const AboutTexts texts = frmAboutLoad(QString::fromLatin1(kAppTitle), applicationVersion());
    setWindowTitle(texts.caption);
    lblVersion_->setText(texts.version);
    lblTitle_->setText(texts.title);
    lblDescription_->setText(texts.description);
    lblDisclaimer_->setText(texts.disclaimer);
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The etched separator: a shadow line with a light one just below it, in the palette's own
    // shades (grey and white on a light theme).
    QPainter painter(this);
    painter.fillRect(
        QRect(QPoint(pixelsX(90), pixelsY(2445)), QPoint(pixelsX(5654), pixelsY(2445))),
        palette().color(QPalette::Dark));
    painter.fillRect(
        QRect(QPoint(pixelsX(105), pixelsY(2460)), QPoint(pixelsX(5654), pixelsY(2460) + 1)),
        palette().color(QPalette::Light));
}

void showAboutBox(QWidget* parent, const Services& services) {
    frmAbout box(parent, services.dialogs, services.registry, services.starter,
                 services.fileSystem);
    box.exec();
}

}  // namespace lumarist
