#pragma once
// The send sheet's advanced, cover and internal-forwarding pages. Each reads its values from
// the job (or the context) and writes them back only in its apply step, which the sheet runs
// before sending or saving a draft, and only for a page whose form was built.

#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

#include "desk/compose/faxsheetrules.h"
#include "desk/compose/sendsheet.h"

class CFaxComboBox;
class CFaxUserSelEdit;
class CWorkTask;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace sendpages {

// The job's dial or try limit as the page shows it: above 10 it becomes 0.
inline int shownLimit(int value) {
    return value > 10 ? 0 : value;
}
// The kill time written for a time-out in hours.
inline std::int64_t killSeconds(int hours) {
    return static_cast<std::int64_t>(hours) * 3600;
}
// The forward's tagline: the remarks, then the state in parentheses.
inline std::string tagline(const std::string& remarks, const std::string& state) {
    return remarks + "(" + state + ")";
}

}  // namespace sendpages

class CFaxSendOptionParam : public CSendSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendOptionParam(CFaxSendSheet& sheet);
    ~CFaxSendOptionParam() override;

    void onInitDialog() override;
    bool applyPage() override;
    // Leaving the page applies it.
    bool onKillActive() override { return applyPage(); }

    const faxsheet::LineChoices& lines() const { return m_lines; }
    // The check whether the account is the appliance's built-in administrator has ended.
    bool adminChecked() const { return m_adminChecked; }

signals:
    void adminCheckDone();

private:
    CFaxSendContext* context() const { return m_sheet.context(); }
    void fillLines();
    void showLines(bool shown);

    CFaxSendSheet& m_sheet;
    int m_maxDials = 0;
    int m_maxTries = 0;
    int m_timeoutHours = 1;
    bool m_saveAsDefault = false;
    bool m_adminChecked = false;
    faxsheet::LineChoices m_lines;
    std::unique_ptr<CWorkTask> m_work;
};

// Made with the sheet but never shown while the context has no covers.
class CFaxSendOptionCover : public CSendSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendOptionCover(CFaxSendSheet& sheet);

    void onInitDialog() override;
    bool applyPage() override;

private:
    void enableFields(bool on);

    CFaxSendSheet& m_sheet;
};

class CFaxSendOptionFlow : public CSendSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendOptionFlow(CFaxSendSheet& sheet);

    void onInitDialog() override;
    // Refuses with a message without a receiver or a state; else fills the context's forward.
    bool applyPage() override;
    // Button 5072: the receiver from the appliance's user picker.
    void chooseReceiver();

    // What a draft keeps and restores.
    struct Values {
        std::string receiverId;
        std::string receiverLogin;
        std::string receiverName;
        std::string remarks;
        int stateIndex = 0;
    };
    // The values as the form shows them (read from it when built).
    Values values() const;
    void setValues(const Values& values);

private:
    void putValues();

    CFaxSendSheet& m_sheet;
    Values m_values;
    CFaxUserSelEdit* m_receiver = nullptr;
};

// The page makers of this room, set into the sheet's makers.
void LinkSendSheetPages();
