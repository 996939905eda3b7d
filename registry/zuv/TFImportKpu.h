#pragma once

#include "registry/zuv/RegistrationFiles.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace app {
class Tdm;
}
namespace ui {
class Operator;
}

namespace registry::zuv {

/// "Импорт / Экспорт данных КПУ": a registration file of one kind read into
/// the selected house, or the house's registrations written out.
class TFImportKpu : public QDialog {
    Q_OBJECT
public:
    TFImportKpu(app::Tdm& dm, ui::Operator& person, const HouseTarget& target, QWidget* parent = nullptr);

    /// Shows a report in the text window (the shell's).
    void setReportViewer(std::function<void(const QString&)> viewer) { m_showReport = std::move(viewer); }
    /// Called after an import wrote registrations.
    void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    void chooseFile();
    void load();
    void exportFile();

private:
    HouseTarget target() const;
    void kindChanged();

    app::Tdm& m_dm;
    ui::Operator& m_person;
    HouseTarget m_target;
    std::function<void(const QString&)> m_showReport;
    std::function<void()> m_changed;
    QLineEdit* m_file = nullptr;
    QComboBox* m_kind = nullptr;
    QLabel* m_checksLabel = nullptr;
    QCheckBox* m_cold = nullptr;
    QCheckBox* m_hot = nullptr;
    QCheckBox* m_heating = nullptr;
};

} // namespace registry::zuv
