#pragma once
// The client's own options (section "option" of the client configuration) and the send-option
// record from which a new send job is made.

#include <cstdint>
#include <string>

class IFaxOptionConfig {
public:
    // Send options of one job: filled from the options by getSendOptionData, made and owned by
    // its users.
    class CFaxSendOptionData {
    public:
        CFaxSendOptionData() = default;
        CFaxSendOptionData(const CFaxSendOptionData&) = default;
        CFaxSendOptionData& operator=(const CFaxSendOptionData&) = default;
        virtual ~CFaxSendOptionData() = default;

        std::int64_t sendTime = 0;  // seconds since 1970; 0 sends now
        int killTime = 0;           // hours
        int maxDials = 0;
        int maxTries = 0;
        int notify = 0;
        int pageChop = 0;
        int fine = 0;
        std::string notifyAddress;
        std::string sender;
        std::string senderFaxNumber;
        std::string coverPage;
        std::string senderCompany;
        std::string senderLocation;
        std::string senderVoiceNumber;
        int optionWord = 0;
        int coverWanted = 0;
        std::string jobTag;  // never touched by the options
        int receiveCount = 0;
        int sendInterval = 0;  // minutes
        std::string modem;     // chosen by the client for one job; empty: any
    };

    // Setters change memory only; the options reach the file with the next save.
    virtual ~IFaxOptionConfig() = default;
    virtual double getAutoCheckTime() = 0;
    virtual void setAutoCheckTime(double minutes) = 0;
    virtual int getAutoArchiveTime() = 0;
    // A non-zero time also shows the archive folder.
    virtual void setAutoArchiveTime(int time) = 0;
    virtual bool getAutoArchiveDel() = 0;
    virtual void setAutoArchiveDel(bool on) = 0;
    virtual bool getShowArchiveFolder() = 0;
    virtual void setShowArchiveFolder(bool on) = 0;
    // Always "default".
    virtual std::string getLanguage() = 0;
    // True when the user's autostart entry exists.
    virtual bool isAutoRun() = 0;
    virtual bool getReservedFlag1() = 0;
    virtual bool getReservedFlag2() = 0;
    // Creates (on) or removes the autostart entry starting programPath with "/MINI"; nothing
    // happens when no file exists at programPath.
    virtual void setAutoRun(const std::string& programPath, bool on) = 0;
    virtual void setMiniToTray(bool on) = 0;
    virtual bool getMiniToTray() = 0;
    virtual bool getDisableSplash() = 0;
    virtual void setDisableSplash(bool on) = 0;
    virtual void setResentDelSourceFile(bool on) = 0;
    virtual bool getResentDelSourceFile() = 0;
    virtual int getMoveToSubFolderFileCount() = 0;
    virtual void setMoveToSubFolderFileCount(int count) = 0;
    virtual void setLanguage(const std::string& language) = 0;
    virtual bool getIsOffline() = 0;
    virtual void setIsOffline(bool on) = 0;
    virtual bool getShowServerList() = 0;
    // Always false.
    virtual bool getShowPhoneList() = 0;
    virtual bool getShowPreviewPane() = 0;
    virtual void setPanes(bool serverList, bool phoneList, bool previewPane) = 0;
    virtual void setLastSendServer(const std::string& server) = 0;
    virtual std::string getLastSendServer() = 0;
    virtual bool getAutoSaveReceiveRotatle() = 0;
    virtual void setAutoSaveReceiveRotatle(bool on) = 0;
    virtual bool getAutoForwardToFlo() = 0;
    virtual void setAutoForwardToFlo(bool on) = 0;
    virtual bool getCancelVersionAlert() = 0;
    virtual void setCancelVersionAlert(bool on) = 0;
    // True when the transfer program exists in the program directory.
    virtual bool isXferdPresent() = 0;
    virtual bool getForceSentRecv() = 0;
    virtual bool getDelRecvFile() = 0;
    virtual void setForceSentRecv(bool on) = 0;
    virtual void setDelRecvFile(bool on) = 0;
    virtual void setAddrSplitSign(const std::string& signs) = 0;
    virtual std::string getAddrSplitSign() = 0;
    virtual void setCycleFaxAwoke(bool on) = 0;
    virtual void setNotifyByDlg(bool on) = 0;
    virtual void setCycleAwokeMinute(int minutes) = 0;
    virtual void setCycleAwokeWavFile(const std::string& path) = 0;
    virtual bool getCycleFaxAwoke() = 0;
    virtual bool getNotifyByDlg() = 0;
    virtual int getCycleAwokeMinute() = 0;
    virtual std::string getCycleAwokeWavFile() = 0;
    virtual std::string getAutoFolder() = 0;
    virtual void setAutoFolder(const std::string& folder) = 0;
    virtual bool getAutoFolderSend() = 0;
    virtual void setAutoFolderSend(bool on) = 0;
    // Fills every field but the job tag; the send time becomes 0.
    virtual void getSendOptionData(CFaxSendOptionData& data) = 0;
    // Stores every field that getSendOptionData fills, except the send time.
    virtual void setSendOptionData(const CFaxSendOptionData& data) = 0;
    virtual std::string getWindowPos() = 0;
    virtual void setWindowPos(const std::string& placement) = 0;
    virtual bool getGotoInbox() = 0;
    virtual void setGotoInbox(bool on) = 0;
    virtual char getSeparator() = 0;
    virtual std::string getValidDialChars() = 0;
    // The administrator account a newly set-up appliance is reached with: the login ("admin"
    // until set) and its password (empty until set; the file keeps it scrambled).
    virtual std::string getSetupAdmin() = 0;
    virtual void setSetupAdmin(const std::string& login) = 0;
    virtual std::string getSetupAdminPassword() = 0;
    virtual void setSetupAdminPassword(const std::string& password) = 0;
};
