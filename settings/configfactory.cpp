/*
 * Loads one user's client settings from an XML file, hands out the items and lists built from it,
 * and writes them back. The constructor finds or migrates the person folder, opens the document
 * and builds the section objects; saveSections collects values into the document and writeFile
 * puts it on disk. FaxSettingsHelper owns the single instance and a hold count: while that count
 * is above zero, saveAll only marks the file as unsaved, and the last release writes it. The lock
 * from lockSettings guards this state and is taken again in nested calls, so the same thread must
 * be able to re-enter it.
 */
#include "settings/configfactory.h"

#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "faxsettingshelper.h"
#include "ifaxshell.h"
#include "platform/paths.h"
#include "platform/safefile.h"

namespace fs = std::filesystem;

namespace {

// The person folder's name inside a data directory.
constexpr const char* kPersonFolder = "Person/";

// An empty path stays empty, because a slash added to it would make it the file system root. "a/b"
// becomes "a/b/", and "a/b/" is left as it is.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Copies the content of source into target: folders recursively, files over files of the same
// name; failures are skipped.
void copyContent(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    // Opening the folder and stepping through it report to ec, and an error there ends the loop.
    // Single entries report to ec2, so one file that cannot be copied does not stop the rest.
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dest = target / it->path().filename();
        std::error_code ec2;
        // Links are tested first because is_directory and is_regular_file follow them. A followed
        // link to a parent folder would send the recursion round in circles.
        if (it->is_symlink(ec2))
            continue;
        if (it->is_directory(ec2)) {
            copyContent(it->path(), dest);
        } else if (it->is_regular_file(ec2)) {
            fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, ec2);
        }
    }
}

// Renames source to target, or copies it and removes the source when a rename cannot do it
// (another file system). The copy never replaces an existing target and is never left half
// written; the source stays when it fails.
void moveFile(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec || fs::exists(target, ec))
        return;
    if (fax::platform::saveCopy(source, target))
        fs::remove(source, ec);
}

// Copies the regular files (not folders, not links) of source into target.
void copyFiles(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_symlink(ec2) || !it->is_regular_file(ec2))
            continue;
        fs::copy_file(it->path(), target / it->path().filename(),
                      fs::copy_options::overwrite_existing, ec2);
    }
}

// The file-name part of a path from outside (after the last "/" or "\"); empty when it is not a
// plain name that stays inside its folder.
std::string safeBaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // "ocr/" leaves an empty name, and ".." would lead out of the folder. A null character would
    // end the name early in a C file call, so the file opened would differ from the name tested
    // here.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return std::string();
    return name;
}

}  // namespace

CConfigFactory::CConfigFactory(IFaxShell* shell, const std::string& directory,
                               const std::string& fileName)
    : m_shell(shell) {
    auto lock = lockSettings();
    m_fileName = fileName.empty() ? kDefaultFileName : fileName;
    m_legacyFileName = kLegacyFileName;
    const std::string userName = fax::platform::userName();
    m_personDir = withSlash(CFaxAppUtils::getLocalPersonDir(userName));

    // Migration runs only while the person folder is missing. This test has to come before the
    // steps below that create the folder, or an upgraded installation would look like one already
    // in use.
    const bool migrated = !exists(m_personDir) && migrate(userName);

    if (!exists(m_personDir + "Stamp/text/")) {
        const std::string stamp =
            CFaxAppUtils::getLocalDataDirBefore151() + kPersonFolder + "Stamp";
        if (exists(stamp))
            CFaxAppUtils::CopyDirectory(stamp, m_personDir);
    }

    std::error_code ec;
    fs::create_directories(directory.empty() ? m_personDir : directory, ec);
    m_configPath = withSlash(directory.empty() ? m_personDir : directory) + m_fileName;
    const std::string legacy = m_personDir + m_legacyFileName;
    if (!exists(m_configPath) && exists(legacy))
        moveFile(legacy, m_configPath);
    // The legacy file goes only once its content has a home.
    if (exists(m_configPath))
        fs::remove(legacy, ec);

    // A new file is written at once, or with the held saves when saves are held.
    if (savesHeld() && !exists(m_configPath)) {
        m_xml.Create(m_configPath, "xmlRoot");
        // The mark makes the last release write the new file even if no saveAll follows.
        m_unsaved = true;
    } else {
        m_xml.Open(m_configPath);
    }
    CXmlNodePtr root = m_xml.GetRoot();
    m_options = std::make_unique<CFaxOptionConfig>(root->GetChild("option", true), this);
    m_shellConfig = std::make_unique<CFaxShellConfig>(root->GetChild("ui", true));
    m_accounts =
        std::make_unique<CFaxConnectConfigVector>(root->GetChild("connect", true), m_shell, this);
    m_storage =
        std::make_unique<CFaxVaultConfigVector>(root->GetChild("storage", true), m_shell, this);

    if (migrated) {
        // The copied configuration can still name the vault file of the old installation, so each
        // storage entry is pointed at the store in the new person folder.
        const std::string store = m_personDir + "Personal.fsd";
        for (int i = 0; i < m_storage->count(); ++i)
            m_storage->item(i)->setPath(store);
    }

    for (const std::string& dir :
         {CFaxAppUtils::getLocalLogDir(), CFaxAppUtils::getLocalBackupDir(),
          CFaxAppUtils::getLocalTempDir()}) {
        fs::create_directories(dir, ec);
        if (ec)
            break;
    }

    // The rule and OCR sections load even when a directory above could not be made: callers
    // use them without testing for null.
    m_rules = std::make_unique<CFaxRuleConfigVector>(root->GetChild("rule", true), m_shell, this);
    CXmlNodePtr ocr = root->GetChild("OCR", true);
    m_ocrDicts =
        std::make_unique<CFaxOCRDictConfigVector>(ocr->GetChild("dict", true), m_shell, this);
    m_ocrOptions = std::make_unique<CFaxOCROptionConfig>(ocr->GetChild("option", true), this);
}

