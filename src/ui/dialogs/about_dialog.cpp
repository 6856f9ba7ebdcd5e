/*
 * Builds the fixed-size About box: the icon, the version line, a description and a default OK
 * button that accepts.
 */
#include "ui/dialogs/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogs/dialog_units.h"

namespace kzisp {

AboutDialog::AboutDialog(const QString& versionText, const QIcon& icon, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("About kzisp"));
    setFixedSize(dialogX(235), dialogY(55));
    auto* iconLabel = new QLabel(this);
    iconLabel->setGeometry(dialogRect(11, 17, 21, 20));
    // A null icon leaves the icon label empty; otherwise it shows a 32 by 32 pixmap.
    if (!icon.isNull()) iconLabel->setPixmap(icon.pixmap(32, 32));
    auto* version = new QLabel(versionText, this);
    // The version label is named by its numeric id, so it can be found with findChild.
    version->setObjectName(QString::number(kAboutVersionLabelId));
    version->setGeometry(dialogRect(40, 10, 119, 8));
    auto* line =
        new QLabel(QStringLiteral("kzisp, firmware updater for USB HID ISP boot loaders"), this);
    line->setWordWrap(true);
    line->setGeometry(dialogRect(40, 22, 132, 24));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dialogRect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kzisp
