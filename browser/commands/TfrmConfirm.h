#pragma once

#include "browser/commands/CommandQueue.h"
#include "browser/commands/ValueEntry.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace commands {

/// The value-entry dialog "Новое значение": created once and reused; each
/// prepare() sets it up for a value row and clears `chkAllDev`.
class TfrmConfirm : public QDialog {
    Q_OBJECT
public:
    /// `showError` shows a refusal in an error box captioned with the
    /// application title (default: a message box).
    explicit TfrmConfirm(QWidget* parent = nullptr, std::function<void(const QString&)> showError = {});

    void prepare(const ValueEntry& entry);
    /// prepare() and exec(); std::nullopt on Cancel.
    std::optional<EntryAnswer> ask(const ValueEntry& entry);
    /// "Ok": checks the edit; closes with OK only when the value is accepted.
    void confirmClicked();

    /// The answer of the last accepted "Ok".
    const EntryAnswer& answer() const { return m_answer; }

    QLabel* lbl1() const { return m_lbl1; }
    QLabel* lbl2() const { return m_lbl2; }
    QLabel* lbl3() const { return m_lbl3; }
    QLineEdit* edt1() const { return m_edt1; }
    QCheckBox* chkAllDev() const { return m_chkAllDev; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<ValueEntry> m_entry;
    EntryAnswer m_answer;
    std::function<void(const QString&)> m_showError;
    QLabel* m_lbl1;
    QLabel* m_lbl2;
    QLabel* m_lbl3;
    QLineEdit* m_edt1;
    QCheckBox* m_chkAllDev;
};

} // namespace commands
