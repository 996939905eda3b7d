/*
 * Tests importing and exporting house registration data through runImport and runExport. The
 * formats covered are CP1251 CSV text, setup files named by a repeater MAC, xlsx workbooks,
 * gateway lists, personal accounts and IP-device lists. Each test writes its input into the
 * fixture's temporary folder and scripts the operator's confirmations and typed texts. It then
 * compares the report lines, the operator's texts, and the CONC and CHANNEL rows before and after.
 * A refused file yields no report and leaves registrations() unchanged.
 */
#include "ZuvFixture.h"

#include "registry/zuv/RegistrationFiles.h"
#include "platform/Cp1251.h"
#include "sim/demo/ZuvDemo.h"
#include "ui/testing/FakeOperator.h"

#include <minizip/zip.h>

#include <QDir>

using namespace registry::zuv;
using registry::zuv::testing::joined;
using registry::zuv::testing::ZuvTest;
using ui::testing::FakeOperator;

namespace {

// Every import and export here targets house 1. The address text appears in the confirmation text
// and in the export file name.
HouseTarget house1()
{
    HouseTarget t;
    t.house = 1;
    t.address = QStringLiteral("Садовая, д 1");
    return t;
}

// Test files are written in CP1251 because the export is compared byte for byte against this
// encoding and imports are fed the same bytes.
QByteArray cp(const QString& text) { return platform::cp1251::encode(text); }

/// A workbook with one sheet: shared strings, one date cell.
void writeXlsx(const QString& path, const QByteArray& sheet, const QByteArray& strings)
{
    // Builds a minimal workbook: one sheet, the shared strings, and a styles part. Its second cell
    // format uses built-in number format 14, a date format, so a cell with s="1" is read as a
    // date.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), 0);
    ASSERT_NE(zip, nullptr);
    const QByteArray styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    for (const auto& [name, data] : {std::pair<const char*, QByteArray>{"xl/worksheets/sheet1.xml", sheet},
                                     {"xl/sharedStrings.xml", strings}, {"xl/styles.xml", styles}}) {
        zip_fileinfo info{};
        // ASSERT inside this void helper only leaves the helper; the calling test goes on and
        // fails later when it reads the file.
        ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

} // namespace

TEST_F(ZuvTest, MalformedRegistrationFileReportsEveryBadLineAndKeepsTheGoodOnes)
{
    const QString text = QStringLiteral(
        "# registration of house 1\r\n"                      // 1 comment
        "Квартира;Счетчик;Серийный номер;Ид. прибора БД;Номер ЗУВ;Канал\r\n"  // 2 header: no flat yet, skipped
        "1;ХВС;1001;1;102;1;кухня;;;\r\n"                    // 3 registered
        ";ГВС;1002;2;102;2;;;;\r\n"                          // 4 flat of the line before
        "2;ХВС;1003;0;102;3;;;;\r\n"                         // 5 type 0
        "2;ХВС;1004;abc;102;4;;;;\r\n"                       // 6 type not a number
        "3;гвсо;1005;2;102;5;;;;\r\n"                        // 7 hot-water return, not heating
        "3;Вода;1006;1;102;6;;;;\r\n"                        // 8 unknown service
        "4;ХВС;1001;1;102;7;;;;\r\n"                         // 9 serial of the same type
        "4;ХВС;1007;1;0;1;;;;\r\n"                           // 10 concentrator 0
        "4;ХВС;1008;1;102;0;;;;\r\n"                         // 11 input 0
        "5;ХВС;1009;1;102;1;;;;\r\n"                         // 12 input taken
        "5;ХВС;1010;1;$1021A05;1;;301;$80000000;1\r\n"       // 13 repeater MAC above INTEGER
        "6;ХВС;1011;1;$1021A05;1;;0;$1F021A05;1\r\n"         // 14 no repeater
        "6;ХВС;1012;1;$1021A05;1;;301;$1F021A05;2\r\n"       // 15 radio module registered
        "7;ХВС;1013;1;700;2;;;;\r\n"                         // 16 concentrator of house 2
        "7;ХВС;1014;1;16777216;1;;;;\r\n"                    // 17 in neither grid
        "8;ХВС;1015;;102;9\n");                              // 18 no type: skipped, LF only
    const QString path = writeFile(QStringLiteral("дом1.csv"), cp(text));
    const QStringList before = registrations();
    FakeOperator person;
    person.confirms = {true};
    const auto report = runImport(dm, person, kRegistration, path, house1());
    ASSERT_TRUE(report);
    // 19 for these 18 terminated lines, just as the empty file in the next test counts 1.
    EXPECT_EQ(report->processed, 19);
    EXPECT_EQ(joined(report->lines), joined(QStringList{
        "[строка5] кв.2  !ID_прибора=0",
        "[строка6] кв.2  !ID_прибора=0",
        "[строка8] кв.3  !Ресурс=Вода",
        "[строка9] кв.4  Дубль серийного номера прибора учета: 1001 1 102",
        "[строка10] кв.4  !Концентратор=0",
        "[строка11] кв.4  !Канал=0",
        "[строка12] кв.5  Вход ЗУВ уже используется:  102 1",
        "[строка13] кв.5  !МАС_ЗУВ_РП=$80000000",
        "[строка14] кв.6  !ЗУВ_РП=0",
        "[строка16] кв.7  Концентратор 700 зарегистрирован по другому адресу или другого типа",
        "[строка17] кв.7  !Концентратор=16777216",
    }));
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Message), QStringList{"Обработано строк файла: 19"});
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Confirm).value(0),
              QString("Произвести импорт данных \r\n\"Данные регистрации ИПУ\"\r\nиз файла: ") + path
                  + "\r\nв:  Садовая, д 1");
    const QStringList after = registrations();
    QStringList added;
    for (const QString& row : after)
        if (!before.contains(row))
            added << row;
    // Concentrator 102 is created for house 1 on first use as model 2 with UIN 0. The radio line
    // adds repeater 301 with its MAC 0x1F021A05 as UIN, and module 16914949 (0x1021A05) with
    // repeater 301 and position 2. The untyped last line and the header add nothing and report
    // nothing.
    EXPECT_EQ(added, (QStringList{
        "C|102|1|1|1:1001:1:кухня:|0",
        "C|102|2|2|2:1002:1::|0",
        "C|102|5|2|102:1005:3::|0",
        "C|16914949|1|1|1:1012:6::|0",
        "K|102|2|1|0|0",
        "K|301|3|1|" + QString::number(0x1F021A05) + "|null",
        "K|16914949|4|1|301|2",
    }));
    // Nothing of house 2 changed.
    EXPECT_TRUE(after.contains("C|700|1|1|1:900:9::|0"));
}

