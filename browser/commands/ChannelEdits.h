#pragma once

#include "selection/QuickModeRecord.h"
#include "ui/Operator.h"

#include <QString>

#include <functional>

namespace app {
class Tdm;
}

namespace commands {

/// The systems grid row a registration command acts on.
struct ChannelRow {
    int channel = 0;       ///< ID_CHANNEL
    int meterType = 0;     ///< ID_DEVICE
    int concentrator = 0;  ///< CONC_ID
    int channelNumber = 0;
    QString comment;       ///< WINP
};

/// The registration commands of the systems grid's menu. Each writes in one
/// unit of work on Tdm's writing transaction, committed, or rolled back
/// before a database error travels on to the error box. Cancel in any input
/// box writes nothing. Answers true when something was written (the caller
/// shows Step 2 again).
class ChannelEdits {
public:
    ChannelEdits(app::Tdm& dm, ui::Operator& person);
    /// Another operator from here on (tests).
    void setPerson(ui::Operator& person) { m_person = &person; }

    /// "-> ХВС", "-> ГВС", "-> Отопление": the service of the row's channel (tags 1, 2, 3).
    bool moveToService(const ChannelRow& row, int service);

    /// The text the serial box proposes: the selection's serial; for meter
    /// type 1005 the controller description file's value (section = the
    /// concentrator, key = the channel number, "0" when absent).
    QString proposedSerial(const browser::QuickModeRecord& selection, const ChannelRow& row,
                           const QString& contDecoFile = {}) const;
    /// "Серийный номер прибора": asks, checks pulse meter serials for a
    /// duplicate of the same meter type, and writes it (meter type 1001: every
    /// channel of the concentrator, whose serial it is).
    bool editSerial(const browser::QuickModeRecord& selection, const ChannelRow& row,
                    const QString& contDecoFile = {});
    /// Writes a serial without asking (the check and rule of editSerial).
    bool setSerial(const browser::QuickModeRecord& selection, const ChannelRow& row, const QString& serial);

    /// "Комментарий".
    bool editComment(const ChannelRow& row);

    /// "Формула расчета Q" for the selection (house heat meters only).
    bool editHeatFormula(const browser::QuickModeRecord& selection);

    /// "Удалить данные": the channel's archive and latest values.
    bool deleteData(const ChannelRow& row);
    /// "Удалить контур": the channel's registration with everything that
    /// belongs to it (latest values, archive, bounds, pending commands), so a
    /// channel registered later under the same id inherits nothing.
    /// `showStep2` runs before the wait window is hidden.
    bool deleteCircuit(const ChannelRow& row, const std::function<void()>& showStep2 = {});

    static QString duplicateText(const QString& serial, const QString& other);
    static QString heatFormulaRefusedText();
    static QString heatFormulaNoticeText();
    static QString deleteDataQuestion();
    static QString deleteCircuitQuestion();

private:
    void deleteReplicaRows(int channel);

    app::Tdm& m_dm;
    ui::Operator* m_person;
};

} // namespace commands