bool CConfigFactory::migrate(const std::string& userName) {
    const std::string oldData = CFaxAppUtils::getLocalDataDirBefore151();
    const std::string usersFile =
        (exists(oldData) ? oldData : CFaxAppUtils::getLocalBinDir()) + "localUser.xml";
    std::string oldPerson;
    if (exists(usersFile)) {
        // Read without writing anything next to the old installation.
        CXml users;
        users.Open(usersFile);
        // The list gets no helper, unlike the lists made in the constructor, so its items cannot
        // call saveAll on a factory that is still being built.
        m_localUsers = std::make_unique<CFaxLocalUserConfigVector>(
            users.GetRoot()->GetChild("LocalUsers", true), m_shell, nullptr);
        users.Close();
    }
    // A filled user list selects the user's own old folder. Otherwise a configuration lying
    // directly in the "Person/" folder wins, and without that the user's own folder is the
    // fallback.
    if (m_localUsers && m_localUsers->count() > 0) {
        oldPerson = CFaxAppUtils::getLocalPersonDirBefore151(userName);
    } else if (exists(oldData + kPersonFolder + m_fileName)) {
        oldPerson = oldData + kPersonFolder;
    } else {
        oldPerson = CFaxAppUtils::getLocalPersonDirBefore151(userName);
    }

    std::error_code ec;
    const std::string dataDir = CFaxAppUtils::getLocalDataDir();
    fs::create_directories(dataDir, ec);
    std::string oldPersonNoSlash = oldPerson;
    // The size test leaves a path of "/" intact; "a/b//" becomes "a/b".
    while (oldPersonNoSlash.size() > 1 && oldPersonNoSlash.back() == '/')
        oldPersonNoSlash.pop_back();
    if (!oldPersonNoSlash.empty() && exists(oldPersonNoSlash))
        CFaxAppUtils::CopyDirectory(oldPersonNoSlash, dataDir);

    fs::create_directories(m_personDir, ec);
    if (!oldPerson.empty() && exists(oldPerson)) {
        const std::unique_ptr<CWaitCursor> wait(m_shell ? m_shell->beginWait() : nullptr);
        copyContent(oldPerson, m_personDir);
    }
    // The result tells that migration ran, not that something was copied: it is true even when no
    // old folder was found.
    return true;
}

// The last save calls writeFile directly and so goes past a hold, since no release can reach this
// object later. It must come before the resets, because writeFile writes nothing once m_options is
// gone.
CConfigFactory::~CConfigFactory() {
    auto lock = lockSettings();
    saveSections();
    writeFile();
    m_xml.Close();
    m_options.reset();
    m_accounts.reset();
    m_storage.reset();
    m_shellConfig.reset();
    m_ocrDicts.reset();
    m_ocrOptions.reset();
    m_rules.reset();
    m_localUsers.reset();
}

// With toFile false only the document in memory is updated. During a hold, ten calls with toFile
// true leave one mark and lead to one write.
void CConfigFactory::saveAll(bool toFile) {
    auto lock = lockSettings();
    saveSections();
    if (!toFile)
        return;
    if (savesHeld())
        m_unsaved = true;
    else
        writeFile();
}

