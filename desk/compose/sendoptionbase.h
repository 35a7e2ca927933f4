#pragma once
// The send sheet's first page: recipients typed, completed or picked, the sending account, the
// fax remarks, the send time and the attachment list.

#include <QStringList>

#include <string>

#include "desk/compose/sendsheet.h"

class CDailEdit;
class CExListBox;
class CFaxComboBox;
class QCompleter;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStringListModel;
class QTimeEdit;
class QTreeWidget;

// The completion entries of typed recipients: the value names of one key of the current user's
// registry, in the key's order. Without the key the list stays empty and nothing is remembered.
class CEnumString {
public:
    explicit CEnumString(std::string key);
    const QStringList& strings() const { return m_strings; }
    // Appends text and writes it as a value of the key; false for an empty text, one already
    // there, or a failed write.
    bool addString(const std::string& text);

private:
    std::string m_key;
    QStringList m_strings;
};

class CFaxSendOptionBase : public CSendSheetPage {
    Q_OBJECT
public:
    static constexpr const char* kCompletionKey =
        "Software\\Ternwick\\ReceiverAutoComplete\\Receiver";

    explicit CFaxSendOptionBase(CFaxSendSheet& sheet);

    void onInitDialog() override;
    bool applyPage() override;

    // One attachment by path: a TIFF one fax page wide becomes a ready copy in the spool folder.
    // caseBlind: the TIFF extension is matched in any case.
    void addFile(const QString& path, bool caseBlind = false);
    // Adds the typed recipient; false when nothing was typed.
    bool commitTypedRecipient();
    // The attachment and recipient lists drawn again from the sheet and the job.
    void showAttachments();
    void showRecipients();
    // The chosen account's entry becomes the sending account.
    void onAccountChanged(int index);
    // Adds the files chosen, asking about those no program can print (names compared
    // lower-cased).
    void addChosenFiles(const QStringList& files);
    CEnumString* completion() const { return m_completion.get(); }
    // While set, the apply step leaves the attachments unconverted (a draft keeps them).
    void setKeepAttachments(bool keep) { m_keepAttachments = keep; }

private:
    CFaxSendContext* context() const { return m_sheet.context(); }
    void showAccountRow();
    void onAttachMenu();
    // Adds the recipients picked from the address book, numbers already split.
    void onAddressBook();
    void onDeleteAttachment();
    void onViewAttachment();
    void onMove(int delta);
    int selectedAttachment() const;
    void putValues();

    CFaxSendSheet& m_sheet;
    std::string m_separator;
    std::unique_ptr<CEnumString> m_completion;
    QStringListModel* m_completionModel = nullptr;
    QTreeWidget* m_recipients = nullptr;
    QLineEdit* m_receiver = nullptr;
    CDailEdit* m_number = nullptr;
    CDailEdit* m_extension = nullptr;
    CFaxComboBox* m_accounts = nullptr;
    QLabel* m_accountLabel = nullptr;
    CExListBox* m_attachments = nullptr;
    QLineEdit* m_remarks = nullptr;
    QRadioButton* m_now = nullptr;
    QRadioButton* m_atTime = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_clock = nullptr;
    std::string m_remarkText;
    std::int64_t m_sendTime = 0;
    bool m_keepAttachments = false;
};
