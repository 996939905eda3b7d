#pragma once

#include <QString>

namespace app {
class Tdm;
}

namespace commands {

/// The allowed range of one value of a channel (a BOUNDS row), as the bounds
/// dialog "Границы параметра" edits it. −100000 as the minimum and 100000 as
/// the maximum mean "no bound" on that side; a row with neither is deleted.
class BoundsEditor {
public:
    BoundsEditor(app::Tdm& dm, int channel, int code);

    /// Bounds can be set for codes up to 1000 and from 10000 to 11000.
    static bool allowed(int code);

    /// Reads the channel's row (none: no bounds).
    void load();

    bool rowExists() const { return m_rowExists; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    /// The texts of `eMinimum` and `eMaximum`: empty for "no bound".
    QString minimumText() const;
    QString maximumText() const;

    enum class Result {
        Saved,     ///< written and committed; the dialog closes with OK
        Disorder,  ///< "Неверно заданы граничные значения"; nothing written
    };
    /// "Изменить" with the edits' texts. An empty or non-numeric minimum is
    /// −100000, such a maximum 100000; "," and "." both serve as the decimal
    /// separator. Deletes, updates or inserts the row in one unit of work.
    Result apply(const QString& minimumText, const QString& maximumText);

    static QString noParameterText();
    static QString notAllowedText();
    static QString disorderText();
    static QString disorderCaption();

private:
    app::Tdm& m_dm;
    int m_channel;
    int m_code;
    bool m_rowExists = false;
    double m_min;
    double m_max;
};

} // namespace commands