// The caller holds the lock. An item that calls saveAll while the constructor is still at work
// would find later sections unbuilt, so null ones are skipped.
void CConfigFactory::saveSections() {
    if (m_options)
        m_options->save();
    if (m_accounts)
        m_accounts->save();
    if (m_storage)
        m_storage->save();
    if (m_ocrDicts)
        m_ocrDicts->save();
    if (m_ocrOptions)
        m_ocrOptions->save();
    if (m_rules)
        m_rules->save();
}

void CConfigFactory::writeFile() {
    m_unsaved = false;
    // A failed write leaves its reason in the last error; the settings stay in memory and the
    // next save writes them again.
    if (!m_noSave && m_options)
        static_cast<void>(m_xml.Save());
}

void CConfigFactory::releaseHeldSaves() {
    auto lock = lockSettings();
    // Sections are collected again so that changes made after the last held saveAll reach the file
    // too. Nothing happens while another hold is open.
    if (m_unsaved && !savesHeld()) {
        saveSections();
        writeFile();
    }
}

// The factory keeps ownership, so the pointer must not be deleted or used after clearFactory. The
// same holds for the lists and items the other getters return.
IFaxOptionConfig* CConfigFactory::getOptionConfig() {
    return m_options.get();
}

IFaxNetworkConfig* CConfigFactory::getNetworkConfig() {
    return &m_network;
}

IFaxConnectConfigVector* CConfigFactory::getConnectConfigs() {
    return m_accounts.get();
}

IFaxVaultConfigVector* CConfigFactory::getVaultConfigs() {
    return m_storage.get();
}

// This blocks only the write in writeFile. Saves still update the document, and the first one
// after setNoSave(false) writes the collected changes.
void CConfigFactory::setNoSave(bool noSave) {
    auto lock = lockSettings();
    m_noSave = noSave;
}

std::string CConfigFactory::getPersonDir() {
    return m_personDir;
}

// Entries are appended without clearing dicts first, so a vector that arrives with two entries
// keeps them in front.
bool CConfigFactory::getOCRDicts(std::vector<IFaxOCRDictConfig*>& dicts) {
    auto lock = lockSettings();
    for (int i = 0; i < m_ocrDicts->count(); ++i)
        dicts.push_back(m_ocrDicts->item(i));
    return true;
}

IFaxOCROptionConfig* CConfigFactory::getOCROptionConfig() {
    return m_ocrOptions.get();
}

bool CConfigFactory::addOCRDict(const IFaxOCRDictConfig::CONFIG_DATA& data) {
    auto lock = lockSettings();
    auto* copy = new IFaxOCRDictConfig::CONFIG_DATA();
    // The fields are copied one by one; a field added to CONFIG_DATA is lost here unless it gets
    // its own line.
    copy->name = data.name;
    copy->dictPath = data.dictPath;
    copy->sourcePath = data.sourcePath;
    copy->rect = data.rect;
    copy->underline = data.underline;
    m_ocrDicts->add(copy);
    return true;
}

bool CConfigFactory::deleteOCRDict(IFaxOCRDictConfig* dict) {
    auto lock = lockSettings();
    if (!dict)
        return true;
    std::error_code ec;
    // Both paths are read before the entry is removed, since dict must not be used afterwards. A
    // file that is missing or cannot be deleted does not keep the entry in the list.
    const std::string dictPath = dict->getDictPath();
    const std::string sourcePath = dict->getSourcePath();
    if (!dictPath.empty())
        fs::remove(dictPath, ec);
    if (!sourcePath.empty())
        fs::remove(sourcePath, ec);
    m_ocrDicts->remove(dict);
    return true;
}

// Entry 0 is taken each time because the remaining entries move up. Unlike deleteOCRDict, this
// leaves the dictionaries' files on disk.
bool CConfigFactory::clearOCRDicts() {
    auto lock = lockSettings();
    while (m_ocrDicts->count() > 0)
        m_ocrDicts->remove(m_ocrDicts->item(0));
    return true;
}

