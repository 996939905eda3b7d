#pragma once

#include <QDateTime>
#include <QString>

namespace commands {

/// A row of the values grid as the write command reads it (AHP3 output).
struct WritableValue {
    int code = 0;           ///< PARAM
    double current = 0.0;   ///< RVALUES
    QDateTime time;         ///< TTTIME
    QString fullName;       ///< FULLNAME, the dialog's caption
    int allowWrite = 0;     ///< ALLOWRITE; writable when above 0
    double writeMin = 0.0;  ///< WRITEMIN
    double writeMax = 0.0;  ///< WRITEMAX
};

/// The value-entry dialog's rules ("Новое значение"), apart from its widgets.
class ValueEntry {
public:
    explicit ValueEntry(const WritableValue& value);

    const WritableValue& value() const { return m_value; }

    /// Code 10069: the device clock is corrected; no number is entered.
    bool isClockCorrection() const;

    /// The text of `lbl1`: "Текущее", or the clock question for code 10069.
    QString currentLabel() const;
    /// The edit's first text: the current value in general number format.
    QString editText() const;
    /// The text of `lbl3`: current value, " диапазон: [", min, " ... ", max,
    /// "]", each fixed with 2 decimals.
    QString rangeText() const;

    enum class Outcome {
        Accepted,
        NotANumber, ///< the conversion error; the dialog stays open
        OutOfRange, ///< "Значение вне диапазона!"
        SameValue,  ///< "Введено тоже самое значение"
    };
    struct Check {
        Outcome outcome = Outcome::Accepted;
        double value = 0.0;   ///< the entered value when accepted
        QString message;      ///< the error text when refused
    };
    /// "Ok" with `text` in the edit. The clock correction always accepts 0.
    /// Limits that both truncate to 0 accept any number; otherwise a value
    /// more than 0.00001 outside the limits, or within 0.00001 of the current
    /// value, is refused.
    Check check(const QString& text) const;

    static QString outOfRangeText();
    static QString sameValueText();
    static QString notANumberText(const QString& text);
    /// The caption of `chkAllDev`.
    static QString allDevicesText();

private:
    WritableValue m_value;
};

/// A number in general format (up to 15 significant digits) with ",".
QString generalNumber(double value);

} // namespace commands
