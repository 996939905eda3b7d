/*
 * Loads and saves the BOUNDS row of one channel and parameter code, turning the −100000/100000
 * sentinels into empty edit texts and back. apply relies on m_rowExists, set by load, to choose
 * between update and insert. After writing, apply updates that flag and the cached bounds to match
 * what it wrote.
 */
#include "browser/commands/Bounds.h"

#include "browser/ValuesGrid.h"
#include "browser/commands/ValueEntry.h"
#include "data/Tdm.h"
#include "platform/Format.h"

namespace commands {

using browser::kNoLowerBound;
using browser::kNoUpperBound;

BoundsEditor::BoundsEditor(app::Tdm& dm, int channel, int code)
    : m_dm(dm)
    , m_channel(channel)
    , m_code(code)
    , m_min(kNoLowerBound)
    , m_max(kNoUpperBound)
{
}

bool BoundsEditor::allowed(int code)
{
    // Code 1000 is included. Codes 1001..9999 and above 11000 are refused.
    return code <= 1000 || (code >= 10000 && code <= 11000);
}

void BoundsEditor::load()
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select channel_id, vmin,vmax from BOUNDS where channel_id = :cid and param = :p"));
    st.setInt32(QStringLiteral("cid"), m_channel);
    st.setInt32(QStringLiteral("p"), m_code);
    st.execute();
    m_rowExists = false;
    m_min = kNoLowerBound;
    m_max = kNoUpperBound;
    if (st.fetch()) {
        // A null or zero channel_id counts as no row. Null bound columns fall back to the
        // sentinels.
        m_rowExists = st.getInt32(0).value_or(0) != 0;
        m_min = st.getDouble(1).value_or(kNoLowerBound);
        m_max = st.getDouble(2).value_or(kNoUpperBound);
    }
    st.close();
}

QString BoundsEditor::minimumText() const
{
    // The sentinel and anything beyond it show as an empty edit.
    return m_min > kNoLowerBound ? generalNumber(m_min) : QString();
}

QString BoundsEditor::maximumText() const
{
    return m_max < kNoUpperBound ? generalNumber(m_max) : QString();
}

BoundsEditor::Result BoundsEditor::apply(const QString& minimumText, const QString& maximumText)
{
    const double vmin = platform::fmt::parseNumber(minimumText).value_or(kNoLowerBound);
    const double vmax = platform::fmt::parseNumber(maximumText).value_or(kNoUpperBound);
    // Equal bounds are refused. The negated test also refuses a NaN. Two empty edits give −100000
    // < 100000 and pass, which leads to the delete below.
    if (!(vmin < vmax))
        return Result::Disorder;

    m_dm.writeUnit([&] {
        fb::Statement st = [&] {
            // Both sides at or beyond the sentinels means no bound at all, so the row goes. An
            // empty minimum with a maximum of 50 instead stores vmin −100000.
            if (vmin <= kNoLowerBound && vmax >= kNoUpperBound)
                return m_dm.writeStatement(QStringLiteral("delete from BOUNDS where channel_id = :cid and param = :p"));
            if (m_rowExists)
                return m_dm.writeStatement(QStringLiteral(
                    "update BOUNDS set vmin = :vm, vmax =:vmax where channel_id = :cid and param=:p"));
            return m_dm.writeStatement(QStringLiteral(
                "insert into BOUNDS (channel_id,param,vmin,vmax) values (:cid,:p,:vmin,:vmax)"));
        }();
        st.setInt32(QStringLiteral("cid"), m_channel);
        st.setInt32(QStringLiteral("p"), m_code);
        // The update names its minimum :vm and the insert names it :vmin, while the delete has
        // neither. Only the parameters the chosen statement has are bound.
        for (const char* name : {"vm", "vmin"})
            if (st.parameterIndex(QLatin1String(name)) >= 0)
                st.setDouble(QLatin1String(name), vmin);
        if (st.parameterIndex(QStringLiteral("vmax")) >= 0)
            st.setDouble(QStringLiteral("vmax"), vmax);
        st.execute();
    });
    // Keeps the cache in step with the write, so a second apply chooses update or insert correctly
    // without reloading.
    m_rowExists = !(vmin <= kNoLowerBound && vmax >= kNoUpperBound);
    m_min = vmin;
    m_max = vmax;
    return Result::Saved;
}

QString BoundsEditor::noParameterText()
{
    return QStringLiteral("Необходимо выбрать параметр");
}

QString BoundsEditor::notAllowedText()
{
    return QStringLiteral("Установка границ для выбранного параметра невозможна");
}

QString BoundsEditor::disorderText()
{
    return QStringLiteral("Неверно заданы граничные значения");
}

QString BoundsEditor::disorderCaption()
{
    return QStringLiteral("Ошибка");
}

} // namespace commands
