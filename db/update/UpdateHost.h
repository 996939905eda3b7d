#pragma once

#include <QString>

#include <optional>

namespace db::update {

/// The main window's side of the maintenance commands: its boxes, its wait
/// window, the shared connection and the end of the program. The commands
/// never show a window themselves; tests answer for the operator.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;

    /// The dispatch program is running (its main window exists).
    virtual bool dispatchProgramRunning() = 0;
    /// The program was started inside the dispatch program.
    virtual bool startedEmbedded() = 0;

    /// A question with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text, const QString& title) = 0;
    /// An input box; std::nullopt when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& prompt,
                                           const QString& defaultValue) = 0;
    /// An information box.
    virtual void message(const QString& text, const QString& title) = 0;
    /// An error box (application title, error icon, topmost).
    virtual void error(const QString& text) = 0;

    virtual void showWait(const QString& text) = 0;
    virtual void hideWait() = 0;

    /// The update-in-progress mark kept with the report settings; saved at once.
    virtual void setUpdateMark(bool on) = 0;

    /// Closes the shared connection (rolls back what is open).
    virtual void disconnect() = 0;
    /// Opens the shared connection again, as "Подключиться к БД" does.
    virtual void reconnect() = 0;
    /// The current version the main window keeps in memory.
    virtual void setCurrentVersion(int version) = 0;
    /// Ends the program (after a completed update).
    virtual void endProgram() = 0;
    /// Lets pending window messages run (between retries of a file write).
    virtual void pumpMessages() {}
};

/// The texts of the exclusive-access checks.
namespace texts {
inline const QString kDispatchRunning =
    QStringLiteral("Перед выполнением операции необходимо закрыть Vigiro.");
inline const QString kEmbeddedStart = QStringLiteral(
    "Для выполнения операции программа должна быть\r\nзапущена как отдельное приложение.");
inline const QString kOtherAttachments = QStringLiteral(
    "Более 1-го подключения к БД.\r\nНеобходимо закрыть приложения подключенные к БД:\r\n"
    "SCADA, LorixLogger\r\nВыполнить запуск конфигуратора ОРС: \"Настройки OPC-сервера\"\r\n"
    "свернуть его и повторить операцию");
inline const QString kAttachmentsUnknown = QStringLiteral(
    "Не удалось проверить подключения к БД.\r\nОперация не выполнена.");
inline const QString kOnlyLocal =
    QStringLiteral("Данную операцию можно выполнить только для локальной БД.");
inline const QString kAttention = QStringLiteral("Внимание");
} // namespace texts

} // namespace db::update
