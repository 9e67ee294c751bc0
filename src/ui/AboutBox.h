#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class AboutBox;
}

// The About box: the product name, the version recorded in the program file, the
// operating system, and two links to the maker (an inquiry mail and the web page).
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    // Hands a link to the desktop; whether it could be opened is not looked at.
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The version and the operating system, read anew each time the box appears.
    void showVersionTexts();
    // The two link labels light up under the mouse: a double click on the web
    // address opens the page, a click on the maker writes an inquiry mail.
    void linkLabelEvent(QLabel *label, QEvent *event);

    std::unique_ptr<Ui::AboutBox> m_ui;
    UrlOpener m_openUrl;
    // A left press on the mail link that its release completes as a click (not
    // the second press of a double click).
    bool m_mailLinkPressed = false;
};
