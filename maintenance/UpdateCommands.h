#pragma once

#include "db/update/Commands.h"
#include "db/update/FirebirdTools.h"
#include "db/update/UpdateHost.h"
#include "db/update/UpdateRun.h"

#include <QString>

#include <functional>
#include <optional>

namespace app {
class Tdm;
}
namespace ui {
class Shell;
}

namespace maintenance {

/// The database maintenance commands of the main window ("Работа с БД" and
/// "Мгновеные значения"): the window's side of the update engine and the
/// commands it starts from the menu.
///
/// Questions are boxes with OK and Cancel, answers come from an input box;
/// unattended runs never ask (a question counts as Cancel). Tests replace
/// the boxes and the end of the program through setDialogs().
class UpdateCommands : public db::update::UpdateHost {
public:
    /// What the operator is asked and what ends the program.
    struct Dialogs {
        std::function<bool(const QString& text, const QString& title)> confirm;
        std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                             const QString& defaultValue)>
            askText;
        std::function<void()> endProgram;
    };

    explicit UpdateCommands(ui::Shell& shell);

    /// Replaces the boxes and the end of the program; an empty member keeps
    /// the window's own.
    void setDialogs(Dialogs dialogs);
    /// The folder of the current-values file (the default: the folder of the
    /// setting "CurrentValuesFile").
    void setCurrentValuesPlace(const db::update::CurrentValuesPlace& place) { m_place = place; }
    /// The server's tools (tests point them elsewhere).
    void setToolPrograms(const db::update::FirebirdTools::Programs& programs) { m_programs = programs; }

    // --- the menu commands ----------------------------------------------
    /// "Обновление". Answers the outcome (std::nullopt without a connection).
    std::optional<db::update::UpdateRun::Outcome> update();
    /// "Сброс версии".
    void resetVersion();
    /// "Проверить типы ЗУВ-ов".
    void checkZuvModels();
    /// "Разрешить": the check state the item must show afterwards.
    bool setCurrentValuesRecording(bool enable);
    /// "Новый файл".
    void newCurrentValuesFile();
    /// "Информация".
    void currentValuesInfo();

    /// The key of the update-in-progress mark in the settings.
    static const char* updateMarkSection();
    static const char* updateMarkName();

    // --- UpdateHost -------------------------------------------------------
    bool dispatchProgramRunning() override;
    bool startedEmbedded() override;
    bool confirm(const QString& text, const QString& title) override;
    std::optional<QString> askText(const QString& title, const QString& prompt,
                                   const QString& defaultValue) override;
    void message(const QString& text, const QString& title) override;
    void error(const QString& text) override;
    void showWait(const QString& text) override;
    void hideWait() override;
    void setUpdateMark(bool on) override;
    void disconnect() override;
    void reconnect() override;
    void setCurrentVersion(int version) override;
    void endProgram() override;
    void pumpMessages() override;

private:
    /// The open connection's location and credentials; false (nothing to
    /// work on) when the window is not connected.
    bool connection(QString* location, fb::ConnectionParams* params) const;
    db::update::CurrentValuesPlace place() const;
    std::optional<int> attachments(const QString& location, const fb::ConnectionParams& params);

    ui::Shell& m_shell;
    Dialogs m_dialogs;
    std::optional<db::update::CurrentValuesPlace> m_place;
    db::update::FirebirdTools::Programs m_programs;
};

/// The maintenance feature's installation entry: attaches the commands of
/// "Работа с БД", "Мгновеные значения" and "Проверить типы ЗУВ-ов" to their
/// menu items. The commands live as long as the main window.
UpdateCommands& install(ui::Shell& shell);

} // namespace maintenance
