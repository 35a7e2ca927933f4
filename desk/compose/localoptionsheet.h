#pragma once
// The preferences sheet: the user's own options on three pages (personal information, sending,
// run mode). The pages edit the option set in place when OK is pressed; a page never opened
// writes nothing, and Cancel writes nothing.

#include <string>

#include "desk/compose/faxsheetpage.h"

class IFaxOptionConfig;

class CLocalOptionPersonPage : public CSheetPage {
    Q_OBJECT
public:
    explicit CLocalOptionPersonPage(IFaxOptionConfig* options);
    void onInitDialog() override;
    bool onKillActive() override;
    void onOK() override;

private:
    void readFields();

    IFaxOptionConfig* m_options;
    std::string m_name;
    std::string m_mail;
};

class CLocalOptionSendPage : public CSheetPage {
    Q_OBJECT
public:
    explicit CLocalOptionSendPage(IFaxOptionConfig* options);
    void onInitDialog() override;
    bool onKillActive() override;
    void onOK() override;
    // The folder browser's answer: empty (cancelled) empties the field.
    void setWatchedFolder(const std::string& folder);

private:
    // Reads the number fields with their checks; false (the user told) keeps the page.
    bool readFields(bool tell);
    void showFields();

    IFaxOptionConfig* m_options;
    int m_killTime = 0;
    int m_maxDials = 0;
    int m_maxTries = 0;
    int m_receiveCount = 0;
    int m_sendInterval = 0;
    bool m_resentDelete = false;
};

class CLocalOptionStartPage : public CSheetPage {
    Q_OBJECT
public:
    explicit CLocalOptionStartPage(IFaxOptionConfig* options);
    void onInitDialog() override;
    void onSetActive() override;
    bool onKillActive() override;
    void onOK() override;

    bool applied() const { return m_applied; }
    // The sound file chosen in the file dialog; empty (cancelled) changes nothing.
    void setSoundFile(const std::string& path);

private:
    bool readFields(bool tell);
    void showFields();
    void onAutoCheck();
    void onArchiveCheck();
    void enable(unsigned id, bool on);

    IFaxOptionConfig* m_options;
    bool m_autoRun = false;
    bool m_miniToTray = false;
    bool m_noSplash = false;
    bool m_autoCheck = false;
    bool m_archive = false;
    bool m_archiveDelete = false;
    bool m_repeat = false;
    bool m_reminderStays = false;
    double m_interval = 0;
    int m_archiveCount = 0;
    int m_repeatSeconds = 0;
    std::string m_sound;
    bool m_applied = false;
};

class CLocalOptionSheet : public CFaxPropertySheet {
    Q_OBJECT
public:
    CLocalOptionSheet(IFaxOptionConfig* options, QWidget* parent);
    // OK applied the run-mode page.
    bool startPageApplied() const { return m_start->applied(); }

private:
    CLocalOptionStartPage* m_start;
};

// Fills the window links' preferences with this sheet over the client's options.
void LinkLocalOptions();
