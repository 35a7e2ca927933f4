/*
 * Holds one draft while it is edited and moves it between memory, the draft file and the local
 * store. The rich text lives in a QTextDocument that the editing view shows directly, while the
 * attachment list is a copy the attachment view writes back. Both opening paths end in
 * OnOpenDocument, and every save goes through DoSave, which writes the file before it files the
 * draft in the store. The draft counts as modified when either the document's own flag or the
 * text's flag is set, so a save clears both.
 */
#include "desk/compose/drafteditdoc.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextDocument>

#include <filesystem>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/compose/coxfile.h"
#include "desk/compose/drafteditframe.h"
#include "desk/compose/draftrichtext.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

// In milliseconds and shared by all draft documents; setTryInterval keeps it at 1 or more.
int g_tryIntervalMs = 1000;

// The wait cursor while a save runs, on every path.
class SaveCursor {
public:
    SaveCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~SaveCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so a copy would restore one more than was set.
    SaveCursor(const SaveCursor&) = delete;
    SaveCursor& operator=(const SaveCursor&) = delete;
};

std::vector<std::string> toPaths(const QStringList& list) {
    std::vector<std::string> paths;
    for (const QString& p : list)
        paths.push_back(p.toStdString());
    return paths;
}

}  // namespace

CDraftEditDoc::CDraftEditDoc() : m_text(std::make_unique<QTextDocument>()) {
    m_saveBack.folderType = IFaxFolder::TYPE_LOCAL_DRAFT;
}

CDraftEditDoc::~CDraftEditDoc() = default;

void CDraftEditDoc::setTryInterval(int milliseconds) {
    g_tryIntervalMs = milliseconds > 0 ? milliseconds : 1;
}

int CDraftEditDoc::tryInterval() {
    return g_tryIntervalMs;
}

// A new draft is not on disk before its first save, so the open documents of the template are
// asked as well as the folder.
bool CDraftEditDoc::nameTaken(const QString& path) const {
    if (QFileInfo::exists(path))
        return true;
    if (CDocTemplate* owner = GetDocTemplate())
        for (CDocument* other : owner->GetDocuments())
            if (auto* draft = dynamic_cast<CDraftEditDoc*>(other);
                draft && draft != this && draft->m_path == path)
                return true;
    return false;
}

bool CDraftEditDoc::OnNewDocument() {
    m_saveBack.folderPath.clear();
    m_saveBack.fileName.clear();
    m_attachments.clear();
    m_pageFiles.clear();
    m_text->clear();
    m_text->setModified(false);
    m_modified = false;
    std::string person;
    if (IConfigFactory* config = GetConfigFactory())
        person = config->getPersonDir();
    // The local time names the file; a name another draft holds (begun within the same second,
    // or saved before) moves on to the next free second.
    QDateTime when = QDateTime::currentDateTime();
    QString name;
    // If the name ending in 120059 is taken, the next try ends in 120100, as the step is made on
    // the time and not on the digits. Without a person directory the path stays empty, the first
    // name is taken, and DoSave later asks the user for a path.
    for (;;) {
        name = when.toString("yyyyMMddHHmmss") + ".cox";
        m_path = person.empty()
                     ? QString()
                     : QString::fromStdString(
                           (std::filesystem::path(person) / "tmp" / name.toStdString()).string());
        if (m_path.isEmpty() || !nameTaken(m_path))
            break;
        when = when.addSecs(1);
    }
    m_title = name.toStdString();
    UpdateAllViews(nullptr, DRAFT_HINT_NEW);
    return true;
}

void CDraftEditDoc::OnCloseDocument() {
    // The text is shown by the editors but owned here, so they must switch to a text of their own
    // before the base class closes the document.
    for (CView* view : GetViews())
        if (auto* editor = dynamic_cast<CDraftEditView*>(view))
            editor->releaseText();
    CDocument::OnCloseDocument();
}

