#pragma once
// The About box: the program's name and version, with links to the maker's
// web site and support e-mail.

#include <QDialog>

namespace kestra::gui {

class CAboutDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace kestra::gui
