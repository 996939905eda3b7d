#pragma once

#include "ui/Operator.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

/// The operator interface of an interactive program: Qt's standard boxes
/// and dialogs parented to `owner`, the error boxes of app::messages (which
/// also carry the unattended rule), and the main window's wait window and
/// status bar through the two callbacks.
class DialogOperator : public Operator {
public:
    struct WindowParts {
        std::function<void(const QString&)> waitShow;
        std::function<void()> waitHide;
        std::function<void(const QString&)> setStatusText;
    };

    explicit DialogOperator(QWidget* owner, WindowParts parts = {});

    void error(const QString& text, const QString& detail = {}) override;
    void errorCaptioned(const QString& caption, const QString& text) override;
    void message(const QString& text, const QString& caption = {}) override;
    void warning(const QString& text, const QString& caption = {}) override;
    bool confirm(const QString& text, const QString& caption = {}) override;
    Answer ask(const QString& text, const QString& caption = {}, bool withCancel = false,
               bool defaultYes = false) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt,
                                   const QString& preset = {}) override;
    std::optional<QString> askPassword(const QString& caption, const QString& prompt) override;
    std::optional<QString> openFileName(const QString& caption, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(const QString& caption, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> folderName(const QString& caption, const QString& start) override;
    void waitShow(const QString& text = {}) override;
    void waitHide() override;
    void setStatusText(const QString& text) override;

private:
    QPointer<QWidget> m_owner;
    WindowParts m_parts;
};

} // namespace ui