TEST_F(ZuvTest, BadFilesAreRefusedWithAMessageAndWriteNothing)
{
    const QStringList before = registrations();
    FakeOperator person;
    // A missing file is refused before any confirmation is asked.
    EXPECT_FALSE(runImport(dm, person, kRegistration, files.filePath("нет.csv"), house1()));
    person.confirms = {true, true};
    const QString empty = writeFile(QStringLiteral("пусто.CSV"), QByteArray());
    // An empty file still returns a report with one processed line, and the operator also gets the
    // empty-or-locked error.
    const auto report = runImport(dm, person, kRegistration, empty, house1());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->processed, 1);
    const QString xls = writeFile(QStringLiteral("old.xls"), QByteArray("\xD0\xCF\x11\xE0"));
    // An .xls file is refused by its content with a message asking for .xlsx or .csv. No report is
    // returned.
    EXPECT_FALSE(runImport(dm, person, kSerials, xls, house1()));
    person.confirms = {true};
    // The gateway import asks the operator for an address. An octet of 300 is rejected, so the
    // import stops with no report.
    person.texts = {QStringLiteral("192.168.0.300")};
    const QString gw = writeFile(QStringLiteral("gw.csv"), "1;1;A\r\n");
    EXPECT_FALSE(runImport(dm, person, kGateway, gw, house1()));
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Error),
              (QStringList{"Не найден файл импорта",
                           "Обработано 1 строк \r\nФайл или пустой или открыт (блокирован) в настоящее время",
                           "Формат файла не поддерживается (следует сохранить его как .xlsx или .csv): " + xls,
                           "Не верно указан IP-адрес: 192.168.0.300"}));
    EXPECT_EQ(registrations(), before);
}

