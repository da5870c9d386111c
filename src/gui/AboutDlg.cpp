#include "gui/AboutDlg.h"

#include "app/AppTexts.h"
#include "formats/BuildVersion.h"
#include "gui/CommandIcons.h"
#include "gui/GuiTexts.h"
#include "gui/WindowTitle.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// The %1 placeholder is filled in the constructor with the text that BuildVersion() returns.
constexpr const char* kBuildText = "Build %1"; // the version from git the packages carry

// Wraps text in an anchor whose href is url. External links open directly, so the click needs no
// slot.
QLabel* Link(const char* url, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(url), QLatin1String(text)),
                             parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true); // the platform's browser or mail program
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QString::fromLatin1(AboutTitle));

    auto* icon = new QLabel(this);
    // Renders the two-scale application icon at 64 by 64.
    icon->setPixmap(ApplicationIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QString::fromLatin1(app::text::ApplicationName), this);
    QFont big = name->font();
    // The title font is the label's default font scaled by 1.6 and made bold, so 9 points becomes
    // 14.4.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    auto* version = new QLabel(VersionText(), this);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* build = new QLabel(QString::fromLatin1(kBuildText).arg(QString::fromLatin1(BuildVersion())), this);
    // The object name lets this label be found with findChild.
    build->setObjectName(QStringLiteral("BuildVersion"));
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* tagline = new QLabel(QString::fromLatin1(AboutTagline), this);
    auto* copyright = new QLabel(QString::fromUtf8(Copyright), this);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(build);
    text->addSpacing(6);
    text->addWidget(tagline);
    text->addWidget(copyright);
    text->addSpacing(10);
    text->addWidget(Link(MakerSiteUrl, VisitSite, this));
    text->addWidget(Link(SupportMailUrl, SendMail, this));

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    // Stretch factor 1 gives any spare width to the text column rather than to the icon.
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so it fits its labels and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kestra::gui
