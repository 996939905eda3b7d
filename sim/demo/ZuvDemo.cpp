/*
 * Builds a radio and gateway metering demo for house 1 and then writes sample import files into a
 * folder. Four radio meters on two modules behind one repeater are registered through
 * ADD_RADIO_ZUV. A gateway concentrator gets the next free ID in 901..999, and three apartment
 * meters are attached to it through ADD_ADFWEB. All of this runs in one transaction, which is
 * committed before any file is written. The files are CP1251 CSV texts and a one-sheet xlsx
 * workbook.
 */
#include "sim/demo/ZuvDemo.h"

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/Cp1251.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <minizip/zip.h>

namespace simdemo {
namespace {

// Every radio meter goes to this house, behind this one repeater, whose number and MAC are passed
// with each call.
constexpr int kHouse = 1;
constexpr int kRepeater = 310;
constexpr int kRepeaterMac = 0x1F0A0B00;

// Registers one meter through the selectable procedure ADD_RADIO_ZUV. The caller supplies the
// flat, service, meter type, serial, module address and module input. The position is bound as the
// repeater input, and the single RES row is fetched and discarded.
void radioMeter(fb::Transaction& tr, int flat, int service, int type, const QString& serial, int module, int input,
                int position)
{
    fb::Statement st(tr, QStringLiteral("select RES from ADD_RADIO_ZUV (:h, :f, :s, :d, :u, :km, :kc, '', :rn, :rm, "
                                        ":rc, 0, 0)"));
    st.setInt32(QStringLiteral("h"), kHouse);
    st.setInt32(QStringLiteral("f"), flat);
    st.setInt32(QStringLiteral("s"), service);
    st.setInt32(QStringLiteral("d"), type);
    st.setString(QStringLiteral("u"), serial);
    st.setInt32(QStringLiteral("km"), module);
    st.setInt32(QStringLiteral("kc"), input);
    st.setInt32(QStringLiteral("rn"), kRepeater);
    st.setInt32(QStringLiteral("rm"), kRepeaterMac);
    st.setInt32(QStringLiteral("rc"), position);
    st.execute();
    st.fetch();
}

// Writes the text encoded as CP1251 and replaces any earlier file. If the file cannot be opened,
// nothing is written and no error is reported.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(platform::cp1251::encode(text));
}

/// A one-sheet workbook with inline texts; the last column holds a date.
void writeWorkbook(const QString& path, const QList<QStringList>& rows)
{
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            // Column letters come from 'A' + c, so references stay single letters only up to 26
            // columns; for example, row 2, column 3 is C2.
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
            bool number = false;
            // Text that parses as a 64-bit integer, such as 121, is stored as a numeric value.
            // Anything else, such as ванная, becomes an escaped inline string.
            rows[r][c].toLongLong(&number);
            if (number)
                sheet += "<c r=\"" + ref + "\"><v>" + rows[r][c].toUtf8() + "</v></c>";
            else
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + rows[r][c].toHtmlEscaped().toUtf8()
                         + "</t></is></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const QList<std::pair<const char*, QByteArray>> members = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    // Append mode 0 creates a new archive. If it cannot be created, the workbook is skipped
    // without notice.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), 0);
    if (!zip)
        return;
    for (const auto& [name, data] : members) {
        zip_fileinfo info{};
        // A member whose entry cannot be opened is left out; the others are still deflated at
        // level 6.
        if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK) {
            zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
            zipCloseFileInZip(zip);
        }
    }
    zipClose(zip, nullptr);
}

} // namespace

