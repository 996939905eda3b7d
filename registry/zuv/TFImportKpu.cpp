/*
 * A modal dialog gathers a file path, a file kind and the three system check boxes, and passes
 * them to runImport or runExport. The house and address come from the HouseTarget given at
 * construction; target() adds the current check-box state to a copy of it. After an import answers
 * a report, the changed handler runs, then the report viewer if the report has lines.
 */
#include "registry/zuv/TFImportKpu.h"

#include "platform/Paths.h"
#include "ui/Operator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace registry::zuv {

TFImportKpu::TFImportKpu(app::Tdm& dm, ui::Operator& person, const HouseTarget& target, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_person(person), m_target(target)
{
    setObjectName(QStringLiteral("FImportKpu"));
    setWindowTitle(QStringLiteral("Импорт / Экспорт данных КПУ"));
    setModal(true);
    resize(560, 220);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(target.address, this));

    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edFile"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btFile"));
    // The button only fills the path field; nothing is read until Загрузить.
    connect(browse, &QPushButton::clicked, this, [this] { chooseFile(); });
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbKind"));
    // The names come in FileKind order, so currentIndex() is passed on as the kind number.
    m_kind->addItems(fileKindNames());
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    layout->addWidget(m_kind);

    m_checksLabel = new QLabel(QStringLiteral("Анализировать данные показаний для систем:"), this);
    layout->addWidget(m_checksLabel);
    auto* checks = new QHBoxLayout;
    m_cold = new QCheckBox(QStringLiteral("ХВС"), this);
    m_hot = new QCheckBox(QStringLiteral("ГВС"), this);
    m_heating = new QCheckBox(QStringLiteral("Отопление"), this);
    // All three start checked, like the HouseTarget defaults.
    for (QCheckBox* box : {m_cold, m_hot, m_heating}) {
        box->setChecked(true);
        checks->addWidget(box);
    }
    checks->addStretch();
    layout->addLayout(checks);

    auto* buttons = new QHBoxLayout;
    auto* loadButton = new QPushButton(QStringLiteral("Загрузить"), this);
    loadButton->setObjectName(QStringLiteral("btLoad"));
    connect(loadButton, &QPushButton::clicked, this, [this] { load(); });
    auto* exportButton = new QPushButton(QStringLiteral("Экспорт"), this);
    exportButton->setObjectName(QStringLiteral("btExport"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportFile(); });
    buttons->addStretch();
    buttons->addWidget(loadButton);
    buttons->addWidget(exportButton);
    layout->addLayout(buttons);
    // Called once here so the check boxes' visibility fits the initial kind, index 0, where they
    // are hidden.
    kindChanged();
}

void TFImportKpu::kindChanged()
{
    // The system check boxes apply only to the readings kind and are shown only for it.
    const bool readings = m_kind->currentIndex() == kReadings;
    for (QWidget* w : {static_cast<QWidget*>(m_checksLabel), static_cast<QWidget*>(m_cold),
                       static_cast<QWidget*>(m_hot), static_cast<QWidget*>(m_heating)})
        w->setVisible(readings);
}

HouseTarget TFImportKpu::target() const
{
    // House and address stay as given at construction; only the three flags are taken from the
    // dialog.
    HouseTarget t = m_target;
    t.coldWater = m_cold->isChecked();
    t.hotWater = m_hot->isChecked();
    t.heating = m_heating->isChecked();
    return t;
}

void TFImportKpu::chooseFile()
{
    // A cancelled choice answers nullopt and leaves the current path in place.
    const auto name = m_person.openFileName(QString(), platform::paths::siteFolder(),
                                            QStringLiteral("CSV-формат (*.csv);;Excel-формат (*.xls *.xlsx)"));
    if (name)
        m_file->setText(*name);
}

void TFImportKpu::load()
{
    // The path is trimmed, so blanks typed around it are not part of the file name.
    const auto report = runImport(m_dm, m_person, m_kind->currentIndex(), m_file->text().trimmed(), target());
    // nullopt means cancelled or refused, with the message already shown, so neither handler runs.
    if (!report)
        return;
    // Runs whenever a report came back, before the report is shown.
    if (m_changed)
        m_changed();
    if (!report->lines.isEmpty() && m_showReport)
        m_showReport(report->text());
}

void TFImportKpu::exportFile()
{
    // The answer is not used; runExport shows its own closing message.
    runExport(m_dm, m_person, m_kind->currentIndex(), target());
}

} // namespace registry::zuv
