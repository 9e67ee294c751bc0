#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TAboutBox;
}

// The About box: the product name, the version recorded in the program file, the
// operating system, and two links to the maker (an inquiry mail and the web page).
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // Hands a link to the desktop; whether it could be opened is not looked at.
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void Label3DblClick();
    void Label3MouseMove();
    void Label3MouseLeave();
    void Label4Click();
    void Label4MouseMove();
    void Label4MouseLeave();
    void linkLabelEvent(QLabel *label, QEvent *event);

    std::unique_ptr<Ui::TAboutBox> ui;
    UrlOpener m_openUrl;
    // A left press on Label4 that its release completes as a click (not the
    // second press of a double click).
    bool m_label4Pressed = false;
};
