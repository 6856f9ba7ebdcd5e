// The About box: the application icon, the running executable's version and OK.
#pragma once

#include <QDialog>
#include <QIcon>

namespace kzisp {

inline constexpr int kAboutVersionLabelId = 1034;

class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    AboutDialog(const QString& versionText, const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace kzisp
