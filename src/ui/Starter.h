#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TLTFrm;
}

// The main window: the list of entries, the display mode, the run buttons and
// the list-editing buttons.
class TLTFrm : public QWidget
{
    Q_OBJECT

public:
    explicit TLTFrm(QWidget *parent = nullptr);
    ~TLTFrm() override;

    // Start-up: reads the settings and the list, shows the window, then cleans up.
    void FormCreate();

    // A later start of the program asked this instance to come forward.
    void comeForward(const QByteArray &activationToken);

    bool startupCompleted() const { return m_startupCompleted; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SettingExecute();

    std::unique_ptr<Ui::TLTFrm> ui;
    QString Application_Path;
    bool m_startupCompleted = false;
};
