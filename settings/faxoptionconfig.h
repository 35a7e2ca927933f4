/*
 * Keeps the client's options in memory as one record and offers them through IFaxOptionConfig. The
 * load and save methods are the link between that record and the XML element held by the base
 * class; the getters and setters are the callers' side. Switches are bool at the interface but int
 * in the record, and a few accessors, such as isAutoRun, have no member there at all.
 */
#pragma once
// The client's options: section "option" of the client configuration.

#include "ifaxoptionconfig.h"
#include "settings/faxsettingsbaseclass.h"

#include <memory>
#include <string>

// The settings base supplies the element and the keyed read and write helpers, and the interface
// is the view callers hold. The base deletes copying, so an options object is passed by pointer or
// reference.
class CFaxOptionConfig : public CFaxSettingsBaseClass, public IFaxOptionConfig {
public:
    // Members are std::string or int because the base's TextKey and IntKey rows hold pointers to
    // exactly those member types; a bool or double member would not fit such a row. Numbers start
    // at 0 and texts empty until the record is filled.
    struct FAX_CONFIG_OPTION_DATA {
        // Virtual so that m_data can also delete a record of a derived type correctly.
        virtual ~FAX_CONFIG_OPTION_DATA() = default;
        std::string email, name, subFax;
        int faxCover = 0;
        std::string fromFaxNr, fCover, fromCompany, fromLocation, fromVoiceNr;
        int optionWord = 0;
        std::string coverSheetVersion, lastSendServer;
        int maxDial = 0, maxTries = 0, notify = 0, killTime = 0, fine = 0, pageChop = 0;
        int maxRecvNums = 0, sendTimeSpace = 0;
        std::string autoFolder;
        int autoFolderSend = 0;
        // Two of these differ in type from their accessors: autoCheckTime is text while its getter
        // and setter use double, and separator is text while getSeparator returns one char. Both
        // therefore need converting, and separator starts out empty, with no first character to
        // return.
        std::string separator, addrSplitSign, validDialChars, autoCheckTime;
        int autoArchiveTime = 0, autoArchiveDel = 0, showArchiveFolder = 0, isOffline = 0;
        int gotoInbox = 0;
        std::string lang;
        int showServerList = 0, showPhoneList = 0, showPreviewPane = 0;
        std::string windowPos;
        int autoSaveReceiveRotatle = 0, autoForwardToFlo = 0, cancelVersionAlert = 0;
        int miniToTray = 0, disableSplash = 0, resentDelSourceFile = 0;
        int moveToSubFolderFileCount = 0, forceSentRecv = 0, delRecvFile = 0;
        int cycleFaxAwoke = 0, notifyByDlg = 0, cycleAwokeMinute = 0;
        std::string cycleAwokeWavFile;
        std::string setupAdmin, setupAdminStored;  // the password as stored: scrambled
    };

    CFaxOptionConfig(CXmlNodePtr element, IFaxSettingsHelper* helper);
    ~CFaxOptionConfig() override;

    void load() override;
    void save() override;

    double getAutoCheckTime() override;
    void setAutoCheckTime(double minutes) override;
    int getAutoArchiveTime() override;
    void setAutoArchiveTime(int time) override;
    bool getAutoArchiveDel() override;
    void setAutoArchiveDel(bool on) override;
    bool getShowArchiveFolder() override;
    void setShowArchiveFolder(bool on) override;
    // Texts are returned by value, so a caller's result stays usable after the record changes.
    std::string getLanguage() override;
    // The record has no member for this state, which is why setAutoRun receives the program path
    // along with the switch.
    bool isAutoRun() override;
    bool getReservedFlag1() override;
    bool getReservedFlag2() override;
    void setAutoRun(const std::string& programPath, bool on) override;
    void setMiniToTray(bool on) override;
    bool getMiniToTray() override;
    bool getDisableSplash() override;
    void setDisableSplash(bool on) override;
    void setResentDelSourceFile(bool on) override;
    bool getResentDelSourceFile() override;
    int getMoveToSubFolderFileCount() override;
    void setMoveToSubFolderFileCount(int count) override;
    void setLanguage(const std::string& language) override;
    bool getIsOffline() override;
    void setIsOffline(bool on) override;
    bool getShowServerList() override;
    bool getShowPhoneList() override;
    bool getShowPreviewPane() override;
    // Takes all three flags at once although each has its own getter, so changing one means
    // passing the current values of the others. With all panes shown, hiding just the phone list
    // is setPanes(true, false, true).
    void setPanes(bool serverList, bool phoneList, bool previewPane) override;
    void setLastSendServer(const std::string& server) override;
    std::string getLastSendServer() override;
    bool getAutoSaveReceiveRotatle() override;
    void setAutoSaveReceiveRotatle(bool on) override;
    bool getAutoForwardToFlo() override;
    void setAutoForwardToFlo(bool on) override;
    bool getCancelVersionAlert() override;
    void setCancelVersionAlert(bool on) override;
    bool isXferdPresent() override;
    bool getForceSentRecv() override;
    bool getDelRecvFile() override;
    void setForceSentRecv(bool on) override;
    void setDelRecvFile(bool on) override;
    void setAddrSplitSign(const std::string& signs) override;
    std::string getAddrSplitSign() override;
    void setCycleFaxAwoke(bool on) override;
    void setNotifyByDlg(bool on) override;
    void setCycleAwokeMinute(int minutes) override;
    void setCycleAwokeWavFile(const std::string& path) override;
    bool getCycleFaxAwoke() override;
    bool getNotifyByDlg() override;
    int getCycleAwokeMinute() override;
    std::string getCycleAwokeWavFile() override;
    std::string getAutoFolder() override;
    void setAutoFolder(const std::string& folder) override;
    bool getAutoFolderSend() override;
    void setAutoFolderSend(bool on) override;
    void getSendOptionData(CFaxSendOptionData& data) override;
    void setSendOptionData(const CFaxSendOptionData& data) override;
    std::string getWindowPos() override;
    void setWindowPos(const std::string& placement) override;
    bool getGotoInbox() override;
    void setGotoInbox(bool on) override;
    char getSeparator() override;
    std::string getValidDialChars() override;
    std::string getSetupAdmin() override;
    void setSetupAdmin(const std::string& login) override;
    std::string getSetupAdminPassword() override;
    void setSetupAdminPassword(const std::string& password) override;

private:
    // These two sit beside the record, so code that fills or replaces the record leaves them as
    // they are.
    int m_reserved1 = 0;
    int m_reserved2 = 0;
    std::unique_ptr<FAX_CONFIG_OPTION_DATA> m_data;
    // A plain pointer, so the helper must still exist whenever it is used.
    IFaxSettingsHelper* m_helper;
};