TEST_F(ZuvTest, ExportIsByteExactAndReadsBackAsReadingsAndSerials)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN) values (102, 2, 1, '0')");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, WINP) "
         "values (5001, 102, 1, 1, 1, '1001', 12, 0, 'кухня; ванная')");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, WINP) "
         "values (5002, 102, 2, 2, 2, '1002', 12, 0, '')");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, WINP) "
         "values (5003, 102, 3, 10, 4, 'E7', 3, 0, '')");
    exec("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (5001, 11001, 123.45, "
         "'2026-03-01 00:00:00')");
    FakeOperator person;
    const auto path = runExport(dm, person, kRegistration, house1());
    ASSERT_TRUE(path);
    // The export goes to the DBase folder under the site folder. Its name is built from the file
    // kind and the house address.
    EXPECT_EQ(QDir(site.path()).relativeFilePath(*path), QStringLiteral("DBase/конфигурация-зув16-Садовая, д 1.csv"));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Rows are ordered by flat as a number, so flat 3 comes before 12. The semicolon inside a
    // comment becomes a space so it cannot split fields. The last reading is written with a
    // decimal comma and its full time stamp. Rows without a reading stop after the corrective
    // columns.
    EXPECT_EQ(bytes, cp(QStringLiteral(
        "Квартира;Счетчик;Серийный номер;Ид. прибора БД;Номер ЗУВ;Канал;Комментарий;Корректирующее;Дата 00 часов;"
        "Показание в БД;Время\r\n"
        "3;4;E7;10;102;3;;;;\r\n"
        "12;Х;1001;1;102;1;кухня  ванная;;;123,45;01.03.2026 00:00:00;\r\n"
        "12;Г;1002;2;102;2;;;;\r\n")));
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Message), QStringList{"Выполнено см.: " + QDir::toNativeSeparators(*path)});

    // The operator types a corrective reading and a new serial, and loads it back.
    QString edited = platform::cp1251::decode(bytes);
    edited.replace("12;Г;1002;2;102;2;;;;", "12;Г;1002;2;102;2;;130,5;01.03.2026;");
    edited += "4;Х;900;1;700;1;;5;01.03.2026;\r\n";  // the other house's meter
    const QString readings = writeFile(QStringLiteral("показания.csv"), cp(edited));
    person.confirms = {true};
    const auto r1 = runImport(dm, person, kReadings, readings, house1());
    ASSERT_TRUE(r1);
    // The two unedited lines report no readings. The line for the meter of house 2 is not found,
    // because registrations are looked up in house 1 only.
    EXPECT_EQ(joined(r1->lines), joined(QStringList{"[строка2] кв.3 Нет показаний", "[строка3] кв.12 Нет показаний",
                                      "[строка5] кв.4  Не найдены данные регистрации Конц. = 700, Канал = 1"}));
    // A reading at 00 hours of 01.03 closes 28.02.
    EXPECT_EQ(joined(dump("select CHANNEL_ID, REC_DATE, R_VALUE, A, B from COUNTER_ETALON")),
              joined(QStringList{"5002|2026-02-28T00:00:00.000|130.5|2|0"}));

    edited = platform::cp1251::decode(bytes);
    edited.replace("12;Г;1002;2;102;2;;;;", "12;Г;;2;102;2;стояк 2;;;");
    const QString serials = writeFile(QStringLiteral("номера.csv"), cp(edited));
    person.confirms = {true};
    ASSERT_TRUE(runImport(dm, person, kSerials, serials, house1()));
    // The emptied serial of channel 5002 is stored as 0, together with the new comment. Channel
    // 5001 keeps the comment with two spaces that the export wrote. Channel 5003 is unchanged.
    EXPECT_EQ(joined(dump("select ID_CHANNEL, UIN, WINP from CHANNEL where CONC_ID = 102 order by 1")),
              joined(QStringList{"5001|1001|кухня  ванная", "5002|0|стояк 2", "5003|E7|"}));
}

