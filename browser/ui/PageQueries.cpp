#include "browser/ui/PageQueries.h"

#include "browser/ValuesGrid.h"
#include "data/Tdm.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

namespace browser {

QString accountPattern(app::Tdm& dm, int house)
{
    try {
        fb::Statement st = dm.readStatement(QStringLiteral("select PA1CRARUS from HOUSE where ID_HOUSE = :h"));
        st.setInt32(QStringLiteral("h"), house);
        st.execute();
        QString pattern;
        if (st.fetch())
            pattern = st.getString(0).value_or(QString()).trimmed();
        st.close();
        return pattern;
    } catch (const fb::Error&) {
        return {};
    }
}

std::optional<int> availableArchiveKinds(app::Tdm& dm, int channel)
{
    try {
        fb::Statement st = dm.readStatement(QString::fromLatin1(kArchiveKindsSql));
        st.setInt32(QStringLiteral("CID"), channel);
        st.execute();
        std::optional<int> mask;
        if (st.fetch())
            mask = st.getInt32(0);
        st.close();
        return mask;
    } catch (const fb::Error&) {
        return std::nullopt;
    }
}

db::transfer::ImportResult importChannelFile(app::Tdm& dm, const QString& file, int channel)
{
    fb::Transaction& tr = dm.Tr2();
    try {
        return db::transfer::importChannel(tr, file, channel);
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

} // namespace browser