bool CDraftEditDoc::openFromStore(IFaxFile* record, const QString& localPath) {
    // Without a record the save-back folder and name stay as they are, and only the file is read.
    if (record) {
        m_saveBack.folderPath = FaxFileHelper::getFolderFullPath(record);
        m_saveBack.fileName = record->getLocalFileName();
    }
    return OnOpenDocument(localPath);
}

bool CDraftEditDoc::OnOpenDocument(const QString& path) {
    fax::cox::Draft draft;
    // A failed read does not return early: the empty draft replaces the old content and the path
    // is still set, so the document matches what the caller shows along with the error.
    const bool read = fax::cox::loadFile(path.toStdString(), draft);
    m_attachments.clear();
    for (const std::string& p : draft.attachments)
        m_attachments << QString::fromStdString(p);
    m_pageFiles.clear();
    UpdateAllViews(nullptr, DRAFT_HINT_ATTACHMENTS);
    draftFromRtf(draft.body, *m_text);
    m_modified = false;
    setPath(path);
    return read;
}

void CDraftEditDoc::setPath(const QString& path) {
    m_path = path;
    m_title = QFileInfo(path).fileName().toStdString();
}

void CDraftEditDoc::setAttachments(const QStringList& paths) {
    m_attachments = paths;
}

bool CDraftEditDoc::isModified() const {
    return m_modified || m_text->isModified();
}

void CDraftEditDoc::setModified(bool modified) {
    m_modified = modified;
    // Setting true leaves the text's flag alone; setting false must clear it too, or isModified
    // would stay true.
    if (!modified)
        m_text->setModified(false);
}

bool CDraftEditDoc::DoSave(const QString& given, QWidget* parent) {
    QString path = given.isEmpty() ? m_path : given;
    if (path.isEmpty()) {
        path = QString::fromStdString(
            chooseFileName(parent, false, "Draft File (*.cox)|*.cox||", "cox"));
        if (path.isEmpty())
            return false;
    }
    // Set only now, so the file chooser above runs with the normal cursor.
    const SaveCursor cursor;
    std::error_code ec;
    // A failure here is not looked at, because the save below then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path(),
                                        ec);
    fax::cox::Draft draft{draftToRtf(*m_text), toPaths(m_attachments)};
    if (!fax::cox::saveFile(path.toStdString(), draft)) {
        ShowLastFaxError();
        return false;
    }
    setPath(path);
    setModified(false);
    // Filed under the record's name, or the file's for a new draft: a later save replaces it.
    if (const auto& save = faxLibraryLinks().vaultSaveFromLocal)
        static_cast<void>(save(IFaxFolder::TYPE_LOCAL_DRAFT, m_saveBack.folderPath,
                               m_saveBack.fileName, path.toStdString()));
    return true;
}

bool CDraftEditDoc::askSaveOnClose(QWidget* parent) {
    if (!isModified())
        return true;
    std::string name = QFileInfo(m_path).fileName().toStdString();
    if (name.empty())
        name = m_title;
    if (name.empty())
        name = fax::platform::loadString(fax::strid::UNTITLED);
    const std::string text = fax::platform::loadString(fax::strid::SAVE_CHANGES_TO);
    // The message box takes its owner as a CWnd, so this wraps the plain widget for the length of
    // the call.
    class Owner : public CWnd {
    public:
        explicit Owner(QWidget* w) : m_w(w) {}
        QWidget* widget() override { return m_w; }

    private:
        QWidget* m_w;
    } owner(parent);
    CMessageBoxX box(text + name, nullptr, MB_YESNOCANCEL | MB_ICONQUESTION,
                     parent ? &owner : nullptr, -1);
    switch (box.DoModal()) {
        case IDYES:
            // With an empty path DoSave asks for one; Cancel there gives false, and the editor
            // stays open.
            return DoSave(m_path, parent);
        case IDNO:
            return true;
        default:
            return false;
    }
}