TEST_F(ZuvTest, SetupFilesOfAFolderAndWorkbooksRegister)
{
    // Two setup files named by their repeater's MAC, one ordinary file beside them.
    writeFile(QStringLiteral("$1F000001.csv"), cp("1;ХВС;1;2001;1021A05;1;;301;1\r\n"));
    const QString second = writeFile(QStringLiteral("$1F000002.csv"), cp("2;ГВС;2;2002;1021A06;2;;302;0\r\n"
                                                                          "3;ГВС;0;2003;1021A06;1;;302;0\r\n"));
    writeFile(QStringLiteral("other.csv"), cp("9;ХВС;9009;1;103;1\r\n"));
    FakeOperator person;
    person.confirms = {true, true};
    // With both confirmations accepted, loading one setup file loads every $-named file in its
    // folder. The second confirmation names the folder instead of the file. other.csv is skipped,
    // so no concentrator 103 appears.
    const auto report = runImport(dm, person, kRegistration, second, house1());
    ASSERT_TRUE(report);
    EXPECT_TRUE(person.textsOf(FakeOperator::Kind::Confirm).value(1).contains("из Каталога: "));
    EXPECT_EQ(joined(report->lines), joined(QStringList{"Файл: $1F000001.csv", "Файл: $1F000002.csv"}));
    // Each repeater's UIN comes from its file name: 0x1F000001 is 520093697 and 0x1F000002 is
    // 520093698. The modules 1021A05 and 1021A06 become IDs 16914949 and 16914950.
    EXPECT_EQ(joined(dump("select ID_CONC, MODEL_ID, UIN from CONC where HOUSE_ID = 1 order by 1")),
              joined(QStringList{"301|3|520093697", "302|3|520093698", "16914949|4|301", "16914950|4|302"}));
    EXPECT_EQ(person.waitTexts, (QStringList{"Загрузка файла: $1F000001.csv", "Загрузка файла: $1F000002.csv"}));

    const QString book = files.filePath("рег.xlsx");
    writeXlsx(book,
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
              "<row r=\"3\"><c r=\"A3\"><v>14</v></c><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"C3\" t=\"inlineStr\">"
              "<is><t>7001</t></is></c><c r=\"D3\"><v>1</v></c><c r=\"E3\"><v>104</v></c><c r=\"F3\"><v>3</v></c>"
              "<c r=\"G3\" s=\"1\"><v>46082</v></c></row>"
              "</sheetData></worksheet>",
              "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Квартира</t></si>"
              "<si><r><t>Х</t></r><r><t>ВС</t></r></si></sst>");
    QString error;
    // Row 2 is absent from the sheet, yet three lines come back, so line numbers match sheet rows.
    const auto lines = readFileLines(book, 7, true, &error);
    ASSERT_TRUE(lines) << error.toStdString();
    ASSERT_EQ(lines->size(), 3u);
    // The shared string made of the two runs Х and ВС reads as ХВС. The inline string is read as
    // typed, and the date-styled 46082 becomes 01.03.2026.
    EXPECT_EQ((*lines)[2].fields, (QStringList{"14", "ХВС", "7001", "1", "104", "3", "01.03.2026"}));
    person.confirms = {true};
    ASSERT_TRUE(runImport(dm, person, kRegistration, book, house1()));
    // The date column lands in WINP as text. The header row, which has no flat number, adds no
    // channel.
    EXPECT_EQ(joined(dump("select FLAT, SERV_ID, UIN, WINP from CHANNEL where CONC_ID = 104")),
              joined(QStringList{"14|1|7001|01.03.2026"}));
}

