#pragma once
// The dialog that shows a recognised fax number (233): modeless, above other windows and
// slightly transparent; its button copies the text to the clipboard and it stays open. Escape
// and its close box hide it. UI thread only.

#include <memory>
#include <string>

class QDialog;
class QLineEdit;
class QWidget;

class CFaxOcrClipDlg {
public:
    explicit CFaxOcrClipDlg(QWidget* parent);
    ~CFaxOcrClipDlg();
    CFaxOcrClipDlg(const CFaxOcrClipDlg&) = delete;
    CFaxOcrClipDlg& operator=(const CFaxOcrClipDlg&) = delete;

    // Makes the dialog from its form; false when the form cannot be loaded.
    bool Create();
    void setResult(const std::string& text);
    // Copies the edit's text to the clipboard (an empty text too).
    void OnOK();
    QDialog* dialog() const { return m_dialog.get(); }

private:
    QWidget* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    QLineEdit* m_editResult = nullptr;
};
