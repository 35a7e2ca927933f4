#pragma once
// OrvexRes seen from Qt: texts, icons by id through the freedesktop icon theme, the program's
// own images, image lists, sounds and dialog forms.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;

// Asks for the icon theme the client ships with (Tango, then Adwaita). Once, before the first
// icon.
void setupIconTheme();
// Qt's own texts (the standard buttons, the file, colour, font and printer dialogs) in the
// client's language, from the Qt translations installed with the system; the file kinds the
// catalogue leaves out take the file dialog's words. False when they are not installed (Qt's
// English texts stay). Once the application object exists.
bool installQtTranslation();
// Held while the application object is made: Qt reads the locale of dates and times then, and the
// standard dialogs' dates follow the client's language (a locale of that language in force is
// kept). When it ends the environment and the C library's locale are the user's again, for the
// programs the client starts.
class ClientTimeLocale {
public:
    ClientTimeLocale();
    ~ClientTimeLocale();
    ClientTimeLocale(const ClientTimeLocale&) = delete;
    ClientTimeLocale& operator=(const ClientTimeLocale&) = delete;

private:
    struct Saved {
        const char* name;
        bool had = false;
        QByteArray value;
    };
    Saved m_saved[13] = {
        {"LC_ALL", false, {}},           {"LC_TIME", false, {}},      {"LC_CTYPE", false, {}},
        {"LC_NUMERIC", false, {}},       {"LC_COLLATE", false, {}},   {"LC_MONETARY", false, {}},
        {"LC_MESSAGES", false, {}},      {"LC_PAPER", false, {}},     {"LC_NAME", false, {}},
        {"LC_ADDRESS", false, {}},       {"LC_TELEPHONE", false, {}}, {"LC_MEASUREMENT", false, {}},
        {"LC_IDENTIFICATION", false, {}}};
    bool m_set = false;
};
QString resString(unsigned id);
// A picture of OrvexRes; null when it has none of that id.
QPixmap resBitmap(unsigned id);
// Icon of a command, status or dialog id: the program's own image, else the theme icon its
// name gives; a null icon when the id has none.
QIcon resIcon(unsigned id);
// Theme names of an image list; the index is the position.
QStringList resImageList(unsigned listId);
QIcon resImageListIcon(unsigned listId, int index);
// File of a sound of the freedesktop sound theme; empty when it is not installed.
QString resSoundFile(unsigned id);
// The dialog form of that id built under parent (its controls are named "c<id>"); null when
// OrvexRes has no such form.
QWidget* resDialogForm(unsigned id, QWidget* parent);
// The form of that id filling `page`, in a margin-free layout of its own; null (the layout
// empty) when there is none.
QWidget* resPageForm(unsigned id, QWidget* page);
// The form of that id as a dialog the caller owns; null when there is none or it is no dialog.
std::unique_ptr<QDialog> resDialog(unsigned id, QWidget* parent);
// The control "c<id>" of a form, when it is a T; null otherwise or without a form.
template <class T>
T* resControl(QWidget* form, unsigned id) {
    return form ? form->findChild<T*>(QString("c%1").arg(id)) : nullptr;
}
// Puts own where a form's control was (its place in the layout and its name) and deletes that
// control.
void putInPlace(QWidget* control, QWidget* own);
// The control "c<id>" of a form, when it is a Plain, replaced by a new T of the client's own;
// null when there is none.
template <class T, class Plain = QWidget>
T* replaceResControl(QWidget* form, unsigned id) {
    auto* plain = resControl<Plain>(form, id);
    if (!plain)
        return nullptr;
    auto* own = new T(plain->parentWidget());
    putInPlace(plain, own);
    return own;
}
// Runs the dialog form of that id modally: it is made into holder and set up by init (false:
// not shown), and shown(true) and shown(false) bracket its run. IDOK when accepted, else
// IDCANCEL.
int runResDialog(unsigned id, QWidget* parent, std::unique_ptr<QDialog>& holder,
                 const std::function<bool()>& init, const std::function<void(bool)>& shown);