TEST_F(ZuvTest, GatewayAndAccounts)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) values (905, 111, 1, '10.0.0.9')");
    const QString gw = writeFile(QStringLiteral("gw.csv"), cp("1;ХВС;A1\r\nx;ХВС;A2\r\n3;ГВС;0\r\n4;ГВС;A1\r\n"));
    FakeOperator person;
    person.confirms = {true, true};
    // The operator types the address of gateway 905, which already exists, so the lines become its
    // channels.
    person.texts = {QStringLiteral("10.0.0.9")};
    auto report = runImport(dm, person, kGateway, gw, house1());
    ASSERT_TRUE(report);
    EXPECT_EQ(joined(report->lines), joined(QStringList{"[строка2] кв.x Номер квартиры не число",
                                          "[строка3] кв.3 ИД прибора 0 или не указан",
                                          "[строка4] кв.4  Дубль идентификатора прибора"}));
    // Loading the same file again changes nothing and reports no duplicates of a position itself.
    person.confirms = {true, true};
    person.texts = {QStringLiteral("10.0.0.9")};
    report = runImport(dm, person, kGateway, gw, house1());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->lines.size(), 3);
    // DEVICE_ID 1203 is set by the import; the file only supplies flat, service and device
    // identifier.
    EXPECT_EQ(joined(dump("select CHANNEL_NUMBER, FLAT, DEVICE_ID, UIN from CHANNEL where CONC_ID = 905")),
              joined(QStringList{"1|1|1203|A1"}));

    const QString accounts = writeFile(QStringLiteral("лс.csv"),
                                       cp("1 кв;4500123401\r\n1 кв;4500999999\r\n9;123\r\nабв;4500123403\r\n"));
    person.confirms = {true};
    report = runImport(dm, person, kAccounts, accounts, house1());
    ASSERT_TRUE(report);
    // "1 кв" is read as flat 1. The second account for flat 1 neither replaces the first nor gets
    // reported.
    EXPECT_EQ(joined(report->lines), joined(QStringList{"[строка3] кв.9 Лицевой счет не из 10 цифр: 123",
                                          "[строка4] кв.абв Номер квартиры не число"}));
    EXPECT_EQ(joined(dump("select FLAT, PERSONALACCOUNT from CHANNEL where CONC_ID = 905")), joined(QStringList{"1|4500123401"}));
    // The other house's flat 9 is never touched.
    EXPECT_EQ(joined(dump("select PERSONALACCOUNT from CHANNEL where ID_CHANNEL = 7001")), joined(QStringList{"null"}));
}

