#pragma once

#include "browser/commands/Bounds.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;

namespace commands {

/// The bounds dialog "Границы параметра", made on first use. open() reads the
/// channel's row into the edits; "Изменить" writes and closes with OK, or
/// shows "Неверно заданы граничные значения" and stays open.
class TGranForm : public QDialog {
    Q_OBJECT
public:
    /// `showError(caption, text)`: an error box (default: a message box).
    explicit TGranForm(app::Tdm& dm, QWidget* parent = nullptr,
                       std::function<void(const QString&, const QString&)> showError = {});
    ~TGranForm() override;

    /// Sets the channel and code and reads the bounds into the edits.
    void load(int channel, int code);
    /// "Изменить".
    void changeClicked();

    QLineEdit* eMinimum() const { return m_eMinimum; }
    QLineEdit* eMaximum() const { return m_eMaximum; }
    const BoundsEditor* editor() const { return m_editor.get(); }

private:
    app::Tdm& m_dm;
    std::function<void(const QString&, const QString&)> m_showError;
    std::unique_ptr<BoundsEditor> m_editor;
    QLineEdit* m_eMinimum;
    QLineEdit* m_eMaximum;
};

} // namespace commands