bool CConfigFactory::importOCRDicts(const std::string& folder) {
    auto lock = lockSettings();
    const std::string source = withSlash(folder);
    const std::string exportFile = source + "exportdict.xml";
    if (!exists(exportFile))
        return false;

    CXml exported;
    exported.Open(exportFile);
    CFaxOCRDictConfigVector dicts(exported.GetRoot()->GetChild("OCR", true)->GetChild("dict", true),
                                  m_shell, nullptr);
    exported.Close();

    std::error_code ec;
    const std::string ocrDir = CFaxAppUtils::getLocalDataDir() + "ocr/";
    fs::create_directories(source + "ocr/", ec);
    fs::create_directories(ocrDir, ec);
    // Files are copied before the entries are added, so the new paths lead to files already in
    // place. A file of the same name is overwritten.
    copyFiles(source + "ocr/", ocrDir);

    for (int i = 0; i < dicts.count(); ++i) {
        const IFaxOCRDictConfig::CONFIG_DATA& d = dicts.entry(i)->data();
        const std::string dictName = safeBaseName(d.dictPath);
        const std::string sourceName = safeBaseName(d.sourcePath);
        // An empty path is allowed and stays empty, but a given path without a usable name rejects
        // its entry: "ocr/.." is refused, while "x/ocr/a.dic" is reduced to "a.dic". The remaining
        // entries are still imported.
        if ((!d.dictPath.empty() && dictName.empty()) ||
            (!d.sourcePath.empty() && sourceName.empty())) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         "An imported dictionary names a file outside its folder",
                                         d.name);
            continue;
        }
        RECT rect;
        dicts.entry(i)->getRect(&rect);
        IFaxOCRDictConfig::CONFIG_DATA added;
        added.name = d.name;
        added.rect = CFaxOCRDictConfig::rectText(rect);
        added.underline = d.underline;
        added.dictPath = dictName.empty() ? std::string() : ocrDir + dictName;
        added.sourcePath = sourceName.empty() ? std::string() : ocrDir + sourceName;
        addOCRDict(added);
    }
    return true;
}

bool CConfigFactory::exportOCRDicts(const std::string& folder) {
    auto lock = lockSettings();
    const std::string config = m_personDir + m_fileName;
    if (!exists(config))
        return false;
    const std::string target = withSlash(folder);
    std::error_code ec;
    fs::create_directories(target + "ocr/", ec);

    // The export carries no account: stored passwords stay in the user's own file.
    CXml copy;
    copy.Open(config);
    // A configuration without accounts has nothing to remove, hence the test. Only the copy in
    // memory loses the section, as SaveAs writes to another path.
    if (CXmlNodePtr accounts = copy.GetRoot()->GetChild("connect", false))
        accounts->Remove();
    // Like the dictionaries' files below, a list that cannot be written does not fail the
    // export: it answers false only without a configuration.
    static_cast<void>(copy.SaveAs(target + "exportdict.xml"));
    copy.Close();

    copyFiles(CFaxAppUtils::getLocalDataDir() + "ocr/", target + "ocr/");
    return true;
}

// The new rule is expected at the end of the list: after two existing rules it has index 2. The
// result can be null, which getRuleConditions and getRuleActions accept.
IFaxRuleConfig* CConfigFactory::newRule() {
    auto lock = lockSettings();
    m_rules->add(new IFaxRuleConfig::CONFIG_DATA());
    CFaxRuleConfig* rule = m_rules->entry(m_rules->count() - 1);
    if (rule)
        rule->load();
    return rule;
}

IFaxRuleConfigVector* CConfigFactory::getRules() {
    return m_rules.get();
}

IFaxRuleConditonConfigVector* CConfigFactory::getRuleConditions(IFaxRuleConfig* rule) {
    return rule ? rule->getConditions() : nullptr;
}

IFaxRuleActionConfigVector* CConfigFactory::getRuleActions(IFaxRuleConfig* rule) {
    return rule ? rule->getActions() : nullptr;
}

namespace {
// The lock from lockSettings guards both variables. The hold count lives outside the factory, so a
// hold can begin before the factory exists and lasts across clearFactory.
CConfigFactory* g_factory = nullptr;
int g_holds = 0;
}  // namespace

bool CConfigFactory::savesHeld() {
    auto lock = lockSettings();
    return g_holds > 0;
}

// The arguments matter only in the call that creates the factory; later calls get the same
// instance whatever they pass. If the constructor throws, g_factory stays null and the next call
// tries again.
IConfigFactory* FaxSettingsHelper::getConfigFactory(IFaxShell* shell, const std::string& directory,
                                                    const std::string& fileName) {
    auto lock = lockSettings();
    if (!g_factory) {
        try {
            g_factory = new CConfigFactory(shell, directory, fileName);
        } catch (const std::exception& e) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
            return nullptr;
        }
    }
    return g_factory;
}

// Deleting the factory saves a last time through its destructor and makes the pointers it handed
// out invalid. The next getConfigFactory loads the settings anew.
void FaxSettingsHelper::clearFactory() {
    auto lock = lockSettings();
    delete g_factory;
    g_factory = nullptr;
}

void FaxSettingsHelper::holdSaves() {
    auto lock = lockSettings();
    ++g_holds;
}

void FaxSettingsHelper::releaseSaves() {
    auto lock = lockSettings();
    // Holds nest, so two holds need two releases. A surplus release is stopped before the
    // decrement, and the count must be zero before releaseHeldSaves runs, because that asks
    // savesHeld again.
    if (g_holds > 0 && --g_holds == 0 && g_factory)
        g_factory->releaseHeldSaves();
}