void addZuvDemo(fb::Attachment& attachment, const QString& folder)
{
    fb::Transaction tr(attachment);
    // Two ZUV-KM modules (MAC 010A0B01, 010A0B02) behind the repeater.
    radioMeter(tr, 5, 1, 1, QStringLiteral("R5001"), 0x10A0B01, 1, 1);
    radioMeter(tr, 5, 2, 2, QStringLiteral("R5002"), 0x10A0B01, 2, 1);
    radioMeter(tr, 6, 1, 1, QStringLiteral("R6001"), 0x10A0B02, 1, 2);
    radioMeter(tr, 6, 2, 2, QStringLiteral("R6002"), 0x10A0B02, 2, 2);
    // The gateway and its apartment meters.
    int gateway = 0;
    {
        fb::Statement st(tr, QStringLiteral("select max(ID_CONC) from CONC where ID_CONC between 901 and 999"));
        st.execute();
        // With no concentrator in range, max yields a null row, value_or gives 900 and the gateway
        // gets 901. With 903 as the highest taken ID, it gets 904.
        gateway = st.fetch() ? st.getInt32(0).value_or(900) + 1 : 901;
    }
    {
        fb::Statement st(tr, QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, INSTALL_DATE, "
                                            "IP_ADDRESS, IP_PORT, RS_NUM) values (:c, 111, :h, '0', current_timestamp, "
                                            "'192.168.10.50', 502, 1)"));
        st.setInt32(QStringLiteral("c"), gateway);
        st.setInt32(QStringLiteral("h"), kHouse);
        st.execute();
    }
    // Three meters go on the gateway: flats 11 to 13, numbers 1 to 3, serials AW4401 to AW4403.
    for (int i = 1; i <= 3; ++i) {
        fb::Statement st(tr, QStringLiteral("select RES from ADD_ADFWEB (:f, 4, :c, :n, :u)"));
        st.setInt32(QStringLiteral("f"), 10 + i);
        st.setInt32(QStringLiteral("c"), gateway);
        st.setInt32(QStringLiteral("n"), i);
        st.setString(QStringLiteral("u"), QStringLiteral("AW%1").arg(4400 + i));
        st.execute();
        st.fetch();
    }
    // The commit comes before the files, so the database part stays even if writing them fails.
    tr.commit();

    QDir().mkpath(folder);
    const QDir dir(folder);
    // The first day of the current month in dd.MM.yyyy form, used as the reading date in the
    // readings file.
    const QString first = QDate::currentDate().toString(QStringLiteral("01.MM.yyyy"));
    // The registration rows include one without a flat, one with type 0 and one with ZUV 0. Two
    // rows give the ZUV as a $-prefixed hex module address and also fill the repeater fields.
    writeFile(dir.filePath(QStringLiteral("регистрация-дом1.csv")),
              QStringLiteral("# Квартира;Ресурс;Сер.номер;Тип;ЗУВ;Вход;Комментарий;Ном.РП;МАС РП;Вх.РП\r\n"
                             "21;ХВС;D2101;1;120;1;кухня;;;\r\n"
                             ";ГВС;D2102;2;120;2;кухня;;;\r\n"
                             "22;ХВС;D2201;0;120;3;;;;\r\n"
                             "22;Вода;D2202;1;120;4;;;;\r\n"
                             "23;ХВС;D2301;1;0;5;;;;\r\n"
                             "23;ХВС;D2302;1;120;1;;;;\r\n"
                             "24;ГВС;D2401;2;$10A0B03;1;;0;$1F0A0B00;3\r\n"
                             "25;ГВС;D2501;2;$10A0B03;2;;310;$1F0A0B00;3\r\n"));
    // Named after kRepeaterMac in hex with a $ prefix, the same repeater the radio meters above
    // are registered behind.
    writeFile(dir.filePath(QStringLiteral("$1F0A0B00.csv")),
              QStringLiteral("# файл настройки ЗУВ-РП 1F0A0B00\r\n"
                             "7;ХВС;1;S7001;10A0B04;1;;310;4\r\n"
                             "7;ГВС;2;S7002;10A0B04;2;;310;4\r\n"
                             "8;ХВС;0;;10A0B05;1;;310;5\r\n"));
    // Every %1 gets the same date. One row has no reading or date, and one has a non-numeric
    // serial.
    writeFile(dir.filePath(QStringLiteral("показания-дом1.csv")),
              QStringLiteral("Квартира;Счетчик;Серийный номер;Ид. прибора БД;Номер ЗУВ;Канал;Комментарий;"
                             "Корректирующее;Дата 00 часов\r\n"
                             "1;Х;10011;1;101;1;;125,5;%1;\r\n"
                             "1;Г;10012;2;101;2;;80,25;%1;\r\n"
                             "2;Х;10021;1;101;3;;;;\r\n"
                             "3;Х;неверный;1;101;5;;10;%1;\r\n").arg(first));
    writeFile(dir.filePath(QStringLiteral("ip-устройства-дом1.csv")),
              QStringLiteral("Квартира;Счетчик;Серийный номер;Ид. прибора БД;Конц. (не менять!);Канал;Комментарий;"
                             "IP-адрес;Порт;RS-номер;Мастер устр-во;Интерфейс;Номер;Скорость;Данные;Четн.;Стоп;"
                             "Интервал (мин.);ДопИнфо\r\n"
                             "0;О;12345678;1016;;;ИТП;192.168.10.60;;;;;1;;;;;60;\r\n"
                             "0;О;12345679;1016;;;ИТП;192.168.10.61;;;;RS-422;1;;;;;60;\r\n"));
    // The header uses the same seven headings as the first seven columns of the registration CSV,
    // and numeric cells are stored as numbers.
    writeWorkbook(dir.filePath(QStringLiteral("регистрация-дом1.xlsx")),
                  {{QStringLiteral("Квартира"), QStringLiteral("Ресурс"), QStringLiteral("Сер.номер"),
                    QStringLiteral("Тип"), QStringLiteral("ЗУВ"), QStringLiteral("Вход"), QStringLiteral("Комментарий")},
                   {QStringLiteral("31"), QStringLiteral("ХВС"), QStringLiteral("X3101"), QStringLiteral("1"),
                    QStringLiteral("121"), QStringLiteral("1"), QStringLiteral("ванная")},
                   {QStringLiteral("31"), QStringLiteral("ГВС"), QStringLiteral("X3102"), QStringLiteral("2"),
                    QStringLiteral("121"), QStringLiteral("2"), QStringLiteral("ванная")}});
}

} // namespace simdemo
