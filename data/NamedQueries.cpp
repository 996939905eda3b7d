#include "data/Tdm.h"

#include <array>

namespace app {

namespace {

struct NamedQuery {
    const char* name;
    const char* text;
};

// The shared reading queries. The texts that call stored procedures are the
// ones the procedures were written for; the others read the archive through
// the index on (CHANNEL_ID, PARAM, REC_DATE).
constexpr std::array kQueries{
    NamedQuery{"ChannelsAll", "select * from ahp3 (:cid,:did,:io,:rtype)"},
    NamedQuery{"QrError", "select * from V_ERR1 (:ID,:V,:D1,:D2)"},
    NamedQuery{"QrVISTStat", "select * from days_stat_ts (:CID,:SDATE,:STDATE,:WINGPOD,:SID, :DID)"},
    NamedQuery{"QrDevice", "select * from ginstdev (:N,:B,:K)"},
    NamedQuery{"qrVISTTimes", "select * from TIMES_STAT_VIST (:CID,:DSTART,:DSTOP)"},
    NamedQuery{"QrKvarDev", "select * from kvardev (:hid)"},
    NamedQuery{"QrKvarRash", "select * from kvarrash (:hid,:dstart,:dstop,:param1, :param2)"},
    // Error periods of a heat meter overlapping the interval; a period still
    // open (no close date) overlaps every later interval.
    NamedQuery{"QrVE",
               "select DATE_OPEN, DATE_CLOSE, PROBLEM_CODE from PROBLEM "
               "where DEVICE_TYPE = 4 and DEVICE_ID = :id and DATE_OPEN < :dclose "
               "and (DATE_CLOSE > :dopen or DATE_CLOSE is null) order by DATE_OPEN"},
    NamedQuery{"QrHouseRash", "select * from DAYS_STAT_VODA (:cn,:dstart,:dstop)"},
    NamedQuery{"qrVodaItog", "select * from nar_itog_voda (:cn,:dstop)"},
    NamedQuery{"QrKTP2Rep", "select * from DAYS_STAT_KTP (:CID,:SDATE,:STOPDATE)"},
    // The time range is written as two comparisons: with BETWEEN on parameters
    // the ordered index walk starts at the channel's first record instead of
    // at :d1, which costs seconds on years of archive.
    NamedQuery{"QrViewParam",
               "select REC_DATE, RASHOD_VALUE from RASHOD2004 "
               "where CHANNEL_ID = :id and PARAM = :p and REC_DATE >= :d1 and REC_DATE <= :d2 "
               "order by CHANNEL_ID, PARAM, REC_DATE"},
    NamedQuery{"QrEIRC", "select * from EIRC_TOTAL (:p1,:d1,:d2,:p2,:p3,:p4,1,1)"},
    NamedQuery{"QrMVK", "select * from MVK_REPORT (:R,:D1,:D2,:N,:B,:K)"},
    NamedQuery{"QrVistItog", "select * from nar_itog (:cid,:dstart,:dstop,:wingpod, :did)"},
    NamedQuery{"QrKvarRash3", "select * from kvarrash3 (:h,:ds,:dst,:s)"},
    NamedQuery{"QrKvarRash3Ele", "select * from kvarrash3_ELE (:h,:ds,:dst,:s)"},
    NamedQuery{"QrKvarRashSP", "select * from kvarrash_sp (:hid, :dstart, :dstop, 1)"},
    NamedQuery{"QrJFReport", "select * from KVARRASH2_JF (:hid, :dstat, :dstop, :sp)"},
    NamedQuery{"QrIPUAll", "select * from kpurash (:hid, :dstart, :dstop, 0) order by flat, conc, cn"},
    NamedQuery{"QrGroup",
               "select distinct ch.FLAT, ch.WINP from CHANNEL ch "
               "join CONC c on c.ID_CONC = ch.CONC_ID "
               "where c.HOUSE_ID = :h and ch.FLAT > 0 order by ch.FLAT, ch.WINP"},
    NamedQuery{"QrKvarEleV2", "select * from KVARRASHELE_V2 (:CID,:DSTART,:DSTOP)"},
    NamedQuery{"QrM230Rep", "select * from DAYS_STAT_MERCURIY  (:CID,:SDATE,:STOPDATE, :RT)"},
    NamedQuery{"QrKVELENew", "select * from KVARRASHELE_NEW (:HID,:DSTART, :DSTOP)"},
    NamedQuery{"QrEleNew", "select * from ELE_NOWPARAMS (:HID, :STYPE,:UPDATEP) order by flat, comment, uin"},
    NamedQuery{"ibsqlRashodValue",
               "select RASHOD_VALUE, REC_DATE from RASHOD2004 "
               "where CHANNEL_ID = :id and PARAM = :p and REC_DATE = :rd"},
    // Supply pressure (code 40) and supply temperature (code 30) archives.
    NamedQuery{"ibdtstRashoValueP",
               "select REC_DATE, RASHOD_VALUE from RASHOD2004 "
               "where CHANNEL_ID = :id and PARAM = 40 and REC_DATE >= :d1 and REC_DATE <= :d2 "
               "order by CHANNEL_ID, PARAM, REC_DATE"},
    NamedQuery{"ibdtstRashodValueT",
               "select REC_DATE, RASHOD_VALUE from RASHOD2004 "
               "where CHANNEL_ID = :id and PARAM = 30 and REC_DATE >= :d1 and REC_DATE <= :d2 "
               "order by CHANNEL_ID, PARAM, REC_DATE"},
    NamedQuery{"ibqryZUVRD", "select * from ZUV_READINGS (:CONC)"},
};

} // namespace

QStringList Tdm::namedQueries()
{
    QStringList names;
    for (const NamedQuery& q : kQueries)
        names << QString::fromLatin1(q.name);
    return names;
}

QString Tdm::namedQueryText(const QString& name)
{
    for (const NamedQuery& q : kQueries) {
        if (name == QLatin1String(q.name))
            return QString::fromUtf8(q.text);
    }
    return {};
}

} // namespace app