TEST_F(ZuvTest, IpDevicesImportLineByLineAndExportBack)
{
    const QString header = QStringLiteral(
        "Квартира;Счетчик;Серийный номер;Ид. прибора БД;Конц. (не менять!);Канал;Комментарий;IP-адрес;Порт;RS-номер;"
        "Мастер устр-во;Интерфейс;Номер;Скорость;Данные;Четн.;Стоп;Интервал (мин.);ДопИнфо\r\n");
    const QString text = header
        + "0;О;12345678;1016;;;ИТП;10.0.0.7;;;;;1;;;;;60;\r\n"          // 2 RS 78 from the serial, defaults
        + "0;Г;12345679;1016;;2;ИТП;10.0.0.7;;78;;;1;;;;;60;\r\n"       // 3 same device as line 2
        + "0;О;555;1016;;;;10.0.0.7;;5;;RS-422;1;;;;;60;\r\n"           // 4 bad interface
        + "0;О;556;1016;;;;10.0.0.777;;5;;;1;;;;;60;\r\n"               // 5 bad address
        + "0;О;557;1016;700;1;;10.0.0.8;;5;;;1;;;;;60;\r\n"             // 6 the other house's ZUV-16
        + "0;О;558;1016;;;;10.0.0.8;;;;;1;;;;;;\r\n";                   // 7 no RS number, no interval
    const QString path = writeFile(QStringLiteral("ip.csv"), cp(text));
    FakeOperator person;
    person.confirms = {true};
    const auto report = runImport(dm, person, kIpDevices, path, house1());
    ASSERT_TRUE(report);
    EXPECT_EQ(joined(report->lines), joined(QStringList{
        "[строка4] кв.0 Не корректно указан Интерфейс",
        "[строка5] кв.0 Не корректно указан IP-адрес",
        "[строка6] кв.0  Концентратор 700 зарегистрирован по другому адресу или другого типа",
        "[строка7] кв.0 Не заполнены нужные поля в строке",
    }));
    EXPECT_EQ(joined(dump("select ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM from CONC where HOUSE_ID = 1")),
              joined(QStringList{"901|111|1|10.0.0.7|5000|78"}));
    EXPECT_EQ(joined(dump("select MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM, RS_BAUD, "
                          "RS_DATA, RS_PARITY, RS_STOPBIT from CONC_IP_NASTR")),
              "2|7|3600|1|1|9600|8|0|1");
    EXPECT_EQ(joined(dump("select CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, WINP, KT from CHANNEL where CONC_ID = 901 order by 1")),
              joined(QStringList{"1|1016|3|12345678|ИТП|1", "2|1016|2|12345679|ИТП|1"}));

    // The export asks the operator for a device identifier and writes only devices with 1016.
    // Parity 0 is written back as N and the interface as RS-485.
    person.texts = {QStringLiteral("1016")};
    const auto out = runExport(dm, person, kIpDevices, house1());
    ASSERT_TRUE(out);
    QFile file(*out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), cp(header + "0;О;12345678;1016;901;1;ИТП;10.0.0.7;5000;78;2;RS-485;1;9600;8;N;1;60;;\r\n"
                                 + "0;Г;12345679;1016;901;2;ИТП;10.0.0.7;5000;78;2;RS-485;1;9600;8;N;1;60;;\r\n"));
}

TEST_F(ZuvTest, DemoRegistrationFilesLoadIntoHouseOne)
{
    const QString folder = files.filePath(QStringLiteral("Registration"));
    simdemo::addZuvDemo(database->attachment(), folder);
    // Before any import, the demo has four rows in house 1's radio ZUV list.
    EXPECT_EQ(joined(dump("select count(*) from SHOW_RADIO_ZUVS (1)")), "4");
    FakeOperator person;
    person.confirms = {true};
    auto report = runImport(dm, person, kRegistration, folder + QStringLiteral("/регистрация-дом1.csv"), house1());
    ASSERT_TRUE(report);
    EXPECT_EQ(joined(report->lines), joined(QStringList{"[строка4] кв.22  !ID_прибора=0", "[строка5] кв.22  !Ресурс=Вода",
                                                        "[строка6] кв.23  !Концентратор=0",
                                                        "[строка7] кв.23  Вход ЗУВ уже используется:  120 1",
                                                        "[строка8] кв.24  !ЗУВ_РП=0"}));
    // Declining the first question limits the import to the chosen setup file. That file then
    // loads without report lines.
    person.confirms = {false, true};  // only the chosen setup file
    report = runImport(dm, person, kRegistration, folder + QStringLiteral("/$1F0A0B00.csv"), house1());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->lines.isEmpty());
    person.confirms = {true};
    ASSERT_TRUE(runImport(dm, person, kRegistration, folder + QStringLiteral("/регистрация-дом1.xlsx"), house1()));
    EXPECT_EQ(joined(dump("select count(*) from CHANNEL c join CONC k on k.ID_CONC = c.CONC_ID where k.HOUSE_ID = 1")),
              "14");  // 7 of the demo, 3 + 2 + 2 loaded
}
