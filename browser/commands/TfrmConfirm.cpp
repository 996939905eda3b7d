/*
 * Asks for a new value for one ValueEntry. prepare copies the entry into the title, labels, edit
 * and "all devices" box. ask prepares, runs the dialog modally, and answers the accepted
 * EntryAnswer or nullopt. Ok passes the edit text to the entry's check. If the check fails, its
 * message is shown and the dialog stays open; otherwise the value and the checkbox state are
 * stored and the dialog accepts. A clock-correction entry hides the edit and both of its labels.
 */
#include "browser/commands/TfrmConfirm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace commands {

TfrmConfirm::TfrmConfirm(QWidget* parent, std::function<void(const QString&)> showError)
    : QDialog(parent)
    , m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowTitle(QStringLiteral("Новое значение"));
    setModal(true);
    if (!m_showError)
        m_showError = [this](const QString& text) {
            // The default error caption is the executable's file name without its directory and
            // last extension.
            QMessageBox::critical(this, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(), text);
        };
    m_lbl1 = new QLabel(QStringLiteral("Текущее"), this);
    m_lbl1->setObjectName(QStringLiteral("lbl1"));
    m_lbl2 = new QLabel(QStringLiteral("Новое"), this);
    m_lbl2->setObjectName(QStringLiteral("lbl2"));
    m_lbl3 = new QLabel(this);
    m_lbl3->setObjectName(QStringLiteral("lbl3"));
    m_edt1 = new QLineEdit(this);
    m_edt1->setObjectName(QStringLiteral("edt1"));
    m_chkAllDev = new QCheckBox(ValueEntry::allDevicesText(), this);
    m_chkAllDev->setObjectName(QStringLiteral("chkAllDev"));
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_lbl1, 0, 0);
    grid->addWidget(m_lbl3, 0, 1);
    grid->addWidget(m_lbl2, 1, 0);
    grid->addWidget(m_edt1, 1, 1);
    grid->addWidget(m_chkAllDev, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &TfrmConfirm::confirmClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConfirm::prepare(const ValueEntry& entry)
{
    // The entry is kept so that Ok can check the text against it. The answer is reset so that an
    // earlier run's value cannot be returned.
    m_entry = entry;
    m_answer = {};
    setWindowTitle(entry.value().fullName);
    // The checkbox starts unchecked on every preparation, so one run's choice never carries into
    // the next.
    m_chkAllDev->setChecked(false);
    m_chkAllDev->setText(ValueEntry::allDevicesText());
    m_lbl1->setText(entry.currentLabel());
    const bool withEdit = !entry.isClockCorrection();
    m_edt1->setVisible(withEdit);
    m_lbl2->setVisible(withEdit);
    m_lbl3->setVisible(withEdit);
    if (withEdit) {
        m_edt1->setText(entry.editText());
        m_lbl3->setText(entry.rangeText());
    }
}

std::optional<EntryAnswer> TfrmConfirm::ask(const ValueEntry& entry)
{
    prepare(entry);
    // Any close other than accept answers nullopt, including Cancel, Escape and closing the
    // window.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_answer;
}

void TfrmConfirm::confirmClicked()
{
    // Before any prepare there is no entry, so the click is ignored.
    if (!m_entry)
        return;
    const ValueEntry::Check check = m_entry->check(m_edt1->text());
    if (check.outcome != ValueEntry::Outcome::Accepted) {
        m_showError(check.message);
        return;
    }
    // The value comes from the check, not from the raw edit text.
    m_answer = EntryAnswer{check.value, m_chkAllDev->isChecked()};
    accept();
}

void TfrmConfirm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the edit only when it is shown, so a clock correction leaves focus where the
    // dialog puts it.
    if (m_edt1->isVisibleTo(this))
        m_edt1->setFocus();
}

} // namespace commands
