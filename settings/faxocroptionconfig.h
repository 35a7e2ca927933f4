#pragma once
// The OCR options of the client configuration ("OCR" / "option").

#include "ifaxocrconfig.h"
#include "settings/faxsettingsbaseclass.h"

#include <memory>
#include <string>

class CFaxOCROptionConfig : public CFaxSettingsBaseClass, public IFaxOCROptionConfig {
public:
    struct FAX_CONFIG_OCR_OPTION_DATA {
        virtual ~FAX_CONFIG_OCR_OPTION_DATA() = default;
        int autoSend = 0;
        std::string autoSendDictName;
        int currentOCRStatus = 0;
        int useTrainA = 1;
        int cancelTrainA = 0;
    };

    // The options reach the file with the next save; the helper is not needed.
    CFaxOCROptionConfig(CXmlNodePtr element, IFaxSettingsHelper* helper);

    void load() override;
    void save() override;

    bool getAutoSend() override;
    void setAutoSend(bool on) override;
    std::string getAutoSendDictName() override;
    void setAutoSendDictName(const std::string& name) override;
    int getCurrentOCRStatus() override;
    void setCurrentOCRStatus(int status) override;
    void setUseTrainA(bool on) override;
    bool getUseTrainA() override;
    void setCancelTrainA(bool on) override;
    bool getCancelTrainA() override;

private:
    std::unique_ptr<FAX_CONFIG_OCR_OPTION_DATA> m_data;
};
